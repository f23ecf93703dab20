/*
 * Keeps the pointer's hide counter, position and range as plain state, which the interrupt
 * functions change and the accessors report. Whatever moves the pointer or narrows the range
 * clamps the position again, so later readings start from the range in force.
 */
#include "machine/mouse_driver.h"

#include <algorithm>
#include <utility>

namespace kolvex {

namespace {
int clampInto(int v, int lo, int hi) {
  return std::clamp(v, lo, hi);
}
}  // namespace

void MouseDriver::interrupt(std::int16_t& ax, [[maybe_unused]] std::int16_t& bx, std::int16_t& cx,
                            std::int16_t& dx) {
  switch (ax) {
    case 1:  // show pointer
      // Hides add up: after two hides from 0 the counter is -2, and it takes two shows to bring
      // the pointer back. Extra shows stop at 0 and are not saved up.
      if (hideCounter_ < 0) ++hideCounter_;
      break;
    case 2:  // hide pointer
      --hideCounter_;
      break;
    case 4:  // set position
      x_ = clampInto(cx, range_.minX, range_.maxX);
      y_ = clampInto(dx, range_.minY, range_.maxY);
      break;
    case 7: {  // horizontal range
      int lo = cx, hi = dx;
      if (lo > hi) std::swap(lo, hi);
      range_.minX = std::max(lo, 0);
      range_.maxX = std::min(hi, kScreenWidth - 1);
      // A range wholly past the right edge shrinks to the last column: 700..800 becomes 639..639.
      // Clamping needs the lower bound not above the upper.
      if (range_.minX > range_.maxX) range_.minX = range_.maxX;
      x_ = clampInto(x_, range_.minX, range_.maxX);
      break;
    }
    case 8: {  // vertical range
      int lo = cx, hi = dx;
      if (lo > hi) std::swap(lo, hi);
      range_.minY = std::max(lo, 0);
      range_.maxY = std::min(hi, kScreenHeight - 1);
      if (range_.minY > range_.maxY) range_.minY = range_.maxY;
      y_ = clampInto(y_, range_.minY, range_.maxY);
      break;
    }
    default:
      break;
  }
}

void MouseDriver::takeReading(const PointerSample& sample, std::int16_t& bx, std::int16_t& cx,
                              std::int16_t& dx) {
  x_ = clampInto(sample.x, range_.minX, range_.maxX);
  y_ = clampInto(sample.y, range_.minY, range_.maxY);
  // Only the low three button bits reach the program.
  bx = static_cast<std::int16_t>(sample.buttons & 7);
  cx = static_cast<std::int16_t>(x_);
  dx = static_cast<std::int16_t>(y_);
}

}  // namespace kolvex
