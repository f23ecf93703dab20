/*
 * Maps error numbers to fixed texts and throws them as ProgramError, whose what() is the text
 * alone.
 */
#include "machine/errors.h"

namespace kolvex {

// The views point at string literals, so they stay valid for the whole run.
std::string_view errorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kCaseElseExpected:
      return "CASE ELSE expected";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kFileAlreadyOpen:
      return "File already open";
    case kDiskFull:
      return "Disk full";
    case kInputPastEndOfFile:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kPermissionDenied:
      return "Permission denied";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    // An unlisted number, such as 54, still gets a text, while ProgramError keeps the 54 itself.
    default:
      return "Unprintable error";
  }
}

// In the initializers the parameters hide the members of the same name.
ProgramError::ProgramError(int number, std::string where)
    : std::runtime_error(std::string(errorMessage(number))),
      number(number),
      where(std::move(where)) {}

// Copies `where` into the exception, so the caller's text need not outlive the throw.
void raiseError(int number, std::string_view where) {
  throw ProgramError(number, std::string(where));
}

}  // namespace kolvex
