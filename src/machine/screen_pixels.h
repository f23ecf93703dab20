// What the screen's drawing files share: the screen's size, the rounding of
// colours and the index of a pixel, and eight pixels read as one word.
// Private to the screen facility (screen.cpp, screen_fill.cpp,
// screen_blocks.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Builds with the standard library's own checks (_GLIBCXX_ASSERTIONS, as in
// the asan preset) check every pixel the drawing routines reach as well: a
// pixel off the screen, or a run of pixels off its row, ends the program
// with where it happened, even when the memory there belongs to the screen.
#ifdef _GLIBCXX_ASSERTIONS
inline constexpr bool kCheckIndexes = true;
#else
inline constexpr bool kCheckIndexes = false;
#endif

// Where a check was made: the caller's file, line and function (the
// builtins in a default argument take the place of the call; the web
// build's library has no std::source_location).
struct Where {
  const char* file;
  int line;
  const char* function;
};
#define KOLVEX_HERE                                          \
  Where {                                                    \
    __builtin_FILE(), __builtin_LINE(), __builtin_FUNCTION() \
  }

[[noreturn]] inline void indexFault(const Where& where, const char* what, int a, int b) {
  std::fprintf(stderr, "%s:%d: %s: %s (%d, %d)\n", where.file, where.line, where.function, what, a,
               b);
  std::abort();
}

// Pixel (x, y) is on the screen, or is (0, kH), the end of the pixels.
inline void checkPixel(int x, int y, const Where where = KOLVEX_HERE) {
  if constexpr (kCheckIndexes) {
    const bool inside = x >= 0 && x < kW && y >= 0 && (y < kH || (y == kH && x == 0));
    if (!inside) indexFault(where, "pixel off the screen", x, y);
  }
}

// The `count` pixels of a row from column x all lie on the row.
inline void checkRowRun(int x, int count, const Where where = KOLVEX_HERE) {
  if constexpr (kCheckIndexes) {
    if (x < 0 || count < 0 || x > kW - count)
      indexFault(where, "run off the row (x, count)", x, count);
  }
}

inline std::size_t indexOf(int x, int y, const Where where = KOLVEX_HERE) {
  checkPixel(x, y, where);
  return static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
}

// Eight pixels from `p`, the leftmost in the lowest byte.
inline std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace kolvex::screen_pixels
