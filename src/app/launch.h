// Runs the kolvex program as its command line asks: the window, a headless
// script, or `kolvex convert`, and what each leaves when it ends (the
// screenshot, the state record, an unsaved picture kept).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kolvex {

// Runs the program as the arguments (after the program name) ask, writing
// messages to `out` and `err`. Returns the exit status.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Parses the arguments, starts the chosen host and runs the program.
// Returns the exit status.
int runMain(int argc, char** argv);

}  // namespace kolvex
