// Flood fill: a span fill with an explicit stack. Filled pixels carry a
// mark bit until the fill ends, so it also works when the fill colour
// differs from the border colour, and the rows are scanned eight pixels at a
// time.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "machine/errors.h"
#include "machine/plain_screen.h"
#include "machine/screen.h"
#include "machine/screen_pixels.h"

namespace kolvex {

using namespace screen_pixels;

namespace {

// Flood fill works on eight pixels at a time. A pixel is closed when it has
// the border colour or is already filled; filled pixels carry the mark bit
// (colours only use the low four bits) until the fill ends.
constexpr std::uint8_t kFillMark = 0x80;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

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

  bool open(int x) const {
    checkRowRun(x, 1);
    return row[x] != border && row[x] < kFillMark;
  }
  std::uint64_t eight(int x) const {
    checkRowRun(x, 8);
    return load8(row + x);
  }

  // The first x in [from, last] that is closed (wantClosed) or open, else last + 1.
  int first(int from, int last, bool wantClosed) const {
    int x = from;
    for (; x + 8 <= last + 1; x += 8) {
      std::uint64_t hits = closedBytes(eight(x), borderWord);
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
      const std::uint64_t hits = closedBytes(eight(x - 8), borderWord);
      if (hits) return x - 8 + (63 - std::countl_zero(hits)) / 8 + 1;
    }
    while (x > 0 && open(x - 1)) --x;
    return x;
  }

  // Fills the open pixels of left..right with the mark (in each byte of
  // `markWord`), eight at a time; the closed ones are kept.
  void fillOpen(int left, int right, std::uint64_t markWord) const {
    int x = left;
    for (; x + 8 <= right + 1; x += 8) {
      const std::uint64_t w = eight(x);
      const std::uint64_t keep = (closedBytes(w, borderWord) >> 7) * 0xFF;
      const std::uint64_t filled = (w & keep) | (markWord & ~keep);
      std::memcpy(row + x, &filled, 8);
    }
    if (x > right) return;
    // The last one to seven pixels: in the word from x, or at the row's end
    // in its last word, the pixels outside x..right kept.
    const int at = std::min(x, kW - 8);
    const int count = right - x + 1;
    const std::uint64_t fillBytes = ((std::uint64_t{1} << (8 * count)) - 1) << (8 * (x - at));
    const std::uint64_t w = eight(at);
    const std::uint64_t keep = ((closedBytes(w, borderWord) >> 7) * 0xFF) | ~fillBytes;
    const std::uint64_t filled = (w & keep) | (markWord & ~keep);
    std::memcpy(row + at, &filled, 8);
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
  checkRowRun(left, length);
  if (length < 8 && left + 8 <= kW) {
    // A short span: one word, the pixels past it kept.
    const std::uint64_t keep = ~std::uint64_t{0} << (8 * length);
    const std::uint64_t w = (load8(row + left) & keep) | (markWord & ~keep);
    std::memcpy(row + left, &w, 8);
  } else {
    std::memset(row + left, mark, static_cast<std::size_t>(length));
  }
}

// The stack of spans, kept from one fill to the next. A fill of a large
// region of short runs (a lattice of posts) holds thousands of spans at once;
// growing a new stack for each fill (copying it at each doubling, and the
// kernel handing out fresh pages for it) took longer than the filling. The
// stack never holds more spans than the screen has runs.
std::vector<FillSpan>& fillStack() {
  thread_local std::vector<FillSpan> stack;
  return stack;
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
  // stack, found from the span left..right of row y. The runs are all found
  // before any is filled: a fill's word store reaches past its run, and the
  // read for the next run, partly overlapping a store still in flight,
  // would wait for it.
  [[gnu::always_inline]] inline void findRuns(int ny, int from, int to, int y, int left,
                                              int right) {
    const FillRow other = row(ny);
    int i = other.first(from, to, false);
    if (i > to) return;
    // Only the first run may reach left of `from`: a later one starts just
    // after a closed pixel.
    const int firstLeft = i == from ? other.leftEnd(i) : i;
    int runLeft = firstLeft, runRight;
    bool several = false;
    for (;;) {
      runRight = other.first(i, kW - 1, true) - 1;
      stack.push_back({ny, runLeft, runRight, ny - y, left, right});
      if (runRight + 1 > to) break;
      i = other.first(runRight + 1, to, false);
      if (i > to) break;
      runLeft = i;
      several = true;
    }
    // Between the first run's left end and the last one's right end the
    // open pixels are those of the runs.
    if (several)
      other.fillOpen(firstLeft, runRight, markWord);
    else
      fillRun(other.row, firstLeft, runRight, mark, markWord);
    top = std::min(top, ny);
    bottom = std::max(bottom, ny);
  }
};

}  // namespace

void Screen::floodFill(double x, double y, double fill, double border) {
#if KOLVEX_PLAIN_ROUTINES
  if (const plain::FillRows rows = plain::floodFill(pixels_.data(), x, y, fill, border);
      rows.reached)
    touch(0, rows.top, kW - 1, rows.bottom);
  return;
#endif
  const int sx = roundToInt(x), sy = roundToInt(y);
  if (!onScreen(sx, sy)) return;
  const std::uint8_t f = colourOf(fill);
  const std::uint8_t b = colourOf(border);
  if (pixels_[indexOf(sx, sy)] == b) return;
  std::uint8_t* px = pixels_.data();
  std::vector<FillSpan>& stack = fillStack();
  stack.clear();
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
      bool closedAhead = false;
      if (length <= 6 && left >= 1 && left + 7 <= kW) {
        const std::uint64_t ends = 0x80 | std::uint64_t{0x80} << (8 * (length + 1));
        const std::uint64_t looked = length == 6 ? kHighBits : kHighBits >> (8 * (6 - length));
        const std::uint64_t keep = ~(std::uint64_t{0xFFFFFFFFFFFF} >> (8 * (6 - length))) << 8;
        const std::uint64_t fillBytes = (work.markWord & ~keep) & ~std::uint64_t{0xFF};
        for (; ny >= 0 && ny < kH; ny += ahead) {
          std::uint8_t* at = px + indexOf(left - 1, ny);
          const std::uint64_t w = load8(at);
          const std::uint64_t closed = closedBytes(w, work.borderWord) & looked;
          if (closed != ends) {
            // Ahead all closed (a row already filled, as for most runs
            // between posts): nothing more to look at.
            closedAhead = (closed | ends) == looked;
            break;
          }
          const std::uint64_t filled = (w & (keep | 0xFF)) | fillBytes;
          std::memcpy(at, &filled, 8);
          work.top = std::min(work.top, ny);
          work.bottom = std::max(work.bottom, ny);
        }
      }
      if (!closedAhead && ny >= 0 && ny < kH)
        work.findRuns(ny, left, right, ny - ahead, left, right);
    }
  } catch (const std::bad_alloc&) {
    for (std::size_t i = indexOf(0, work.top); i < indexOf(0, work.bottom + 1); ++i) px[i] &= 15;
    raiseError(kOutOfMemory, "PAINT");
  }
  for (std::size_t i = indexOf(0, work.top); i < indexOf(0, work.bottom + 1); ++i) px[i] &= 15;
  touch(0, work.top, kW - 1, work.bottom);
}

}  // namespace kolvex
