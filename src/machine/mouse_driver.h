// Our stand-in for the mouse driver: the state of the interrupt 33h functions
// the program uses. It talks to no host itself: Machine::mouseInterrupt reads
// the host's pointer for function 3 and hands the reading over here.
#pragma once

#include <cstdint>

#include "machine/host.h"

namespace kolvex {

class MouseDriver {
 public:
  // Performs the driver function in ax with bx, cx, dx and writes the
  // registers back, as the real driver leaves them:
  //   1 show pointer (the hide counter goes up, at most to 0 = shown)
  //   2 hide pointer (the counter goes down; the pointer starts hidden, -1)
  //   4 set position: cx, dx (clamped into the range)
  //   7 horizontal range cx..dx, 8 vertical range cx..dx (swapped if reversed)
  // Any other function leaves the registers as they are (function 3, the
  // read, needs a reading: takeReading).
  void interrupt(std::int16_t& ax, std::int16_t& bx, std::int16_t& cx, std::int16_t& dx);

  // Function 3 with the host's reading `sample`: the position clamped into
  // the range, then bx = buttons, cx = x, dx = y.
  void takeReading(const PointerSample& sample, std::int16_t& bx, std::int16_t& cx,
                   std::int16_t& dx);

  bool shown() const { return hideCounter_ == 0; }
  int x() const { return x_; }
  int y() const { return y_; }
  const PointerRange& range() const { return range_; }

 private:
  int hideCounter_ = -1;
  int x_ = kScreenWidth / 2, y_ = kScreenHeight / 2;
  PointerRange range_;
};

}  // namespace kolvex
