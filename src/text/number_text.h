// Blanks and number text as the keyboard line input and the script reader
// take them (the file reader's blank is a space alone), and number text as
// the file reader takes it too. Number text is an
// optional sign, digits with an optional fraction (".5", "5." and "2.25" are
// all numbers), and an optional exponent: E or D (either case), an optional
// sign and digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kolvex {

// A blank between items: a space or a tab.
constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// `s` without its leading and trailing blanks.
constexpr std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The length of the number text at the start of `text`; 0 when it does not
// start with one. An exponent letter not followed by digits is not part of it.
std::size_t numberTextLength(std::string_view text);

// The value of `text`, which must be number text as a whole (numberTextLength
// gives its full length), correctly rounded to the type. Values too small
// for the type give 0 (with the sign); values too large give nullopt.
std::optional<double> numberTextToDouble(std::string_view text);
std::optional<float> numberTextToFloat(std::string_view text);

}  // namespace kolvex
