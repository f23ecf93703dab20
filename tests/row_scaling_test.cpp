// How the window hosts draw the screen into a window's pixels: each screen
// pixel a square of the scale, only what changed redrawn, and the window
// the same as if it had been drawn whole.
#include "hosts/common/row_scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "machine/screen.h"
#include "redraw_session.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

TEST(RowScaling, EachPixelScaleTimesOverAndNotOnePast) {
  std::vector<std::uint32_t> row(kScreenWidth);
  for (int i = 0; i < kScreenWidth; ++i) row[i] = 0xFF000000u + static_cast<std::uint32_t>(i);
  for (int scale = 1; scale <= 6; ++scale) {
    for (int width : {0, 1, scale - 1, scale, scale + 1, 5 * scale - 1, kScreenWidth * scale - 1,
                      kScreenWidth * scale}) {
      if (width < 0) continue;
      SCOPED_TRACE("scale " + std::to_string(scale) + ", width " + std::to_string(width));
      std::vector<std::uint32_t> out(static_cast<std::size_t>(width) + 1, 7);
      scaleRow(row.data(), width, scale, out.data());
      for (int x = 0; x < width; ++x) ASSERT_EQ(out[x], row[x / scale]) << "pixel " << x;
      EXPECT_EQ(out[width], 7u) << "written past the width";
    }
  }
}

// A screen with a few pixels set, a window to draw it into.
struct Drawn {
  Drawn(PixelSize size, PixelSize drawable)
      : pixels(static_cast<std::size_t>(size.width) * size.height, 1),
        window{pixels.data(), static_cast<std::size_t>(size.width), size, drawable} {
    screen->pset(0, 0, 15);
    screen->pset(639, 479, 4);
    screen->takeDamage();
    colours = overlayColours(screen->palette(), PixelFormat::kArgb8888);
    presentation.pixels = screen->pixels();
    presentation.palette = screen->palette();
  }
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * window.pitch + x];
  }
  WindowChanges draw(ScreenLayout layout, const ScreenDamage& damage, bool whole) {
    return drawDamage({presentation, colours, overlay}, layout, damage, whole, window);
  }
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  std::vector<std::uint32_t> pixels;
  WindowPixels window;
  OverlayColours colours{};
  Overlay overlay;
  Presentation presentation;
};

TEST(RowScaling, TheScreensCornersAtTheWindowsEdges) {
  // Scale 3, one row of bar above: the bottom-right screen pixel is the
  // window's last 3 x 3 (its last column is a bar).
  Drawn d({1921, 1443}, {1921, 1443});
  const ScreenLayout layout = layoutFor(d.window.size, d.window.size);
  ASSERT_EQ(layout, (ScreenLayout{3, 0, 1}));
  const WindowChanges whole = d.draw(layout, {}, true);
  EXPECT_TRUE(whole.whole);
  EXPECT_EQ(d.at(0, 0), d.colours.black);  // the bar
  EXPECT_EQ(d.at(0, 1), d.colours.screen[15]);
  EXPECT_EQ(d.at(2, 3), d.colours.screen[15]);
  EXPECT_EQ(d.at(3, 1), d.colours.screen[0]);
  EXPECT_EQ(d.at(1919, 1440), d.colours.screen[4]);
  EXPECT_EQ(d.at(1917, 1438), d.colours.screen[4]);
  EXPECT_EQ(d.at(1919, 1441), d.colours.black);
  EXPECT_EQ(d.at(1920, 1440), d.colours.black);

  d.screen->pset(639, 479, 2);
  ScreenDamage damage = d.screen->takeDamage();
  const WindowChanges changes = d.draw(layout, damage, false);
  ASSERT_EQ(changes.count, 1u);
  EXPECT_FALSE(changes.whole);
  EXPECT_EQ(changes.rects[0], (WindowRect{1917, 1438, 3, 3}));
  EXPECT_EQ(d.at(1919, 1440), d.colours.screen[2]);
  EXPECT_EQ(d.at(1916, 1440), d.colours.screen[0]);

  // A window that shows only part of a screen pixel: the part drawn, the
  // rest of the buffer (outside the drawable) untouched.
  Drawn cut({12, 9}, {10, 7});
  const WindowChanges part = cut.draw(
      {4, 1, 2},
      [] {
        ScreenDamage one;
        one.add(PixelRect{0, 0, 3, 2});
        return one;
      }(),
      false);
  ASSERT_EQ(part.count, 1u);
  EXPECT_EQ(part.rects[0], (WindowRect{1, 2, 9, 5}));
  EXPECT_EQ(cut.at(1, 2), cut.colours.screen[15]);
  EXPECT_EQ(cut.at(5, 2), cut.colours.screen[0]);
  EXPECT_EQ(cut.at(9, 6), cut.colours.screen[0]);
  EXPECT_EQ(cut.at(10, 6), 1u);
  EXPECT_EQ(cut.at(9, 7), 1u);
  EXPECT_EQ(cut.at(0, 2), 1u);
}

// Choices from a seeded generator, for a given number of steps.
class RandomChoices : public fuzz::Choices {
 public:
  RandomChoices(unsigned seed, int steps) : random_(seed), steps_(steps) {}
  bool more() override { return steps_-- > 0; }
  unsigned below(unsigned n) override {
    return std::uniform_int_distribution<unsigned>(0, n - 1)(random_);
  }

 private:
  std::mt19937 random_;
  int steps_;
};

TEST(RowScaling, ARedrawFromTheDamageShowsWhatAWholeRedrawShows) {
  const unsigned seed = test::propertySeed();
  // Many sessions on small windows of every scale and offset, and a few on
  // the windows hosts really have, up to scale 4 at full size.
  for (unsigned i = 0; i < 64; ++i) {
    RandomChoices choices(seed + i, 300);
    ASSERT_EQ(fuzz::redrawSession(choices, {192, 6, 12}), "")
        << "session " << i << " of seed " << seed;
  }
  for (unsigned i = 0; i < 3; ++i) {
    RandomChoices choices(seed + 1000 + i, 200);
    ASSERT_EQ(fuzz::redrawSession(choices, {2560, 4, 3}), "")
        << "large session " << i << " of seed " << seed;
  }
}

}  // namespace
}  // namespace kolvex
