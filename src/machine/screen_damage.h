// What changed on the screen: a few rectangles of pixels, so that a host
// redraws and hands over only those. Adding to a full set merges the new
// rectangle into the one it grows least; a rectangle that covers the whole
// screen stands for "everything".
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kolvex {

// Pixels [x0, x1) x [y0, y1) of the 640 x 480 screen.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class ScreenDamage {
 public:
  static constexpr int kMaxRects = 8;

  // Adds the pixels from (x0, y0) to (x1, y1), corners included and in any
  // order, clipped to the screen (wholly off it: nothing).
  void addCorners(long long x0, long long y0, long long x1, long long y1);
  void add(PixelRect rect);
  void addAll();
  void add(const ScreenDamage& other);
  void clear() { count_ = 0; }
  bool empty() const { return count_ == 0; }
  bool whole() const;
  std::span<const PixelRect> rects() const { return {rects_.data(), count_}; }

 private:
  std::array<PixelRect, kMaxRects> rects_{};
  std::size_t count_ = 0;
};

}  // namespace kolvex
