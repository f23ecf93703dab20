// Where the window hosts put the screen in a window, and how large they
// make the window: from the size the window really has, which is not
// always the size that was asked for.
#include "hosts/common/screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/overlay.h"

namespace kolvex {
namespace {

TEST(ScreenLayout, FromTheSizeReallyGivenNotTheSizeAsked) {
  struct Case {
    std::string what;
    PixelSize asked, given;  // the window's buffer (as asked) and the window on the display
    ScreenLayout layout;
  };
  const std::vector<Case> cases = {
      {"scale 1", {640, 480}, {640, 480}, {1, 0, 0}},
      {"scale 2", {1280, 960}, {1280, 960}, {2, 0, 0}},
      {"full screen asked, size unchanged", {1400, 1000}, {1280, 960}, {2, 0, 0}},
      {"full screen asked at scale 1, size unchanged", {1400, 1000}, {640, 480}, {1, 0, 0}},
      {"full screen given", {1400, 1000}, {1400, 1000}, {2, 60, 20}},
      {"a wide display", {1920, 1080}, {1920, 1080}, {2, 320, 60}},
      {"scale 3 exactly", {1920, 1440}, {1920, 1440}, {3, 0, 0}},
      {"a window just too small for 2", {1279, 960}, {1279, 960}, {1, 319, 240}},
      {"smaller than the screen: its top-left", {600, 400}, {600, 400}, {1, 0, 0}},
      {"back from full screen, SDL still thinking it full", {1400, 1000}, {1280, 960}, {2, 0, 0}},
      {"a window larger than its buffer", {1280, 960}, {1400, 1000}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(layoutFor(c.asked, c.given), c.layout);
  }
}

TEST(ScreenLayout, ScaleLoweredToWhatFitsAndTheSmallestWindow) {
  EXPECT_EQ(fittingScale(9, {1400, 1000}), 2);
  EXPECT_EQ(fittingScale(0, {1400, 1000}), 2);
  EXPECT_EQ(fittingScale(1, {1400, 1000}), 1);
  EXPECT_EQ(fittingScale(3, {1920, 1440}), 3);
  EXPECT_EQ(fittingScale(3, {1920, 1439}), 2);
  EXPECT_EQ(fittingScale(2, {500, 300}), 1);
  EXPECT_EQ(fittingScale(0, {500, 300}), 1);
  EXPECT_EQ(minimumWindow({1400, 1000}), (PixelSize{640, 480}));
  EXPECT_EQ(minimumWindow({800, 400}), (PixelSize{640, 400}));
  EXPECT_EQ(minimumWindow({0, 0}), (PixelSize{640, 480}));
}

TEST(ScreenLayout, WindowPointsMapToScreenPixels) {
  // Scale 2 at (60, 20): each screen pixel a 2 x 2 block; the bars outside.
  EXPECT_EQ(screenCoordinate(60, 60, 2), 0);
  EXPECT_EQ(screenCoordinate(61, 60, 2), 0);
  EXPECT_EQ(screenCoordinate(62, 60, 2), 1);
  EXPECT_EQ(screenCoordinate(59, 60, 2), -1);
  EXPECT_EQ(screenCoordinate(0, 60, 2), -30);
  EXPECT_EQ(screenCoordinate(1339, 60, 2), 639);
  EXPECT_EQ(screenCoordinate(1340, 60, 2), 640);
  EXPECT_EQ(screenCoordinate(5, 0, 1), 5);
}

TEST(ScreenOverlay, CursorAndArrowOverThePixelsNeverInThem) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 1);  // blue
  pixels[18 * kScreenWidth + 103] = 15;                               // a white pixel in the cursor
  Rgb6 palette[16] = {};
  palette[1] = {0, 0, 42};
  palette[15] = {63, 63, 63};
  Presentation presentation;
  presentation.pixels = pixels.data();
  presentation.palette = palette;
  const OverlayColours colours = overlayColours(palette, PixelFormat::kArgb8888);
  Overlay overlay;
  overlay.cursor = true;
  overlay.cursorX = 100;
  overlay.cursorY = 4;  // the cursor: rows 18 and 19, columns 100 to 107
  std::uint32_t row[kScreenWidth];

  composeRow(presentation, colours, overlay, 17, 0, kScreenWidth, row);
  EXPECT_EQ(row[100], 0xFF0000AAu);  // above the cursor: the screen's blue
  composeRow(presentation, colours, overlay, 18, 96, 112, row);
  EXPECT_EQ(row[99 - 96], 0xFF0000AAu);
  EXPECT_EQ(row[100 - 96], 0xFFFFFF55u);  // blue's inverse
  EXPECT_EQ(row[103 - 96], 0xFF000000u);  // white's inverse
  EXPECT_EQ(row[107 - 96], 0xFFFFFF55u);
  EXPECT_EQ(row[108 - 96], 0xFF0000AAu);
  composeRow(presentation, colours, overlay, 20, 0, kScreenWidth, row);
  EXPECT_EQ(row[100], 0xFF0000AAu);

  // The arrow's tip over the cursor: its outline black, its body white,
  // the clear part showing the cursor beneath.
  overlay.arrow = true;
  overlay.arrowX = 102;
  overlay.arrowY = 17;
  composeRow(presentation, colours, overlay, 19, 96, 112, row);
  EXPECT_EQ(row[102 - 96], 0xFF000000u);  // "X.X": outline
  EXPECT_EQ(row[103 - 96], 0xFFFFFFFFu);  // body
  EXPECT_EQ(row[104 - 96], 0xFF000000u);  // outline
  EXPECT_EQ(row[105 - 96], 0xFFFFFF55u);  // clear: the cursor
  EXPECT_EQ(pixels[18 * kScreenWidth + 103], 15);
  EXPECT_EQ(pixels[19 * kScreenWidth + 102], 1);
}

}  // namespace
}  // namespace kolvex
