// Runs the kolvex program as its command line asks: the window, a headless
// script, or `kolvex convert`, and what each leaves when it ends (the
// screenshot, the state record, an unsaved picture kept).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kolvex {

// Runs the program as the arguments (after the program name) ask, writing
// messages to `out` and `err`. Returns the exit status.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The first line of a recording (without its "# "): how to replay it, with
// the picture the session opened at start-up, always on one line.
std::string recordingHeader(const std::optional<std::string>& picture);

// Parses the arguments, starts the chosen host and runs the program.
// Returns the exit status.
int runMain(int argc, char** argv);

}  // namespace kolvex
