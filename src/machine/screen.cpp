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
// - Flood fill is a span fill with an explicit stack. Filled pixels carry a
//   mark bit until the fill ends, so it also works when the fill colour
//   differs from the border colour, and the rows are scanned eight pixels at
//   a time.
// - Text past the last row scrolls the whole text area up one row of cells
//   (16 pixels) and clears the new bottom row, as the classic text output
//   did. A character printed in column 80 leaves the cursor at column 81:
//   the row is full and the next character goes to column 1 of the next row,
//   so a full row followed by a line end moves down only once.
#include "machine/screen.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "machine/errors.h"
#include "machine/numbers.h"

namespace kolvex {

static_assert(std::endian::native == std::endian::little,
              "image blocks are stored as little-endian elements");

namespace {

static const std::uint8_t kFont[256][16] = {
#include "font_cp437.inc"
};

constexpr int kW = kScreenWidth;
constexpr int kH = kScreenHeight;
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

std::uint8_t colourOf(double colour) {
  return static_cast<std::uint8_t>(roundToInt(colour) & 15);
}

bool onScreen(long long x, long long y) {
  return x >= 0 && x < kW && y >= 0 && y < kH;
}

std::size_t indexOf(int x, int y) {
  return static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
}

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
  pixels_.fill(0);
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
      std::uint8_t* row = &pixels_[indexOf(static_cast<int>(first), static_cast<int>(other))];
      drawn = std::any_of(row, row + count, [c](std::uint8_t p) { return p != c; });
      std::fill(row, row + count, c);
    } else {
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
  for (long long i = lo; i <= hi; ++i) {
    if (i > lo) {
      rest += twiceMinor;
      if (rest >= twiceMajor) {
        rest -= twiceMajor;
        ++m;
      }
    }
    const long long x = xMajor ? ax + sx * i : ax + sx * m;
    const long long y = xMajor ? ay + sy * m : ay + sy * i;
    if (!onScreen(x, y)) continue;
    std::uint8_t& p = pixels_[indexOf(static_cast<int>(x), static_cast<int>(y))];
    drawn |= p != c;
    p = c;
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
  auto plot = [&](long long x, long long y) {
    if (!onScreen(x, y)) return;
    std::uint8_t& p = pixels_[indexOf(static_cast<int>(x), static_cast<int>(y))];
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

namespace {

// Flood fill works on eight pixels at a time. A pixel is closed when it has
// the border colour or is already filled; filled pixels carry the mark bit
// (colours only use the low four bits) until the fill ends.
constexpr std::uint8_t kFillMark = 0x80;
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The high bit of each byte of `w` that is closed (the border colour
// repeated in each byte of `borderWord`).
std::uint64_t closedBytes(std::uint64_t w, std::uint64_t borderWord) {
  const std::uint64_t x = w ^ borderWord;
  const std::uint64_t nonZero = (((x & kLowBits) + kLowBits) | x) & kHighBits;
  return (w | ~nonZero) & kHighBits;
}

struct FillRow {
  std::uint8_t* row;
  std::uint8_t border;
  std::uint64_t borderWord;

  bool open(int x) const { return row[x] != border && row[x] < kFillMark; }

  // The first x in [from, last] that is closed (wantClosed) or open, else last + 1.
  int first(int from, int last, bool wantClosed) const {
    int x = from;
    for (; x + 8 <= last + 1; x += 8) {
      std::uint64_t hits = closedBytes(load8(row + x), borderWord);
      if (!wantClosed) hits = ~hits & kHighBits;
      if (hits) return x + std::countr_zero(hits) / 8;
    }
    while (x <= last && open(x) == wantClosed) ++x;
    return x;
  }

  // The leftmost x such that x..from are all open (from is open).
  int leftEnd(int from) const {
    int x = from;
    for (; x >= 8; x -= 8) {
      const std::uint64_t hits = closedBytes(load8(row + x - 8), borderWord);
      if (hits) return x - 8 + (63 - std::countl_zero(hits)) / 8 + 1;
    }
    while (x > 0 && open(x - 1)) --x;
    return x;
  }
};

// A span of row y, filled when it was found from the span
// parentLeft..parentRight of the row beside it that `ahead` points away
// from (row y - ahead), so that part of that row need not be looked at
// again. The first span was found from no row: its `ahead` is 0 and both
// rows beside it are to be looked at. Its rows above and below are still to
// be looked at.
struct FillSpan {
  int y, left, right, ahead, parentLeft, parentRight;
};

// The pixels left..right of `row` filled with `mark` (in each byte of
// `markWord`).
[[gnu::always_inline]] inline void fillRun(std::uint8_t* row, int left, int right,
                                           std::uint8_t mark, std::uint64_t markWord) {
  const int length = right - left + 1;
  if (length < 8 && left + 8 <= kW) {
    // A short span: one word, the pixels past it kept.
    const std::uint64_t keep = ~std::uint64_t{0} << (8 * length);
    const std::uint64_t w = (load8(row + left) & keep) | (markWord & ~keep);
    std::memcpy(row + left, &w, 8);
  } else {
    std::memset(row + left, mark, static_cast<std::size_t>(length));
  }
}

// What a fill keeps while it runs.
struct FillWork {
  std::uint8_t* pixels;
  std::uint8_t border, mark;
  std::uint64_t borderWord, markWord;
  std::vector<FillSpan>& stack;
  int top, bottom;  // the rows filled lie within these

  FillRow row(int y) const { return FillRow{pixels + indexOf(0, y), border, borderWord}; }

  // Fills each open run of row ny that meets [from, to] and puts it on the
  // stack, found from the span left..right of row y.
  [[gnu::always_inline]] inline void findRuns(int ny, int from, int to, int y, int left,
                                              int right) {
    const FillRow other = row(ny);
    int i = other.first(from, to, false);
    if (i > to) return;
    // Only the first run may reach left of `from`: a later one starts just
    // after a closed pixel.
    int runLeft = i == from ? other.leftEnd(i) : i;
    for (;;) {
      const int runRight = other.first(i, kW - 1, true) - 1;
      fillRun(other.row, runLeft, runRight, mark, markWord);
      stack.push_back({ny, runLeft, runRight, ny - y, left, right});
      if (runRight + 1 > to) break;
      i = other.first(runRight + 1, to, false);
      if (i > to) break;
      runLeft = i;
    }
    top = std::min(top, ny);
    bottom = std::max(bottom, ny);
  }
};

}  // namespace

void Screen::floodFill(double x, double y, double fill, double border) {
  const int sx = roundToInt(x), sy = roundToInt(y);
  if (!onScreen(sx, sy)) return;
  const std::uint8_t f = colourOf(fill);
  const std::uint8_t b = colourOf(border);
  if (pixels_[indexOf(sx, sy)] == b) return;
  std::uint8_t* px = pixels_.data();
  std::vector<FillSpan> stack;
  const std::uint8_t mark = f | kFillMark;
  FillWork work{px, b, mark, kEachByte * b, kEachByte * mark, stack, sy, sy};
  try {
    stack.reserve(1024);
    {
      const FillRow row = work.row(sy);
      const int left = row.leftEnd(sx);
      const int right = row.first(sx, kW - 1, true) - 1;
      fillRun(row.row, left, right, mark, work.markWord);
      stack.push_back({sy, left, right, 0, 1, 0});
    }
    while (!stack.empty()) {
      const FillSpan span = stack.back();
      stack.pop_back();
      const int y = span.y, left = span.left, right = span.right;
      const int ahead = span.ahead;
      if (ahead == 0) {
        // The first span: both rows beside it.
        if (y > 0) work.findRuns(y - 1, left, right, y, left, right);
        if (y + 1 < kH) work.findRuns(y + 1, left, right, y, left, right);
        continue;
      }
      // Of the row it was found from, only the parts beside the span it was
      // found from: the rest is that span.
      const int behind = y - ahead;
      if (left < span.parentLeft)
        work.findRuns(behind, left, std::min(right, span.parentLeft - 1), y, left, right);
      if (right > span.parentRight)
        work.findRuns(behind, std::max(left, span.parentRight + 1), right, y, left, right);
      // Onwards, away from where it was found. A narrow corridor (the same
      // open run in each row, closed at both ends) is filled row by row
      // here: its rows behind need no look, as they hold the same span.
      int ny = y + ahead;
      const int length = right - left + 1;
      if (length <= 6 && left >= 1 && left + 7 <= kW) {
        const std::uint64_t ends = 0x80 | std::uint64_t{0x80} << (8 * (length + 1));
        const std::uint64_t looked = length == 6 ? kHighBits : kHighBits >> (8 * (6 - length));
        const std::uint64_t keep = ~(std::uint64_t{0xFFFFFFFFFFFF} >> (8 * (6 - length))) << 8;
        const std::uint64_t fillBytes = (work.markWord & ~keep) & ~std::uint64_t{0xFF};
        for (; ny >= 0 && ny < kH; ny += ahead) {
          std::uint8_t* at = px + indexOf(left - 1, ny);
          const std::uint64_t w = load8(at);
          if ((closedBytes(w, work.borderWord) & looked) != ends) break;
          const std::uint64_t filled = (w & (keep | 0xFF)) | fillBytes;
          std::memcpy(at, &filled, 8);
          work.top = std::min(work.top, ny);
          work.bottom = std::max(work.bottom, ny);
        }
      }
      if (ny >= 0 && ny < kH) work.findRuns(ny, left, right, ny - ahead, left, right);
    }
  } catch (const std::bad_alloc&) {
    for (std::size_t i = indexOf(0, work.top); i < indexOf(0, work.bottom + 1); ++i) px[i] &= 15;
    raiseError(kOutOfMemory, "PAINT");
  }
  for (std::size_t i = indexOf(0, work.top); i < indexOf(0, work.bottom + 1); ++i) px[i] &= 15;
  touch(0, work.top, kW - 1, work.bottom);
}

// --- Image blocks -------------------------------------------------------------

namespace {

// Eight pixels (the leftmost in the lowest byte of `pixels`) as the plane
// byte for bit `plane` of their colours: the leftmost pixel in bit 7. The
// multiplication gathers bit 0 of byte i into bit 63 - i without carries.
std::uint8_t planeByte(std::uint64_t pixels, int plane) {
  const std::uint64_t bits = (pixels >> plane) & kEachByte;
  return static_cast<std::uint8_t>((bits * 0x8040201008040201ULL) >> 56);
}

// The inverse: a plane byte spread over eight bytes, bit 7 into bit 0 of the
// lowest byte.
constexpr std::array<std::uint64_t, 256> kSpreadPlane = [] {
  std::array<std::uint64_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    for (int i = 0; i < 8; ++i)
      if (v & (0x80 >> i)) table[v] |= std::uint64_t{1} << (8 * i);
  return table;
}();

// The rectangle's image block written into `out` (room already checked).
void encodeBlock(const std::uint8_t* pixels, int left, int top, int width, int height,
                 std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(width & 0xFF);
  out[1] = static_cast<std::uint8_t>(width >> 8);
  out[2] = static_cast<std::uint8_t>(height & 0xFF);
  out[3] = static_cast<std::uint8_t>(height >> 8);
  const int rowBytes = (width + 7) / 8;
  std::uint8_t* p = out + 4;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* src = pixels + indexOf(left, top + r);
    int byte = 0;
#ifdef __SSE2__
    // Sixteen pixels at a time. With each half of eight reversed (leftmost
    // pixel in the top byte) and shifted so that bit k of each colour is the
    // top bit of its byte, the top bits are plane k's two bytes.
    for (; 8 * byte + 16 <= width; byte += 2) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * byte));
      v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
      v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      for (int plane = 0; plane < 4; ++plane) {
        const auto bits =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7 - plane)));
        std::memcpy(p + plane * rowBytes + byte, &bits, 2);
      }
    }
#endif
    for (; byte < rowBytes; ++byte) {
      // Pixels past the width read as 0, so their bits stay 0.
      const int count = std::min(8, width - 8 * byte);
      std::uint64_t eight = 0;
      if (count == 8)
        eight = load8(src + 8 * byte);
      else
        std::memcpy(&eight, src + 8 * byte, static_cast<std::size_t>(count));
      for (int plane = 0; plane < 4; ++plane) p[plane * rowBytes + byte] = planeByte(eight, plane);
    }
    p += 4 * rowBytes;
  }
}

}  // namespace

