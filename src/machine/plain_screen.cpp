/*
 * Draws, fills, copies and scrolls on a bare array of colour numbers, and keeps a map of marked
 * pixels to hold a ScreenDamage against. Shapes round their coordinates first and then work in
 * integers wider than int, so differences and sums of extreme coordinates do not overflow. Lines,
 * boxes and circles set pixels through one clipping helper that reports changes, while the flood
 * fill reports the rows it reached. The block routines do not clip: their rectangle must already
 * lie on the screen.
 */
#include "machine/plain_screen.h"

#include <algorithm>
#include <new>

#include "machine/errors.h"
#include "machine/numbers.h"
#include "machine/screen_pixels.h"

namespace kolvex::plain {

using namespace screen_pixels;

namespace {

// Sets one pixel if it is on the screen; whether it changed.
bool plot(std::uint8_t* pixels, long long x, long long y, std::uint8_t c) {
  // The test comes before the casts to int, as a far-off coordinate may not fit one.
  if (!onScreen(x, y)) return false;
  std::uint8_t& p = pixels[indexOf(static_cast<int>(x), static_cast<int>(y))];
  const bool changed = p != c;
  p = c;
  return changed;
}

}  // namespace

bool line(std::uint8_t* pixels, double x1, double y1, double x2, double y2, double colour) {
  const long long ax = roundToInt(x1), ay = roundToInt(y1);
  const long long bx = roundToInt(x2), by = roundToInt(y2);
  const std::uint8_t c = colourOf(colour);
  const long long dx = std::abs(bx - ax), dy = std::abs(by - ay);
  const bool xMajor = dx >= dy;
  const long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // A single point has no longer axis, and the division below would be by zero.
  if (major == 0) return plot(pixels, ax, ay, c);
  const long long from = xMajor ? ax : ay, to = xMajor ? bx : by;  // the major coordinate
  const long long otherFrom = xMajor ? ay : ax, otherTo = xMajor ? by : bx;
  const long long otherStep = otherTo >= otherFrom ? 1 : -1;
  // Only the values of the major coordinate that lie on the screen can give
  // a pixel on it; each is worked out on its own.
  bool changed = false;
  // The loop runs over screen columns or rows rather than over steps, so a line with huge
  // coordinates takes at most 640 turns.
  for (long long v = 0; v < (xMajor ? kW : kH); ++v) {
    if (v < std::min(from, to) || v > std::max(from, to)) continue;
    // The step is counted from the first point whichever way the line runs, since halves round
    // towards that point. It is 128 bits wide because 2 * i * minor can pass 64 bits when the ends
    // lie at opposite limits of int.
    const __int128 i = v >= from ? v - from : from - v;
    // i * minor / major rounded, halves down: floor((2 i minor + major - 1) / (2 major)).
    const __int128 moved = (2 * i * minor + major - 1) / (2 * static_cast<__int128>(major));
    // For (0,0) to (4,2), steps 0 to 4 move y by 0, 0, 1, 1, 2: step 1 is an exact half, (4 + 3) /
    // 8 = 0, and stays low.
    const long long other = otherFrom + otherStep * static_cast<long long>(moved);
    changed |= xMajor ? plot(pixels, v, other, c) : plot(pixels, other, v, c);
  }
  return changed;
}

bool box(std::uint8_t* pixels, double x1, double y1, double x2, double y2, double colour) {
  const long long ax = std::min(roundToInt(x1), roundToInt(x2));
  const long long bx = std::max(roundToInt(x1), roundToInt(x2));
  const long long ay = std::min(roundToInt(y1), roundToInt(y2));
  const long long by = std::max(roundToInt(y1), roundToInt(y2));
  const std::uint8_t c = colourOf(colour);
  bool changed = false;
  // The loops are clipped but the edge test uses the unclipped corners, so a box from x = -5 to 10
  // gets no false left edge in column 0.
  for (long long y = std::max(ay, 0LL); y <= std::min(by, kH - 1LL); ++y)
    for (long long x = std::max(ax, 0LL); x <= std::min(bx, kW - 1LL); ++x)
      if (x == ax || x == bx || y == ay || y == by) changed |= plot(pixels, x, y, c);
  return changed;
}

bool fillBox(std::uint8_t* pixels, double x1, double y1, double x2, double y2, double colour) {
  const long long ax = std::min(roundToInt(x1), roundToInt(x2));
  const long long bx = std::max(roundToInt(x1), roundToInt(x2));
  const long long ay = std::min(roundToInt(y1), roundToInt(y2));
  const long long by = std::max(roundToInt(y1), roundToInt(y2));
  const std::uint8_t c = colourOf(colour);
  bool changed = false;
  // A rectangle wholly off the screen leaves one of these ranges empty, so nothing is drawn and
  // false is returned.
  for (long long y = std::max(ay, 0LL); y <= std::min(by, kH - 1LL); ++y)
    for (long long x = std::max(ax, 0LL); x <= std::min(bx, kW - 1LL); ++x)
      changed |= plot(pixels, x, y, c);
  return changed;
}

bool circle(std::uint8_t* pixels, double cx, double cy, double radius, double colour) {
  const long long x0 = roundToInt(cx), y0 = roundToInt(cy);
  const __int128 r = roundToInt(radius);
  const std::uint8_t c = colourOf(colour);
  bool changed = false;
  long long x = 0, y = static_cast<long long>(r);
  while (x <= y) {
    // On the axes and the diagonal some mirrored points coincide. Plotting one again finds the
    // colour already there and leaves the result as it was.
    for (auto [px, py] : {std::pair{x, y}, {y, x}})
      for (long long sx : {1, -1})
        for (long long sy : {1, -1}) changed |= plot(pixels, x0 + sx * px, y0 + sy * py, c);
    // The midpoint (x + 1, y - 1/2), four times: inside keeps y.
    const __int128 twiceX = 2 * (static_cast<__int128>(x) + 1),
                   twiceY = 2 * static_cast<__int128>(y) - 1;
    // Scaling by four keeps the half in whole numbers. With r = 2, x = 0 gives 4 + 9 - 16 = -3 and
    // y stays 2; x = 1 gives 16 + 9 - 16 = 9 and y drops to 1, which ends the loop. With r = 0
    // only the centre is plotted.
    if (twiceX * twiceX + twiceY * twiceY - 4 * r * r >= 0) --y;
    ++x;
  }
  return changed;
}

FillRows floodFill(std::uint8_t* pixels, double x, double y, double fill, double border) {
  const int sx = roundToInt(x), sy = roundToInt(y);
  if (!onScreen(sx, sy)) return {};
  const std::uint8_t f = colourOf(fill), b = colourOf(border);
  // A start on the border colour reaches nothing, so the rows come back with reached false.
  if (pixels[indexOf(sx, sy)] == b) return {};
  FillRows rows{true, sy, sy};
  try {
    // Every pixel goes on the queue once, when first seen; the queue is
    // read from the front.
    std::vector<bool> seen(static_cast<std::size_t>(kW) * kH);
    std::vector<std::pair<int, int>> queue{{sx, sy}};
    // Marking on entry to the queue, not on painting, keeps a pixel with several filled neighbours
    // from being queued more than once.
    seen[indexOf(sx, sy)] = true;
    for (std::size_t next = 0; next < queue.size(); ++next) {
      // The pair is copied out because push_back below may move the queue's storage.
      const auto [px, py] = queue[next];
      pixels[indexOf(px, py)] = f;
      rows.top = std::min(rows.top, py);
      rows.bottom = std::max(rows.bottom, py);
      const std::pair<int, int> neighbours[] = {
          {px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
      for (auto [nx, ny] : neighbours) {
        // Without the seen test the search would return to pixels it has painted, which need not
        // have the border colour, and would never end.
        if (!onScreen(nx, ny) || seen[indexOf(nx, ny)] || pixels[indexOf(nx, ny)] == b) continue;
        seen[indexOf(nx, ny)] = true;
        queue.push_back({nx, ny});
      }
    }
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfMemory, "PAINT");
  }
  return rows;
}

// Writes a four-byte header, width then height with the low byte first, followed by four bit
// planes for each row, each padded to whole bytes. At width 10 a plane row takes 2 bytes, so plane
// 2 of the pixel at x = 9 in row 1 is bit 0x40 of byte 4 + 6 * 2 + 1 = 17.
void copyOut(const std::uint8_t* pixels, int left, int top, int width, int height,
             std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(width & 0xFF);
  out[1] = static_cast<std::uint8_t>(width >> 8);
  out[2] = static_cast<std::uint8_t>(height & 0xFF);
  out[3] = static_cast<std::uint8_t>(height >> 8);
  const int rowBytes = (width + 7) / 8;
  // The bits are only ever or-ed in, so the block must start at zero; this also clears the padding
  // bits at the end of each plane row.
  std::fill(out + 4, out + imageBlockBytes(width, height), std::uint8_t{0});
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x)
      for (int plane = 0; plane < 4; ++plane)
        if (pixels[indexOf(left + x, top + r)] >> plane & 1)
          out[4 + (4 * r + plane) * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// Reads the layout copyOut writes: the size comes from the block's own header, and each pixel's
// colour is gathered from its four planes before the action combines it with the screen.
void put(std::uint8_t* pixels, int left, int top, const std::uint8_t* data, PutAction action) {
  const int width = data[0] | (data[1] << 8);
  const int height = data[2] | (data[3] << 8);
  const int rowBytes = (width + 7) / 8;
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) {
      int c = 0;
      for (int plane = 0; plane < 4; ++plane)
        if (data[4 + (4 * r + plane) * rowBytes + x / 8] & (0x80 >> (x % 8))) c |= 1 << plane;
      std::uint8_t& p = pixels[indexOf(left + x, top + r)];
      switch (action) {
        case PutAction::Or:
          p = static_cast<std::uint8_t>(p | c);
          break;
        case PutAction::And:
          p = static_cast<std::uint8_t>(p & c);
          break;
        case PutAction::Preset:
          // Flips all four bits of the colour: 5 goes on as 10.
          p = static_cast<std::uint8_t>(15 - c);
          break;
        case PutAction::Pset:
          p = static_cast<std::uint8_t>(c);
          break;
        case PutAction::Xor:
          // Putting the same block twice at the same place restores what was there.
          p = static_cast<std::uint8_t>(p ^ c);
          break;
      }
    }
}

void scrollUp(std::uint8_t* pixels, int lastRow) {
  const int rows = 16 * lastRow;
  // Going from the top down matters, as each row is read from 16 below before it is overwritten
  // itself. With lastRow 25, rows 384 to 399 are cleared and those from 400 on are left alone.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < kW; ++x)
      pixels[indexOf(x, y)] = y + 16 < rows ? pixels[indexOf(x, y + 16)] : 0;
}

void ChangedPixels::addCorners(long long x0, long long y0, long long x1, long long y1) {
  for (long long y = std::max(std::min(y0, y1), 0LL); y <= std::min(std::max(y0, y1), kH - 1LL);
       ++y)
    for (long long x = std::max(std::min(x0, x1), 0LL); x <= std::min(std::max(x0, x1), kW - 1LL);
         ++x)
      marked_[indexOf(static_cast<int>(x), static_cast<int>(y))] = true;
}

// Adds to the marks already made and removes none; both arrays must hold a whole screen.
void ChangedPixels::addDifferences(const std::uint8_t* before, const std::uint8_t* after) {
  for (std::size_t i = 0; i < marked_.size(); ++i)
    if (before[i] != after[i]) marked_[i] = true;
}

long ChangedPixels::firstUncovered(const ScreenDamage& damage) const {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!has(x, y)) continue;
      bool covered = false;
      // The rectangles leave out x1 and y1, while addCorners includes its corners: marks from
      // (0,0) to (7,15) need a rectangle ending at 8 and 16. Several rectangles may share the
      // covering.
      for (const PixelRect& r : damage.rects())
        covered = covered || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
      if (!covered) return static_cast<long>(y) * kW + x;
    }
  return -1;
}

}  // namespace kolvex::plain
