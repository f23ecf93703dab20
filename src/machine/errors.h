// The program's error end and the other ways a run stops.
//
// Every failure the program reports is a ProgramError carrying the error's
// number and message. Nothing below the top catches it (except the file
// dialogues, which recover from the errors a typing mistake can cause).
// catchStop() is the one place that tells the ways a run stops apart:
// runProgram() prints an error there, waits for a key and ends the run with
// the error number as exit status.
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

// How a stretch of the program's work stopped: it ran to its end, or an
// error, a mouse stop or the end of the run stopped it.
struct RunStop {
  enum class Kind { Finished, Ended, Error, Mouse };
  Kind kind = Kind::Finished;
  int status = 0;       // the exit status: 0, ProgramEnd's, the error number, 1
  std::string message;  // Error: the error's message; Mouse: the text the stop shows
  std::string where;    // Error: the routine that failed

  bool finished() const { return kind == Kind::Finished; }
};

// Runs `work` and tells how it stopped. Anything else it throws goes on.
template <typename Work>
RunStop catchStop(Work&& work) {
  try {
    work();
  } catch (const ProgramError& e) {
    return {RunStop::Kind::Error, e.number, e.what(), e.where};
  } catch (const MouseStop& stop) {
    return {RunStop::Kind::Mouse, 1, stop.message, {}};
  } catch (const ProgramEnd& end) {
    return {RunStop::Kind::Ended, end.status, {}, {}};
  }
  return {};
}

}  // namespace kolvex