// Element k of the storage holds the block's next four (or two) bytes,
// little-endian: the host's own order, so the bytes go straight in.
void Screen::copyOutBytes(double x1, double y1, double x2, double y2,
                          std::span<std::byte> storage) {
  const int ax = roundToInt(x1), ay = roundToInt(y1);
  const int bx = roundToInt(x2), by = roundToInt(y2);
  if (!onScreen(ax, ay) || !onScreen(bx, by)) raiseError(kIllegalFunctionCall, "GET");
  const int left = std::min(ax, bx), top = std::min(ay, by);
  const int width = std::abs(bx - ax) + 1, height = std::abs(by - ay) + 1;
  if (storage.size() < imageBlockBytes(width, height)) raiseError(kIllegalFunctionCall, "GET");
  encodeBlock(pixels_.data(), left, top, width, height,
              reinterpret_cast<std::uint8_t*>(storage.data()));
}

void Screen::copyOut(double x1, double y1, double x2, double y2, std::span<std::int32_t> storage) {
  copyOutBytes(x1, y1, x2, y2, std::as_writable_bytes(storage));
}

void Screen::copyOut(double x1, double y1, double x2, double y2, std::span<std::int16_t> storage) {
  copyOutBytes(x1, y1, x2, y2, std::as_writable_bytes(storage));
}

