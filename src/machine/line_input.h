// Keyboard line input with a prompt: the prompt, "? ", the echoed line, which
// Left, Right, Home, End, Backspace, Delete and Esc edit; Enter moves to the
// next line. While it waits, the typing point is shown to the host as a text
// cursor (Machine::showTextCursor), and a key the line has no room for is
// refused (Machine::refuseKey); neither touches the screen. A line that is not
// exactly one item, or not a number where a number is asked, is answered
// with "Redo from start" on the next line and the question again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

class Machine;

// The longest line the input accepts; further characters are refused.
constexpr std::size_t kMaxInputLine = 255;
// The first code page 437 character a line takes: those below it (control
// characters) do nothing there.
constexpr unsigned char kFirstLineCharacter = 32;

// Parses a typed line as one text item: leading and trailing blanks are
// dropped; a line in double quotes gives what is inside them (commas
// allowed); a comma outside double quotes makes two items (nullopt).
std::optional<std::string> parseTextItem(std::string_view line);

// Parses a typed line as one number (single precision): sign, digits,
// optional fraction and exponent, blanks around allowed; empty gives 0.
// Anything else, or more than one item: nullopt.
std::optional<float> parseNumberItem(std::string_view line);

// The part of the screen a dialogue's question may use: from where the
// question starts (the cursor's row and column) down to `lastRow` and across
// to `lastColumn`. The echo goes on at the question's column of the next row
// instead of column 1, and characters beyond the area's last cell are refused.
// "Redo from start" and the question again go below the answer at the
// question's column; when they would not fit above `lastRow`, the area is
// cleared to colour 0 and they start again at its first row (on one row,
// "Redo from start" stands before the question). So a mistyped answer never
// writes outside the dialogue and never scrolls the screen.
struct InputArea {
  int lastRow = 30;
  int lastColumn = 80;
};

// Asks until the answer is one text item.
std::string inputText(Machine& machine, std::string_view prompt,
                      std::optional<InputArea> area = std::nullopt);
// Asks until the answer is one number.
float inputNumber(Machine& machine, std::string_view prompt,
                  std::optional<InputArea> area = std::nullopt);
// The same, but a blank answer (nothing, or only blanks) is no number:
// nullopt, where inputNumber gives 0.
std::optional<float> inputNumberOrBlank(Machine& machine, std::string_view prompt,
                                        std::optional<InputArea> area = std::nullopt);

}  // namespace kolvex
