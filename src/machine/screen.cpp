// The screen facility: pixels, palette, drawing, image blocks and text.
//
// Choices made here (the callers only rely on what screen.h promises):
// - Lines are Bresenham lines walked from the first point to the second along
//   the longer axis. At step i the other coordinate moves by i * d / D
//   rounded to the nearest integer, an exact half staying on the lower side
//   (towards the first point). A line is computed only for the steps whose
//   major coordinate is on screen, so huge coordinates cost nothing.
// - Circles use the midpoint algorithm over one octant, mirrored into all
//   eight: the ring is 8-connected and closed, so a 4-connected flood fill
//   started inside stays inside.
// - Flood fill is in screen_fill.cpp, image blocks in screen_blocks.cpp.
// - Text past the last row scrolls the whole text area up one row of cells
//   (16 pixels) and clears the new bottom row, as the classic text output
//   did. A character printed in column 80 leaves the cursor at column 81:
//   the row is full and the next character goes to column 1 of the next row,
//   so a full row followed by a line end moves down only once.
#include "machine/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "machine/errors.h"
#include "machine/numbers.h"
#include "machine/plain_screen.h"
#include "machine/screen_pixels.h"

namespace kolvex {

using namespace screen_pixels;

namespace {

static const std::uint8_t kFont[256][16] = {
#include "font_cp437.inc"
};

constexpr int kColumns = 80;

constexpr std::array<Rgb6, 16> kStandardPalette = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// Minor-axis offset at step i of a line whose axes move by `major` and
// `minor` (both >= 0, major >= 1): i * minor / major, rounded, halves down.
long long minorOffset(long long i, long long major, long long minor) {
  __int128 num = static_cast<__int128>(2) * i * minor + major - 1;
  return static_cast<long long>(num / (static_cast<__int128>(2) * major));
}

}  // namespace

std::size_t imageBlockBytes(int width, int height) {
  return 4 + static_cast<std::size_t>(height) * 4 * static_cast<std::size_t>((width + 7) / 8);
}

Screen::Screen() {
  palette_ = kStandardPalette;
}

// --- Modes ------------------------------------------------------------------

void Screen::setMode(int mode) {
  if (mode != 12 && mode != 0) raiseError(kIllegalFunctionCall, "SCREEN");
  mode_ = mode;
  palette_ = kStandardPalette;
  textColour_ = mode == 12 ? 15 : 7;
  clear();
}

void Screen::clear() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  row_ = 1;
  column_ = 1;
  touch();
}

// --- Drawing ------------------------------------------------------------------

void Screen::pset(double x, double y, double colour) {
  int px = roundToInt(x), py = roundToInt(y);
  if (!onScreen(px, py)) return;
  std::uint8_t& p = pixels_[indexOf(px, py)];
  const std::uint8_t c = colourOf(colour);
  if (p == c) return;  // the same pixel again is no new frame
  p = c;
  touch(px, py, px, py);
}

void Screen::line(double x1, double y1, double x2, double y2, double colour) {
#if KOLVEX_PLAIN_ROUTINES
  if (plain::line(pixels_.data(), x1, y1, x2, y2, colour))
    touch(roundToInt(x1), roundToInt(y1), roundToInt(x2), roundToInt(y2));
  return;
#endif
  const long long ax = roundToInt(x1), ay = roundToInt(y1);
  const long long bx = roundToInt(x2), by = roundToInt(y2);
  const std::uint8_t c = colourOf(colour);
  const long long dx = bx >= ax ? bx - ax : ax - bx;
  const long long dy = by >= ay ? by - ay : ay - by;
  const long long sx = bx >= ax ? 1 : -1;
  const long long sy = by >= ay ? 1 : -1;
  if (dx == 0 && dy == 0) {
    pset(static_cast<double>(ax), static_cast<double>(ay), c);
    return;
  }
  const bool xMajor = dx >= dy;
  const long long major = xMajor ? dx : dy;
  const long long minor = xMajor ? dy : dx;
  const long long start = xMajor ? ax : ay;  // major coordinate of the first point
  const long long step = xMajor ? sx : sy;
  const long long limit = (xMajor ? kW : kH) - 1;
  // Steps i in [0, major] whose major coordinate start + step * i is on screen.
  long long lo, hi;
  if (step > 0) {
    lo = std::max(0LL, -start);
    hi = std::min(major, limit - start);
  } else {
    lo = std::max(0LL, start - limit);
    hi = std::min(major, start);
  }
  bool drawn = false;
  if (minor == 0) {
    // A line along a row or a column: the steps drawn are exactly [lo, hi].
    const long long other = xMajor ? ay : ax;
    if (lo > hi || other < 0 || other > (xMajor ? kH : kW) - 1) return;
    const long long first = std::min(start + step * lo, start + step * hi);
    const long long count = hi - lo + 1;
    if (xMajor) {
      checkRowRun(static_cast<int>(first), static_cast<int>(count));
      std::uint8_t* row = &pixels_[indexOf(static_cast<int>(first), static_cast<int>(other))];
      drawn = std::any_of(row, row + count, [c](std::uint8_t p) { return p != c; });
      std::fill(row, row + count, c);
    } else {
      checkPixel(static_cast<int>(other), static_cast<int>(first + count - 1));
      std::uint8_t* p = &pixels_[indexOf(static_cast<int>(other), static_cast<int>(first))];
      for (long long k = 0; k < count; ++k, p += kW) {
        drawn |= *p != c;
        *p = c;
      }
    }
    if (drawn) touch(ax, ay, bx, by);  // only a changed pixel makes a new frame
    return;
  }
  // The minor offset is carried from step to step: one division for the
  // first step drawn, then the remainder of i * 2 * minor + major - 1 over
  // 2 * major grows by 2 * minor a step (at most one carry, minor <= major).
  const long long twiceMajor = 2 * major, twiceMinor = 2 * minor;
  long long m = lo <= hi ? minorOffset(lo, major, minor) : 0;
  long long rest = lo <= hi ? static_cast<long long>(static_cast<__int128>(2) * lo * minor + major -
                                                     1 - static_cast<__int128>(twiceMajor) * m)
                            : 0;
  std::uint8_t* const base = pixels_.data();  // kept in a register across the writes
  for (long long i = lo; i <= hi; ++i) {
    const long long x = xMajor ? ax + sx * i : ax + sx * m;
    const long long y = xMajor ? ay + sy * m : ay + sy * i;
    if (onScreen(x, y)) {
      std::uint8_t& p = base[indexOf(static_cast<int>(x), static_cast<int>(y))];
      drawn |= p != c;
      p = c;
    }
    // On to step i + 1 (after the last step the offset is not used).
    rest += twiceMinor;
    if (rest >= twiceMajor) {
      rest -= twiceMajor;
      ++m;
    }
  }
  if (drawn) touch(ax, ay, bx, by);  // only a changed pixel makes a new frame
}