namespace {

// Puts the block held in `data` (size bytes) at (x, y).
bool putBlock(std::uint8_t* pixels, double x, double y, const std::uint8_t* data, std::size_t size,
              PutAction action) {
  if (size < 4) raiseError(kIllegalFunctionCall, "PUT");
  const int width = data[0] | (data[1] << 8);
  const int height = data[2] | (data[3] << 8);
  if (imageBlockBytes(width, height) > size) raiseError(kIllegalFunctionCall, "PUT");
  const long long left = roundToInt(x), top = roundToInt(y);
  if (!onScreen(left, top) || left + width > kW || top + height > kH)
    raiseError(kIllegalFunctionCall, "PUT");
  if (width == 0 || height == 0) return false;
  const int rowBytes = (width + 7) / 8;
  const std::uint8_t* p = data + 4;
  for (int r = 0; r < height; ++r) {
    std::uint8_t* dst = pixels + indexOf(static_cast<int>(left), static_cast<int>(top) + r);
    for (int byte = 0; byte < rowBytes; ++byte) {
      // Eight pixels at a time, the leftmost in the lowest byte.
      const std::uint64_t c = kSpreadPlane[p[byte]] | kSpreadPlane[p[rowBytes + byte]] << 1 |
                              kSpreadPlane[p[2 * rowBytes + byte]] << 2 |
                              kSpreadPlane[p[3 * rowBytes + byte]] << 3;
      const std::size_t count = static_cast<std::size_t>(std::min(8, width - 8 * byte));
      std::uint64_t s = 0;
      if (count == 8)
        s = load8(dst + 8 * byte);
      else
        std::memcpy(&s, dst + 8 * byte, count);
      switch (action) {
        case PutAction::Or:
          s = s | c;
          break;
        case PutAction::And:
          s = s & c;
          break;
        case PutAction::Preset:
          s = ~c & (kEachByte * 15);
          break;
        case PutAction::Pset:
          s = c;
          break;
        case PutAction::Xor:
          s = s ^ c;
          break;
      }
      if (count == 8)
        std::memcpy(dst + 8 * byte, &s, 8);
      else
        std::memcpy(dst + 8 * byte, &s, count);
    }
    p += 4 * rowBytes;
  }
  return true;
}

}  // namespace

