// Number conventions: state is held in single precision and only ever holds
// whole numbers; values handed to drawing are rounded to the nearest integer,
// an exact half going to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kolvex {

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Values beyond the range of int are pinned to its ends; NaN gives 0.
inline long roundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  double r = std::nearbyint(value);  // the default rounding mode is to-nearest-even
  if (r >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<long>(r);
}

// The low byte of the value rounded as roundHalfEven rounds it, whatever its
// size: what an 8-bit port takes (70000 gives 112; 3e9, 0xB2D05E00, gives 0;
// -1 gives 255). NaN and infinities give 0.
inline int roundedLowByte(double value) {
  const double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded)) return 0;
  const double low = std::fmod(rounded, 256.0);
  return static_cast<int>(low < 0 ? low + 256.0 : low);
}

inline int roundToInt(double value) {
  return static_cast<int>(roundHalfEven(value));
}

}  // namespace kolvex