void Screen::box(double x1, double y1, double x2, double y2, double colour) {
  const double rx1 = roundToInt(x1), ry1 = roundToInt(y1);
  const double rx2 = roundToInt(x2), ry2 = roundToInt(y2);
  line(rx1, ry1, rx2, ry1, colour);
  line(rx2, ry1, rx2, ry2, colour);
  line(rx2, ry2, rx1, ry2, colour);
  line(rx1, ry2, rx1, ry1, colour);
}

void Screen::fillBox(double x1, double y1, double x2, double y2, double colour) {
#if KOLVEX_PLAIN_ROUTINES
  if (plain::fillBox(pixels_.data(), x1, y1, x2, y2, colour))
    touch(roundToInt(x1), roundToInt(y1), roundToInt(x2), roundToInt(y2));
  return;
#endif
  long long ax = roundToInt(x1), ay = roundToInt(y1);
  long long bx = roundToInt(x2), by = roundToInt(y2);
  if (ax > bx) std::swap(ax, bx);
  if (ay > by) std::swap(ay, by);
  ax = std::max(ax, 0LL);
  ay = std::max(ay, 0LL);
  bx = std::min(bx, static_cast<long long>(kW - 1));
  by = std::min(by, static_cast<long long>(kH - 1));
  if (ax > bx || ay > by) return;
  const std::uint8_t c = colourOf(colour);
  bool drawn = false;
  for (long long y = ay; y <= by; ++y) {
    std::uint8_t* row = &pixels_[indexOf(0, static_cast<int>(y))];
    drawn = drawn || std::any_of(row + ax, row + bx + 1, [c](std::uint8_t p) { return p != c; });
    std::fill(row + ax, row + bx + 1, c);
  }
  if (drawn) touch(ax, ay, bx, by);  // only a changed pixel makes a new frame
}

