// The Spray: one dot per press of the main loop, somewhere in the 101 x 101
// square whose lower-right corner is the pointer.
//
// The generator is reseeded from the time-of-day clock before every dot. The
// clock is read as the classic tick count (1193180 / 65536, about 18.2 ticks
// a second), so all dots sprayed within one tick share their two random
// numbers: a held, unmoving spray sets the same pixel until the tick changes.
// The generator itself is splitmix64 seeded with the tick; each number in
// [0, 1) is the top 24 bits of one output.
#include <cmath>
#include <cstdint>

#include "program/layout.h"
#include "tools/canvas_tools.h"

namespace kolvex {

namespace {

class SprayRandom {
 public:
  explicit SprayRandom(std::uint64_t seed) : state_(seed) {}

  // A uniform number in [0, 1), a multiple of 2^-24.
  double next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 40) / 16777216.0;
  }

 private:
  std::uint64_t state_;
};

// The time-of-day clock's ticks a second: the timer's 1193180 Hz divided
// by 65536, about 18.2 (exact in a double: 65536 is a power of two).
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;

// The time-of-day tick count for `seconds` after midnight.
std::uint64_t clockTicks(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return 0;
  return static_cast<std::uint64_t>(std::floor(seconds * kTicksPerSecond));
}

// A whole number from base - 100 to base, 101 values.
float pick(float base, double r) {
  return base - 100 + static_cast<float>(std::floor(r * 101.0));
}

}  // namespace

void sprayAction(Program& program) {
  AppState& app = program.app;
  // From its option slot (y below 32) the spray is only selected. On the
  // canvas the dot uses the position the main loop read: no "get", and the
  // pointer stays shown.
  if (!inMenuBar(app.mouse.y)) {
    SprayRandom random(clockTicks(program.machine.timeOfDay()));
    const float x = pick(app.mouse.x, random.next());
    const float y = pick(app.mouse.y, random.next());
    program.screen.pset(x, y, app.colour);  // off the screen: not drawn
  }
  app.tool = kToolSpray;
}

}  // namespace kolvex