void Screen::put(double x, double y, std::span<const std::int32_t> block, PutAction action) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
  if (putBlock(pixels_.data(), x, y, data, block.size_bytes(), action)) touchBlock(x, y, data);
}

void Screen::put(double x, double y, std::span<const std::int16_t> block, PutAction action) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
  if (putBlock(pixels_.data(), x, y, data, block.size_bytes(), action)) touchBlock(x, y, data);
}

// The block just put from `data` at (x, y).
void Screen::touchBlock(double x, double y, const std::uint8_t* data) {
  const long long left = roundToInt(x), top = roundToInt(y);
  touch(left, top, left + (data[0] | (data[1] << 8)) - 1, top + (data[2] | (data[3] << 8)) - 1);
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
  const int lastRow = mode_ == 0 ? 25 : 30;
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
  const int lastRow = mode_ == 0 ? 25 : 30;
  const std::size_t rowPixels = static_cast<std::size_t>(16) * kW;
  std::uint8_t* base = pixels_.data();
  std::memmove(base, base + rowPixels, rowPixels * static_cast<std::size_t>(lastRow - 1));
  std::memset(base + rowPixels * static_cast<std::size_t>(lastRow - 1), 0, rowPixels);
  touch();
}

void Screen::print(std::string_view text, bool lineEnd) {
  const int lastRow = mode_ == 0 ? 25 : 30;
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
  snap.pixels = pixels_;
  snap.palette = palette_;
  snap.mode = mode_;
  snap.textColour = textColour_;
  snap.row = row_;
  snap.column = column_;
  return snap;
}

void Screen::restore(const Snapshot& snap) {
  pixels_ = snap.pixels;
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
