// The screen's fixed rectangles and edges: where the canvas, its frames, the
// file dialogue, the top bar and the colour swatch lie. Corners are
// inclusive, as the screen's box and copy calls take them.
#pragma once

#include <array>

namespace kolvex {

// A rectangle of the screen, corners inclusive.
struct ScreenRect {
  int x1, y1, x2, y2;

  constexpr int width() const { return x2 - x1 + 1; }
  constexpr int height() const { return y2 - y1 + 1; }
  constexpr bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The canvas: what New and Load clear, what Load fills, what a picture file
// holds.
inline constexpr ScreenRect kCanvas{56, 33, 634, 429};
// The canvas's yellow outline, drawn at start-up; it reaches one pixel past
// the canvas on the right.
inline constexpr ScreenRect kCanvasOutline{56, 33, 635, 429};
// A point inside the outline where Background starts its fill.
inline constexpr int kBackgroundSeedX = kCanvas.x1 + 1, kBackgroundSeedY = kCanvas.y1 + 1;

// The file dialogue box over the top half of the canvas (frames 1 and 2).
inline constexpr ScreenRect kFileDialogue{56, 33, 634, 231};

// A frame: a quarter of the canvas, as Save as writes it.
struct FrameRect {
  const char* name;
  int x1, y1, x2, y2;
};
inline constexpr std::array<FrameRect, 4> kFrames = {{{"FRAME1", 56, 33, 345, 231},
                                                      {"FRAME2", 346, 33, 634, 231},
                                                      {"FRAME3", 56, 232, 345, 429},
                                                      {"FRAME4", 346, 232, 634, 429}}};

// The menu bar's outline; option cells and menu slots lie on y 7 to 32.
inline constexpr ScreenRect kMenuBarOutline{5, 7, 635, 32};
// The inside of the menu bar, grey when empty: the top bar image holds it.
inline constexpr ScreenRect kTopBar{6, 8, 634, 31};
// The strip right of the FILE and EDIT titles, where menus, option boxes
// and prompts go.
inline constexpr ScreenRect kMenuStrip{101, 8, 634, 31};

// The swatch under the tool cells that shows the current colour.
inline constexpr ScreenRect kColourSwatch{6, 341, 54, 359};

// A pointer left of the canvas's left edge (x below 56) is over the tool
// panel: a tool routine called from there opens its option box instead of
// drawing.
constexpr bool leftOfCanvas(float x) {
  return x < kCanvas.x1;
}
// The Text tool's edge lies one pixel further left: a press at x 55 types.
constexpr bool leftOfTextEdge(float x) {
  return x < kCanvas.x1 - 1;
}
// A pointer above y 32 is in the menu bar (Paint's and Spray's option cells).
constexpr bool inMenuBar(float y) {
  return y < kMenuBarOutline.y2;
}

// Where Line pulls its end point back to: the canvas's outline, from the
// menu bar's lower edge down.
inline constexpr ScreenRect kLineClamp{56, 32, 635, 429};

}  // namespace kolvex
