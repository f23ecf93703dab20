// What the screen's drawing files share: the screen's size, the rounding of
// colours and the index of a pixel, and eight pixels read as one word.
// Private to the screen facility (screen.cpp, screen_fill.cpp,
// screen_blocks.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/host.h"
#include "machine/numbers.h"

namespace kolvex::screen_pixels {

constexpr int kW = kScreenWidth;
constexpr int kH = kScreenHeight;
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;

inline std::uint8_t colourOf(double colour) {
  return static_cast<std::uint8_t>(roundToInt(colour) & 15);
}

inline bool onScreen(long long x, long long y) {
  return x >= 0 && x < kW && y >= 0 && y < kH;
}

inline std::size_t indexOf(int x, int y) {
  return static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
}

// Eight pixels from `p`, the leftmost in the lowest byte.
inline std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace kolvex::screen_pixels