void Screen::circle(double cx, double cy, double radius, double colour) {
  if (radius < 0) raiseError(kIllegalFunctionCall, "CIRCLE");
#if KOLVEX_PLAIN_ROUTINES
  if (plain::circle(pixels_.data(), cx, cy, radius, colour)) {
    const long long px = roundToInt(cx), py = roundToInt(cy), pr = roundToInt(radius);
    touch(px - pr, py - pr, px + pr, py + pr);
  }
  return;
#endif
  const long long x0 = roundToInt(cx), y0 = roundToInt(cy);
  const long long r = roundToInt(radius);
  const std::uint8_t c = colourOf(colour);
  // Nothing to draw when the ring lies wholly off screen: the centre is more
  // than r + 1 from the screen, or every screen pixel is nearer than r - 1.
  const long long nx = std::clamp(x0, 0LL, static_cast<long long>(kW - 1));
  const long long ny = std::clamp(y0, 0LL, static_cast<long long>(kH - 1));
  const long double nearDx = static_cast<long double>(x0 - nx);
  const long double nearDy = static_cast<long double>(y0 - ny);
  const long double reach = static_cast<long double>(r) + 1;
  if (nearDx * nearDx + nearDy * nearDy > reach * reach) return;
  const long double farDx = static_cast<long double>(std::max(x0, (kW - 1) - x0));
  const long double farDy = static_cast<long double>(std::max(y0, (kH - 1) - y0));
  const long double inner = static_cast<long double>(r) - 1;
  if (inner > 0 && farDx * farDx + farDy * farDy < inner * inner) return;

  bool drawn = false;
  std::uint8_t* const base = pixels_.data();  // kept in a register across the writes
  auto plot = [&](long long x, long long y) {
    if (!onScreen(x, y)) return;
    std::uint8_t& p = base[indexOf(static_cast<int>(x), static_cast<int>(y))];
    drawn |= p != c;
    p = c;
  };
  long long x = 0, y = r, d = 1 - r;
  while (x <= y) {
    plot(x0 + x, y0 + y);
    plot(x0 - x, y0 + y);
    plot(x0 + x, y0 - y);
    plot(x0 - x, y0 - y);
    plot(x0 + y, y0 + x);
    plot(x0 - y, y0 + x);
    plot(x0 + y, y0 - x);
    plot(x0 - y, y0 - x);
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
  if (drawn) touch(x0 - r, y0 - r, x0 + r, y0 + r);
}

// --- Palette --------------------------------------------------------------------

void Screen::setDac(int index, int red, int green, int blue) {
  palette_[index & 15] =
      Rgb6{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
           static_cast<std::uint8_t>(blue & 63)};
  touch();
}

// --- Text -------------------------------------------------------------------------

void Screen::setTextColour(double colour) {
  const int c = roundToInt(colour);
  if (c < 0 || c > 15) raiseError(kIllegalFunctionCall, "COLOR");
  textColour_ = c;
}

void Screen::locate(double row, double column) {
  const int r = roundToInt(row), c = roundToInt(column);
  const int lastRow = textRows();
  if (r < 1 || r > lastRow || c < 1 || c > kColumns) raiseError(kIllegalFunctionCall, "LOCATE");
  row_ = r;
  column_ = c;
}

void Screen::putGlyph(int row, int column, unsigned char ch) {
  const std::uint8_t* g = kFont[ch];
  const int x0 = 8 * (column - 1), y0 = 16 * (row - 1);
  const std::uint8_t ink = static_cast<std::uint8_t>(textColour_);
  for (int r = 0; r < 16; ++r) {
    std::uint8_t* dst = &pixels_[indexOf(x0, y0 + r)];
    for (int b = 0; b < 8; ++b) dst[b] = (g[r] & (0x80 >> b)) ? ink : 0;
  }
  damage_.addCorners(x0, y0, x0 + 7, y0 + 15);
}

// The text area (30 rows in mode 12, the top 25 in mode 0) moves up one row of
// cells; the new bottom row is colour 0.
void Screen::scrollUp() {
  const int lastRow = textRows();
#if KOLVEX_PLAIN_ROUTINES
  plain::scrollUp(pixels_.data(), lastRow);
  touch();
  return;
#endif
  const std::size_t rowPixels = static_cast<std::size_t>(16) * kW;
  std::uint8_t* base = pixels_.data();
  std::memmove(base, base + rowPixels, rowPixels * static_cast<std::size_t>(lastRow - 1));
  std::memset(base + rowPixels * static_cast<std::size_t>(lastRow - 1), 0, rowPixels);
  touch();
}

void Screen::print(std::string_view text, bool lineEnd) {
  const int lastRow = textRows();
  auto nextRow = [&] {
    column_ = 1;
    if (row_ >= lastRow) {
      row_ = lastRow;
      scrollUp();
    } else {
      ++row_;
    }
  };
  for (char ch : text) {
    if (column_ > kColumns) nextRow();
    putGlyph(row_, column_, static_cast<unsigned char>(ch));
    ++column_;
  }
  if (!text.empty()) ++generation_;  // each cell is in the damage already
  if (lineEnd) nextRow();
}

void Screen::printNumber(long value, bool lineEnd) {
  std::string text = value < 0 ? "-" : " ";
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  print(text, lineEnd);
}

void Screen::newLineIfNeeded() {
  if (column_ != 1) print("", true);
}

// --- Reading and snapshots -------------------------------------------------------

std::uint8_t Screen::pixel(int x, int y) const {
  if (!onScreen(x, y)) return 0;
  return pixels_[indexOf(x, y)];
}

Screen::Snapshot Screen::snapshot() const {
  Snapshot snap;
  std::copy(pixels_.begin(), pixels_.end(), snap.pixels.begin());
  snap.palette = palette_;
  snap.mode = mode_;
  snap.textColour = textColour_;
  snap.row = row_;
  snap.column = column_;
  return snap;
}

void Screen::restore(const Snapshot& snap) {
  std::copy(snap.pixels.begin(), snap.pixels.end(), pixels_.begin());
  palette_ = snap.palette;
  mode_ = snap.mode;
  textColour_ = snap.textColour;
  row_ = snap.row;
  column_ = snap.column;
  touch();
}

ScreenDamage Screen::takeDamage() {
  ScreenDamage taken = damage_;
  damage_.clear();
  return taken;
}

std::span<const std::uint8_t, 16> glyph(unsigned char ch) {
  return std::span<const std::uint8_t, 16>(kFont[ch], 16);
}

}  // namespace kolvex
