/*
 * Measures and converts decimal number text whose exponent may be marked with E or D.
 * numberTextLength finds how much of a text's start is a number, and convert demands that this be
 * the whole text before handing a normalised copy to from_chars. A result out of range is then
 * split by size: too small becomes zero, too large gives nothing.
 */
#include "text/number_text.h"

#include <charconv>
#include <string>
#include <system_error>

namespace kolvex {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text in the form from_chars takes: no plus sign, E for the exponent.
std::string normalised(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    // Only a leading plus goes; one in the exponent stays, so "+1D+5" becomes "1E+5".
    if (c == '+' && s.empty()) continue;
    if (c == 'D' || c == 'd' || c == 'e') c = 'E';
    s.push_back(c);
  }
  return s;
}

// True when the number text stands for a value below 1 in size; used to tell
// an underflow from an overflow, which are far apart.
bool belowOne(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  long magnitude = 0;  // decimal places before the point, or minus the zeros after it
  bool seenNonZero = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (text[i] != '0') seenNonZero = true;
    if (seenNonZero) ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i) {
      // "123" gives magnitude 3, "0.5" gives 0 and "0.001" gives -2.
      if (seenNonZero) continue;
      if (text[i] != '0')
        seenNonZero = true;
      else
        --magnitude;
    }
  }
  if (!seenNonZero) return true;
  if (i < text.size()) {  // the exponent
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long exponent = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      // The cap keeps a long run of digits from overflowing, while the exponent still outweighs
      // ordinary digit counts.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude <= 0;
}

template <typename T>
std::optional<T> convert(std::string_view text) {
  if (text.empty() || numberTextLength(text) != text.size()) return std::nullopt;
  std::string s = normalised(text);
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (!belowOne(text)) return std::nullopt;
    // An underflow keeps its sign: "-1E-400" gives negative zero.
    return s[0] == '-' ? -T(0) : T(0);
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::size_t numberTextLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    for (; j < text.size() && isDigit(text[j]); ++j) ++digits;
    // A point needs a digit on either side: "5." and ".5" count, a lone "." does not.
    if (digits > 0) i = j;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t k = j;
    for (; k < text.size() && isDigit(text[k]); ++k) {
    }
    // An exponent mark without digits is left out, so "12E+" has length 2 and convert refuses it.
    if (k > j) i = k;
  }
  return i;
}

std::optional<double> numberTextToDouble(std::string_view text) {
  return convert<double>(text);
}

std::optional<float> numberTextToFloat(std::string_view text) {
  return convert<float>(text);
}

}  // namespace kolvex
