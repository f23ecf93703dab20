// A window redrawn from the screen's damage (drawDamage, as the desktop host
// redraws its window) against the same window drawn whole (drawWhole), over
// a session of random steps: drawing calls on a screen, extra damage, moves
// of the arrow, the text cursor and the loupe, frames held back, and new windows of
// any size, scale and offset. The fuzz target and the property test both
// run it, from bytes and from a seeded generator.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kolvex::fuzz {

// Where a session's choices come from.
class Choices {
 public:
  virtual ~Choices() = default;
  // False once the session should end.
  virtual bool more() = 0;
  // A number in [0, n), n > 0.
  virtual unsigned below(unsigned n) = 0;
};

struct RedrawLimits {
  int largestSide = 192;  // of a window's pixel buffer
  int largestScale = 6;   // for a window whose layout is chosen outright
  int mostRenders = 12;   // renders (each compared) in one session
};

// Runs one session; "" when after every render the two windows were equal
// pixel for pixel and every window pixel the redraw changed lay in what it
// said it wrote, else what differed and where.
std::string redrawSession(Choices& choices, const RedrawLimits& limits);

// The fuzz entry: the choices are the input's bytes, the windows small.
bool windowRedraw(std::span<const std::uint8_t> input);

}  // namespace kolvex::fuzz
