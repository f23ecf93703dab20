// The loupe the window hosts draw over the screen: where it stands, what
// it shows, when it is redrawn, and its grid in the window's pixels.
#include "hosts/common/loupe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/overlay.h"
#include "hosts/common/row_scaling.h"
#include "machine/screen.h"

namespace kolvex {
namespace {

using loupe::kBoxHeight;
using loupe::kBoxWidth;

TEST(Loupe, StandsInTheCornerFarthestFromThePointer) {
  struct Case {
    int x, y;
    int boxX, boxY;
  };
  const int right = kScreenWidth - kBoxWidth, bottom = kScreenHeight - kBoxHeight;
  const Case cases[] = {
      {0, 0, right, bottom}, {319, 239, right, bottom}, {320, 239, 0, bottom}, {319, 240, right, 0},
      {320, 240, 0, 0},      {639, 479, 0, 0},          {639, 0, 0, bottom},   {0, 479, right, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pointer at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    const loupe::Placement p = loupe::placeFor(c.x, c.y);
    EXPECT_EQ(p.box, (PixelRect{c.boxX, c.boxY, c.boxX + kBoxWidth, c.boxY + kBoxHeight}));
    EXPECT_EQ(p.source, (PixelRect{c.x - 40, c.y - 30, c.x + 40, c.y + 30}));
    // The box holds the pointer's own pixel only by the screen's middle,
    // where the arrow is drawn over it.
    const bool inside = c.x >= p.box.x0 && c.x < p.box.x1 && c.y >= p.box.y0 && c.y < p.box.y1;
    EXPECT_TRUE(!inside || (c.x >= 318 && c.x < 322 && c.y >= 222 && c.y < 258));
  }
}

TEST(Loupe, GridOnlyWhereAnEnlargedPixelIsEightWindowPixelsWide) {
  EXPECT_FALSE(loupe::gridAt(1));
  EXPECT_TRUE(loupe::gridAt(2));
  EXPECT_TRUE(loupe::gridAt(6));
}

// A screen of stripes, every pixel's colour (x + 3y) mod 16, composed whole
// with the loupe over it.
struct Composed {
  explicit Composed(int pointerX, int pointerY) {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) screen->pset(x, y, (x + 3 * y) % 16);
    colours = overlayColours(screen->palette(), PixelFormat::kArgb8888);
    presentation.pixels = screen->pixels();
    presentation.palette = screen->palette();
    overlay.loupe = true;
    overlay.loupeX = pointerX;
    overlay.loupeY = pointerY;
    box = loupeRect(overlay);
    rows.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
    for (int y = 0; y < kScreenHeight; ++y)
      composeRow(presentation, colours, overlay, y, 0, kScreenWidth, &rows[y * kScreenWidth]);
  }
  // Screen pixel (x, y) as composed.
  std::uint32_t at(int x, int y) const { return rows[y * kScreenWidth + x]; }
  // The enlarged pixels' pixel (lx, ly), counted from inside the frame.
  std::uint32_t shown(int lx, int ly) const { return at(box.x0 + 1 + lx, box.y0 + 1 + ly); }
  std::uint32_t colourOf(int x, int y) const {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return colours.black;
    return colours.screen[(x + 3 * y) % 16];
  }

  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  OverlayColours colours{};
  Presentation presentation;
  Overlay overlay;
  PixelRect box;
  std::vector<std::uint32_t> rows;
};

TEST(Loupe, ShowsEachPixelAroundThePointerFourTimesOverWithAFrame) {
  // Well inside, and at two corners where the pixels shown reach past the
  // screen (those show black).
  for (const auto& [px, py] : {std::pair{100, 100}, std::pair{0, 0}, std::pair{639, 479}}) {
    SCOPED_TRACE("pointer at " + std::to_string(px) + ", " + std::to_string(py));
    const Composed c(px, py);
    for (int ly = 0; ly < 240; ++ly) {
      for (int lx = 0; lx < 320; ++lx) {
        const bool ring = (lx == 159 || lx == 164)
                              ? (ly >= 119 && ly <= 124)
                              : (ly == 119 || ly == 124) && lx >= 159 && lx <= 164;
        if (ring) continue;
        ASSERT_EQ(c.shown(lx, ly), c.colourOf(px - 40 + lx / 4, py - 30 + ly / 4))
            << "enlarged pixel " << lx << ", " << ly;
      }
    }
    // The pointer's own pixel in full, centred.
    for (int k = 160; k < 164; ++k) EXPECT_EQ(c.shown(k, 121), c.colourOf(px, py));
    for (int x = c.box.x0; x < c.box.x1; ++x) {
      EXPECT_EQ(c.at(x, c.box.y0), c.colours.black);
      EXPECT_EQ(c.at(x, c.box.y1 - 1), c.colours.black);
    }
    for (int y = c.box.y0; y < c.box.y1; ++y) {
      EXPECT_EQ(c.at(c.box.x0, y), c.colours.black);
      EXPECT_EQ(c.at(c.box.x1 - 1, y), c.colours.black);
    }
  }
}

TEST(Loupe, RingsThePointersPixelInTheInverseOfWhatIsUnderTheRing) {
  const Composed c(200, 150);
  const std::uint32_t* screenColours = c.colours.screen;
  for (int i = 159; i <= 164; ++i) {
    for (const auto& [lx, ly] :
         {std::pair{i, 119}, std::pair{i, 124}, std::pair{159, i - 40}, std::pair{164, i - 40}}) {
      const std::uint32_t under = c.colourOf(200 - 40 + lx / 4, 150 - 30 + ly / 4);
      const int colour =
          static_cast<int>(std::find(screenColours, screenColours + 16, under) - screenColours);
      ASSERT_LT(colour, 16);
      EXPECT_EQ(c.shown(lx, ly), c.colours.inverse[colour]) << lx << ", " << ly;
    }
  }
  // Off the screen the ring is white.
  const Composed corner(0, 0);
  EXPECT_EQ(corner.shown(159, 119), corner.colours.white);
}

TEST(Loupe, CaptionSaysThePointersCoordinatesInWhiteOnBlack) {
  const Composed c(7, 465);
  const std::string text = loupe::caption(7, 465);
  EXPECT_EQ(text, "x 7  y 465");
  const int textX = c.box.x0 + 1 + (320 - 8 * static_cast<int>(text.size())) / 2;
  for (int row = 0; row < 16; ++row) {
    const int y = c.box.y0 + 1 + 240 + row;
    for (int x = c.box.x0 + 1; x < c.box.x1 - 1; ++x) {
      const int tx = x - textX;
      bool ink = false;
      if (tx >= 0 && tx < 8 * static_cast<int>(text.size()))
        ink = (glyph(static_cast<unsigned char>(text[tx / 8]))[row] & (0x80 >> (tx % 8))) != 0;
      ASSERT_EQ(c.at(x, y), ink ? c.colours.white : c.colours.black) << x << ", " << y;
    }
  }
}

TEST(Loupe, RedrawnWholeWhenWhatItShowsOrWhereItStandsChanges) {
  Overlay on;
  on.loupe = true;
  on.loupeX = 100;
  on.loupeY = 100;  // source 60..139 x 70..129; box at the bottom right
  const PixelRect box = loupeRect(on);
  auto covers = [](const ScreenDamage& d, const PixelRect& r) {
    for (const PixelRect& g : d.rects())
      if (g.x0 <= r.x0 && g.y0 <= r.y0 && g.x1 >= r.x1 && g.y1 >= r.y1) return true;
    return false;
  };
  struct Case {
    const char* what;
    PixelRect changed;
    bool loupeRedrawn;
  };
  const Case cases[] = {
      {"a pixel it shows", {60, 70, 61, 71}, true},
      {"the last pixel it shows", {139, 129, 140, 130}, true},
      {"just left of what it shows", {59, 70, 60, 71}, false},
      {"just below what it shows", {60, 130, 61, 131}, false},
      {"a pixel under its box", {500, 400, 501, 401}, true},
      {"elsewhere", {10, 400, 11, 401}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenDamage changed;
    changed.add(c.changed);
    EXPECT_EQ(covers(withOverlayMoves(changed, on, on), box), c.loupeRedrawn);
  }
  // Nothing changed and nothing moved: nothing to redraw, loupe or not.
  EXPECT_TRUE(withOverlayMoves({}, on, on).empty());
  // Shown, hidden, moved across: where it was and where it is.
  Overlay off = on;
  off.loupe = false;
  EXPECT_TRUE(covers(withOverlayMoves({}, off, on), box));
  EXPECT_TRUE(covers(withOverlayMoves({}, on, off), box));
  Overlay across = on;
  across.loupeX = 500;
  const ScreenDamage moved = withOverlayMoves({}, on, across);
  EXPECT_TRUE(covers(moved, box));
  EXPECT_TRUE(covers(moved, loupeRect(across)));
}

TEST(Loupe, GridLinesBetweenTheEnlargedPixelsInWindowPixels) {
  Overlay o;
  o.loupe = true;
  o.loupeX = 10;
  o.loupeY = 10;  // box at (318, 222)
  EXPECT_TRUE(loupeGrid(o, ScreenLayout{1, 0, 0}).empty());
  const std::vector<WindowRect> lines = loupeGrid(o, ScreenLayout{2, 5, 7});
  ASSERT_EQ(lines.size(), 79u + 59u);
  // The first vertical line: the left edge of the second enlarged pixel.
  EXPECT_EQ(lines.front(), (WindowRect{5 + (319 + 4) * 2, 7 + 223 * 2, 1, 240 * 2}));
  EXPECT_EQ(lines[78], (WindowRect{5 + (319 + 79 * 4) * 2, 7 + 223 * 2, 1, 240 * 2}));
  EXPECT_EQ(lines.back(), (WindowRect{5 + 319 * 2, 7 + (223 + 59 * 4) * 2, 320 * 2, 1}));
  o.loupe = false;
  EXPECT_TRUE(loupeGrid(o, ScreenLayout{3, 0, 0}).empty());
}

TEST(Loupe, ARedrawOfPartOfTheWindowKeepsTheGridWhole) {
  // Scale 2: the loupe redrawn from a change under it, then the window
  // compared with one drawn whole.
  auto screen = std::make_unique<Screen>();
  Presentation presentation;
  presentation.pixels = screen->pixels();
  presentation.palette = screen->palette();
  const OverlayColours colours = overlayColours(screen->palette(), PixelFormat::kArgb8888);
  Overlay o;
  o.loupe = true;
  o.loupeX = 600;
  o.loupeY = 450;
  const PixelSize size{1280, 960};
  std::vector<std::uint32_t> fast(1280 * 960, 0), plain(1280 * 960, 0);
  const WindowPixels fastWindow{fast.data(), 1280, size, size};
  const WindowPixels plainWindow{plain.data(), 1280, size, size};
  const ScreenLayout layout{2, 0, 0};
  drawDamage({presentation, colours, o}, layout, {}, true, fastWindow);
  screen->pset(600, 450, 12);
  ScreenDamage changed = screen->takeDamage();
  drawDamage({presentation, colours, o}, layout, withOverlayMoves(changed, o, o), false,
             fastWindow);
  drawWhole({presentation, colours, o}, layout, plainWindow);
  EXPECT_EQ(fast, plain);
  // A grid pixel, and the centre of an enlarged pixel beside it.
  const std::vector<WindowRect> lines = loupeGrid(o, layout);
  EXPECT_EQ(fast[static_cast<std::size_t>(lines[0].y + 3) * 1280 + lines[0].x], colours.grid);
  EXPECT_NE(fast[static_cast<std::size_t>(lines[0].y + 3) * 1280 + lines[0].x + 3], colours.grid);
}

}  // namespace
}  // namespace kolvex
