// The script format that drives a headless run (docs/scripting.md).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"

namespace kolvex {

struct ScriptLine {
  enum class Kind {
    Move,
    Down,
    Up,
    State,
    Poll,
    Key,
    Type,
    Clock,
    Shot,
    Date,
    Undo,
    Redo,
    Open,
    Save
  };
  Kind kind;
  int lineNumber = 0;
  int x = 0, y = 0;  // Move, State
  int button = 1;    // Down, Up: 1 left, 2 right, 4 middle; State: all the button bits
  long count = 0;    // Poll
  // Key: the key (1 or 2 chars); Type: the characters (code page 437);
  // Shot, Open: the path
  std::string text;
  double seconds = 0;  // Clock
  Date date;           // Date
};

struct ScriptError : std::runtime_error {
  ScriptError(int line, const std::string& message);
  int line;
};

// The longest line a script may have, in bytes (its line end not counted).
constexpr std::size_t kMaxScriptLine = 64 * 1024;

// Reads a script from a stream one line at a time, as a run needs them, so
// that a script of any length takes no more memory than its longest line; a
// line longer than kMaxScriptLine is a bad line.
class ScriptReader {
 public:
  explicit ScriptReader(std::istream& in) : in_(in) {}
  // The next line with a command, or nothing at the end of the script; the
  // first bad line throws ScriptError.
  std::optional<ScriptLine> next();

 private:
  bool readLine();  // the next line into text_; false at the end

  std::istream& in_;
  std::string text_;  // the line being read
  int number_ = 0;    // its number
  int dateLine_ = 0;  // the number of the `date` line, once one is read
};

// What a first reading of a whole script finds out, keeping nothing else.
struct ScriptSummary {
  std::optional<Date> date;  // of its `date` line
};

// Reads the whole script from `in` once, to its end, to find a bad line
// before a run starts: the first one throws ScriptError.
ScriptSummary checkScript(std::istream& in);

// Parses a whole script; the first bad line throws ScriptError.
std::vector<ScriptLine> parseScript(std::string_view text);

}  // namespace kolvex
