// std::from_chars for float and double, for a standard library that has only
// the integer forms (the libc++ of Debian's emscripten). The web build
// includes it before every source when its library lacks them.
//
// Reads what from_chars reads in the general format: an optional minus, digits
// with an optional fraction, an optional exponent; the value is the nearest
// one (strtod / strtof in the "C" locale). A value too large for the type, or
// one that is not zero but rounds to zero, is result_out_of_range and leaves
// the target as it was.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

namespace kolvex_float_from_chars {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

template <class T, class Parse>
from_chars_result parse(const char* first, const char* last, T& value, Parse convert) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  std::size_t digits = 0;
  bool nonZero = false;
  for (; p < last && isDigit(*p); ++p, ++digits) nonZero |= *p != '0';
  if (p < last && *p == '.') {
    const char* q = p + 1;
    std::size_t fraction = 0;
    bool fractionNonZero = false;
    for (; q < last && isDigit(*q); ++q, ++fraction) fractionNonZero |= *q != '0';
    if (digits + fraction > 0) {
      p = q;
      digits += fraction;
      nonZero |= fractionNonZero;
    }
  }
  if (digits == 0) return {first, errc::invalid_argument};
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    const char* r = q;
    while (r < last && isDigit(*r)) ++r;
    if (r > q) p = r;
  }
  const std::string text(first, p);
  const T result = convert(text.c_str());
  if (std::isinf(result) || (result == 0 && nonZero)) return {p, errc::result_out_of_range};
  value = result;
  return {p, errc{}};
}

}  // namespace kolvex_float_from_chars

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return kolvex_float_from_chars::parse(first, last, value,
                                        [](const char* s) { return std::strtod(s, nullptr); });
}

inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return kolvex_float_from_chars::parse(first, last, value,
                                        [](const char* s) { return std::strtof(s, nullptr); });
}

}  // namespace std
