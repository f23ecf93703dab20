// The command line of the kolvex program.
#pragma once

namespace kolvex {

// Parses the arguments, starts the chosen host and runs the program.
// Returns the exit status.
int runMain(int argc, char** argv);

}  // namespace kolvex
