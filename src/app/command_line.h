// The command line of the kolvex program.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace kolvex {

// What the arguments ask for.
struct CommandLine {
  bool help = false;     // --help: print the usage text
  bool version = false;  // --version
  int scale = 0;         // --scale N (desktop); 0: the largest that fits
  bool fullscreen = false;
  std::optional<std::string> script;  // --script FILE: run headless
  std::optional<std::string> shot;    // --shot PNG: the screen when the run ends
  std::optional<std::string> state;   // --state JSON: the state record when the run ends
  std::optional<Date> date;           // --date MM-DD-YYYY
  std::optional<double> clock;        // --clock SECONDS after midnight
};

// A command line that cannot be run: the message says why.
struct CommandLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws CommandLineError.
// --help or --version stops the parsing: the rest is not looked at.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string usageText();

// Runs the program as the arguments (after the program name) ask, writing
// messages to `out` and `err`. Returns the exit status.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Parses the arguments, starts the chosen host and runs the program.
// Returns the exit status.
int runMain(int argc, char** argv);

}  // namespace kolvex
