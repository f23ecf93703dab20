// What the screen says it changed: every pixel a drawing call changes lies
// in its damage, and a small change stays small; the accumulator keeps all
// it was given within a few rectangles.
#include "machine/screen_damage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/machine.h"
#include "machine/screen.h"

namespace kolvex {
namespace {

// Rectangles are half-open: x1 and y1 lie one past the last pixel, so {5, 6, 6, 7} holds the
// single pixel (5, 6).
bool covered(const ScreenDamage& damage, int x, int y) {
  for (const PixelRect& r : damage.rects())
    if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
  return false;
}

// Tests each screen pixel once, so a pixel where rectangles overlap counts once; summing the
// rectangles' areas would count it twice.
long long coveredArea(const ScreenDamage& damage) {
  long long n = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) n += covered(damage, x, y);
  return n;
}

struct DrawCase {
  std::string what;
  std::function<void(Screen&)> draw;
  // Mostly the bounding box with both ends included: the line from (10, 20) to (50, 30) may take
  // 41 x 11 pixels. Shapes that cross an edge count only their part on the screen, so the filled
  // box from (600, 470) gets 40 x 10.
  long long mostPixels;                      // the damage may cover no more than this
  std::function<void(Screen&)> before = {};  // drawn first, its damage taken
};

TEST(ScreenDamage, HoldsEveryPixelEachDrawingCallChanges) {
  // The lambdas hold this by reference: the block case's `before` fills it with copyOut, and its
  // `draw` then puts what was copied, so it must outlive the table.
  std::vector<std::int32_t> block(2000);
  const std::vector<DrawCase> cases = {
      {"pixel", [](Screen& s) { s.pset(100, 200, 4); }, 1},
      {"pixel off screen", [](Screen& s) { s.pset(-3, 900, 4); }, 0},
      {"line", [](Screen& s) { s.line(10, 20, 50, 30, 7); }, 41 * 11},
      {"line from far off screen", [](Screen& s) { s.line(-5000, 240, 700, 100, 9); }, 640 * 141},
      {"box", [](Screen& s) { s.box(300, 300, 200, 250, 2); }, 101 * 51},
      {"filled box", [](Screen& s) { s.fillBox(600, 470, 700, 600, 3); }, 40 * 10},
      {"circle at the edge", [](Screen& s) { s.circle(5, 5, 30, 14); }, 36 * 36},
      {"fill inside a box", [](Screen& s) { s.floodFill(150, 120, 5, 15); }, 640 * 49,
       [](Screen& s) { s.box(100, 100, 200, 150, 15); }},
      {"text that wraps",
       [](Screen& s) {
         s.locate(3, 78);
         s.print("wrapping", false);
       },
       80 * 8 * 32},
      {"put a block", [&block](Screen& s) { s.put(400, 300, block, PutAction::Xor); }, 21 * 11,
       [&block](Screen& s) {
         s.fillBox(0, 0, 20, 10, 6);
         s.copyOut(0, 0, 20, 10, block);
       }},
      {"text at the bottom row scrolls",
       [](Screen& s) {
         s.locate(30, 1);
         s.print("x", true);
       },
       640 * 480},
      {"a colour register", [](Screen& s) { s.setDac(3, 1, 2, 3); }, 640 * 480},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = std::make_unique<Screen>();
    screen->setMode(12);
    // Something everywhere, so that any change shows.
    for (int y = 0; y < kScreenHeight; y += 7) screen->line(0, y, 639, y, 1 + y % 13);
    if (c.before) c.before(*screen);
    // Drops the damage of the stripes and of `before`. Left in, it would count against mostPixels,
    // since the stripes span the whole screen.
    screen->takeDamage();
    // A copy, which later drawing cannot alter; `after` below points at the screen's own pixels.
    const auto before = screen->snapshot().pixels;
    c.draw(*screen);
    const ScreenDamage damage = screen->takeDamage();
    const std::uint8_t* after = screen->pixels();
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // Only pixels whose value differs must be covered. Damage may also take in unchanged ones,
        // within the limit checked after the loops.
        if (before[y * kScreenWidth + x] != after[y * kScreenWidth + x]) {
          ASSERT_TRUE(covered(damage, x, y)) << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_LE(coveredArea(damage), c.mostPixels);
    EXPECT_TRUE(screen->takeDamage().empty()) << "taken twice";
  }
}

TEST(ScreenDamage, KeepsWhatItWasGivenInAFewRectangles) {
  // A fixed seed, so a failure comes back on the next run. The ranges give rectangles partly or
  // wholly off the screen, and a size of 0 gives empty ones.
  std::mt19937 random(12);
  std::uniform_int_distribution<int> x(-20, kScreenWidth + 20), y(-20, kScreenHeight + 20),
      size(0, 40);
  ScreenDamage damage;
  std::vector<PixelRect> given;
  for (int i = 0; i < 200; ++i) {
    const int x0 = x(random), y0 = y(random);
    given.push_back({x0, y0, x0 + size(random), y0 + size(random)});
    damage.add(given.back());
    // Checked after each add, since the limit must hold all along and not just at the end.
    ASSERT_LE(damage.rects().size(), static_cast<std::size_t>(ScreenDamage::kMaxRects));
  }
  // Only the part on the screen has to be kept; an empty or wholly outside rectangle runs these
  // loops zero times.
  for (const PixelRect& r : given)
    for (int py = std::max(0, r.y0); py < std::min(kScreenHeight, r.y1); ++py)
      for (int px = std::max(0, r.x0); px < std::min(kScreenWidth, r.x1); ++px)
        ASSERT_TRUE(covered(damage, px, py)) << px << "," << py;
  // What is stored is clipped to the screen. x1 may equal kScreenWidth because it is exclusive.
  for (const PixelRect& r : damage.rects()) {
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LE(r.x1, kScreenWidth);
    EXPECT_LE(r.y1, kScreenHeight);
  }

  ScreenDamage one;
  one.add(PixelRect{10, 10, 20, 20});
  one.add(PixelRect{12, 12, 15, 15});  // inside: nothing new
  ASSERT_EQ(one.rects().size(), 1u);
  one.add(PixelRect{5, 5, 8, 8});
  EXPECT_EQ(one.rects().size(), 2u);  // apart: kept apart while there is room
  EXPECT_FALSE(one.whole());
  ScreenDamage all;
  all.add(one);
  all.addAll();
  EXPECT_TRUE(all.whole());
  // Adding a damage that is whole makes the receiver whole too, whatever rectangles it held.
  one.add(all);
  EXPECT_TRUE(one.whole());
}

TEST(ScreenDamage, APresentedFrameCarriesWhatChangedSinceThePreviousOne) {
  struct Keeping : Host {
    void present(const Presentation& presentation) override {
      // Stores a copy for each frame, so both can be compared after the second present.
      presentations.push_back(presentation.damage);
    }
    std::vector<ScreenDamage> presentations;
  } host;
  Machine machine(host);
  // Starts from empty damage, so the first frame reports the one pixel set below and nothing from
  // setting up the machine.
  machine.screen.takeDamage();
  machine.screen.pset(5, 6, 9);
  machine.present();
  // Nothing is drawn between the two calls, so this frame's damage must be empty: presenting takes
  // the damage from the screen.
  machine.present();
  ASSERT_EQ(host.presentations.size(), 2u);
  ASSERT_EQ(host.presentations[0].rects().size(), 1u);
  EXPECT_EQ(host.presentations[0].rects()[0], (PixelRect{5, 6, 6, 7}));
  EXPECT_TRUE(host.presentations[1].empty());
}

}  // namespace
}  // namespace kolvex
