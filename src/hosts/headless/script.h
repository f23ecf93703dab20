// The script format that drives a headless run (docs/scripting.md).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host.h"

namespace kolvex {

struct ScriptLine {
  enum class Kind { Move, Down, Up, State, Poll, Key, Type, Clock, Shot, Date, Undo, Redo, Open };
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

// Parses a whole script; the first bad line throws ScriptError.
std::vector<ScriptLine> parseScript(std::string_view text);

}  // namespace kolvex
