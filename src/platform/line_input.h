// Keyboard line input with a prompt: the prompt, "? ", the echoed line with
// Backspace editing; Enter moves to the next line. A line that is not
// exactly one item, or not a number where a number is asked, is answered
// with "Redo from start" on the next line and the question again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

class Platform;

// The longest line the input accepts; further keys are ignored.
constexpr std::size_t kMaxInputLine = 255;

// Parses a typed line as one text item: leading and trailing blanks are
// dropped; a line in double quotes gives what is inside them (commas
// allowed); a comma outside double quotes makes two items (nullopt).
std::optional<std::string> parseTextItem(std::string_view line);

// Parses a typed line as one number (single precision): sign, digits,
// optional fraction and exponent, blanks around allowed; empty gives 0.
// Anything else, or more than one item: nullopt.
std::optional<float> parseNumberItem(std::string_view line);

// Asks until the answer is one text item.
std::string inputText(Platform& platform, std::string_view prompt);
// Asks until the answer is one number.
float inputNumber(Platform& platform, std::string_view prompt);

}  // namespace kolvex
