// The mouse pointer that the hosts draw over the screen (never into it): a classic
// arrow, white with a black outline, its hotspot at the tip (top-left pixel).
#pragma once

#include <array>
#include <cstdint>

namespace kolvex::arrow {

constexpr int kArrowWidth = 11;
constexpr int kArrowHeight = 19;

// One row per string: 'X' outline (black), '.' body (white), ' ' clear.
constexpr std::array<const char*, kArrowHeight> kArrowRows = {{
    "X          ",  //
    "XX         ",  //
    "X.X        ",  //
    "X..X       ",  //
    "X...X      ",  //
    "X....X     ",  //
    "X.....X    ",  //
    "X......X   ",  //
    "X.......X  ",  //
    "X........X ",  //
    "X.....XXXXX",  //
    "X..X..X    ",  //
    "X.X X..X   ",  //
    "XX  X..X   ",  //
    "X    X..X  ",  //
    "     X..X  ",  //
    "      X..X ",  //
    "      X..X ",  //
    "       XX  ",  //
}};

// The arrow as ARGB8888 pixels, row by row (clear pixels have alpha 0).
constexpr std::array<std::uint32_t, kArrowWidth * kArrowHeight> arrowPixels() {
  std::array<std::uint32_t, kArrowWidth * kArrowHeight> out{};
  for (int y = 0; y < kArrowHeight; ++y) {
    for (int x = 0; x < kArrowWidth; ++x) {
      char c = kArrowRows[y][x];
      out[y * kArrowWidth + x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u;
    }
  }
  return out;
}

}  // namespace kolvex::arrow
