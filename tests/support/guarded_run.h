// Headless runs in a child process with a time limit: a run that spins for
// ever is reported as such instead of hanging the test that started it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless_run.h"

namespace kolvex::test {

struct GuardedRun {
  // Whether the run ended within its limit (else the child was killed).
  bool ended = false;
  // Why it did not end ("still running after 10 s", "ScriptError: ...").
  std::string failure;
  // When it ended: the status, the screen and the state record, and of the
  // state, the tool, colour, thickness and mouse (the rest is left as is).
  RunOutcome outcome;
};

// Runs each script in turn as run() does (fixed date and clock, in the
// current folder), in a child process; each has `seconds` to end (in an
// optimised build; a sanitizer build gives it six times as long). A run
// that does not end is killed and reported, and the scripts after it are
// not run (reported as such). `prepare(i)`, when given, is called in the
// child before script i runs (to give it a folder of its own, say).
std::vector<GuardedRun> runGuarded(const std::vector<std::string>& scripts, double seconds = 20,
                                   const std::function<void(std::size_t)>& prepare = {});
// One script.
GuardedRun runGuarded(std::string_view script, double seconds = 20);

}  // namespace kolvex::test
