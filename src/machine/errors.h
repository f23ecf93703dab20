// The program's error end and the other ways a run stops.
//
// Every failure the program reports is a ProgramError carrying the error's
// number and message. Nothing below the top catches it (except the file
// dialogues, which recover from the errors a typing mistake can cause); the
// one catch site in runProgram() prints it, waits for a key and ends the run
// with the error number as exit status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kolvex {

// Error numbers the program raises.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kCaseElseExpected = 39,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message that belongs to an error number ("Illegal function call", ...).
std::string_view errorMessage(int number);

struct ProgramError : std::runtime_error {
  ProgramError(int number, std::string where);
  int number;
  std::string where;  // the routine that failed, shown after " at address "
};

// Raises error `number` from the routine named `where`.
[[noreturn]] void raiseError(int number, std::string_view where);

// A mouse routine's stop: text mode, an empty line, then `message`; status 1.
struct MouseStop {
  std::string message;
};

// A normal end of the run: Esc, EXIT, a closed window, a used-up script.
struct ProgramEnd {
  int status = 0;
};

}  // namespace kolvex
