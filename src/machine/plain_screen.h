// The plain twins of the screen's fast drawing routines: the obvious
// versions, one pixel at a time, straight from the rule each routine keeps
// (see screen.h and the top of screen.cpp). They work on the 640 x 480
// colour numbers of a screen (`pixels`, row after row) and take the same
// numbers as Screen's methods. They are what the property tests and the
// fuzz targets compare the fast routines with, and with the build option
// KOLVEX_PLAIN_ROUTINES the Screen runs on them.
//
// Each returns what Screen needs for its damage: whether a pixel changed,
// or the rows a fill reached. Errors (a negative radius, a block off the
// screen) are Screen's to raise before calling.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace kolvex::plain {

// A pixel of the line is (x, y) where, stepping i = 0 .. D along the longer
// axis from the first point, the other coordinate has moved by i * d / D
// rounded to the nearest integer, an exact half staying towards the first
// point. Whether any pixel changed.
bool line(std::uint8_t* pixels, double x1, double y1, double x2, double y2, double colour);
// The outline of the rectangle, corners included, clipped.
bool box(std::uint8_t* pixels, double x1, double y1, double x2, double y2, double colour);
bool fillBox(std::uint8_t* pixels, double x1, double y1, double x2, double y2, double colour);
// The midpoint circle: in the octant 0 <= x <= y, y starts at r and goes down
// by one after the step from x whenever the midpoint (x + 1, y - 1/2) is
// not inside the circle; mirrored into all eight octants. radius >= 0.
bool circle(std::uint8_t* pixels, double cx, double cy, double radius, double colour);

// The rows a fill reached, when it reached any.
struct FillRows {
  bool reached = false;
  int top = 0, bottom = 0;
};
// A breadth-first search over the 4-connected pixels not of the border
// colour from (x, y), each pixel looked at on its own.
FillRows floodFill(std::uint8_t* pixels, double x, double y, double fill, double border);

// The image block of the rectangle (on the screen) into `out`, bit by bit.
void copyOut(const std::uint8_t* pixels, int left, int top, int width, int height,
             std::uint8_t* out);
// The block at `data` (header and size checked) put at (left, top), pixel by pixel.
void put(std::uint8_t* pixels, int left, int top, const std::uint8_t* data, PutAction action);

// Rows of cells 2 .. lastRow moved up one row of cells, pixel by pixel; the
// last row cleared.
void scrollUp(std::uint8_t* pixels, int lastRow);

// The twin of ScreenDamage: every pixel added, one by one.
class ChangedPixels {
 public:
  ChangedPixels() : marked_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {}
  // Corners included, in any order, clipped.
  void addCorners(long long x0, long long y0, long long x1, long long y1);
  // Every pixel differing between the two screens.
  void addDifferences(const std::uint8_t* before, const std::uint8_t* after);
  bool has(int x, int y) const {
    return marked_[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  }
  // The first pixel added that `damage` does not cover, as y * 640 + x; -1 if none.
  long firstUncovered(const ScreenDamage& damage) const;

 private:
  std::vector<bool> marked_;
};

}  // namespace kolvex::plain
