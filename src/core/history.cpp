/*
 * Keeps undo steps that hold only the difference between two pictures, plus both palettes.
 * record() encodes a step; undo() and redo() decode it through apply(), picking the old or the new
 * colour from the same codes. `done_` splits `steps_`: those before it can be undone, those from
 * it on redone. A step writes only the pixels it changed, so the picture passed in must match the
 * step's other side.
 */
#include "core/history.h"

#include <utility>

namespace kolvex {

namespace {

constexpr std::size_t kPixels = std::size_t{kScreenWidth} * kScreenHeight;

// Pixels undo leaves alone, one flag each.
const std::vector<bool>& leftAlone() {
  static const std::vector<bool> mask = [] {
    std::vector<bool> m(kPixels);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        m[std::size_t(y) * kScreenWidth + x] = leftByUndo(x, y);
    return m;
  }();
  return mask;
}

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
void putCount(std::vector<std::uint8_t>& out, std::size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

std::size_t takeCount(const std::uint8_t*& p) {
  std::size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    value |= std::size_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) return value;
  }
}

bool inCanvas(std::size_t i) {
  return kCanvas.contains(static_cast<int>(i % kScreenWidth), static_cast<int>(i / kScreenWidth));
}

// The codes of a step: a token is a count n; n odd: a run of n >> 1 equal
// codes, given by the next byte; n even: the next n >> 1 codes as they are.
// `changed`: whether a pixel of the canvas changed.
std::vector<std::uint8_t> encode(const ScreenImage& before, const ScreenImage& after,
                                 bool& changed) {
  changed = false;
  const std::vector<bool>& alone = leftAlone();
  // Old colour in the high nibble, new in the low: 3 to 12 gives 0x3C. The two differ in any
  // changed pixel, so 0 is free to mean one to skip.
  const auto code = [&](std::size_t i) -> std::uint8_t {
    const std::uint8_t b = before.pixels[i] & 15, a = after.pixels[i] & 15;
    return (b == a || alone[i]) ? 0 : static_cast<std::uint8_t>(b << 4 | a);
  };
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> literal;
  const auto flushLiteral = [&] {
    if (literal.empty()) return;
    putCount(out, literal.size() << 1);
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  std::size_t i = 0;
  while (i < kPixels) {
    const std::uint8_t c = code(i);
    std::size_t j = i + 1;
    while (j < kPixels && code(j) == c) ++j;
    for (std::size_t k = i; c != 0 && !changed && k < j; ++k) changed = inCanvas(k);
    // A run of two costs two bytes either way, so it stays with the literals; five of 0x3C become
    // 0x0B 0x3C. A 0 is a run at any length, so apply() need not test literals for it.
    if (j - i >= 3 || c == 0) {
      flushLiteral();
      putCount(out, (j - i) << 1 | 1);
      out.push_back(c);
    } else {
      literal.insert(literal.end(), j - i, c);
    }
    i = j;
  }
  flushLiteral();
  return out;
}

// Applies the codes: the nibble `shift` selects (4: before, 0: after).
void apply(const std::vector<std::uint8_t>& codes, int shift, ScreenImage& picture) {
  const std::uint8_t* p = codes.data();
  const std::uint8_t* end = p + codes.size();
  std::size_t i = 0;
  while (p < end) {
    const std::size_t token = takeCount(p);
    const std::size_t n = token >> 1;
    if (token & 1) {
      const std::uint8_t c = *p++;
      if (c != 0)
        for (std::size_t k = 0; k < n; ++k) picture.pixels[i + k] = (c >> shift) & 15;
    } else {
      for (std::size_t k = 0; k < n; ++k) picture.pixels[i + k] = (p[k] >> shift) & 15;
      p += n;
    }
    i += n;
  }
}

}  // namespace

bool leftByUndo(int x, int y) {
  return kUndoMenuBar.contains(x, y) || kUndoSwatch.contains(x, y);
}

History::History(HistoryLimits limits) : limits_(limits) {}

bool History::record(const ScreenImage& before, const ScreenImage& after) {
  bool changed = false;
  std::vector<std::uint8_t> codes = encode(before, after, changed);
  if (!changed && before.palette == after.palette) return false;
  // A new step drops the undone ones; a record that changed nothing has returned above and leaves
  // them.
  while (steps_.size() > done_) {
    bytes_ -= stepBytes(steps_.back());
    steps_.pop_back();
  }
  codes.shrink_to_fit();
  steps_.push_back(Step{nextId_++, std::move(codes), before.palette, after.palette});
  bytes_ += stepBytes(steps_.back());
  done_ = steps_.size();
  // The newest step stays even when it alone is over the byte limit.
  while (steps_.size() > 1 && (steps_.size() > limits_.steps || bytes_ > limits_.bytes))
    dropOldest();
  return true;
}

void History::dropOldest() {
  // The picture after the dropped step is now the oldest that undo can reach.
  baseId_ = steps_.front().id;
  bytes_ -= stepBytes(steps_.front());
  steps_.pop_front();
  --done_;
}

bool History::undo(ScreenImage& picture) {
  if (!canUndo()) return false;
  // With three steps done, undo takes steps_[2] and leaves `done_` at 2, where redo finds it
  // again.
  const Step& step = steps_[--done_];
  apply(step.codes, 4, picture);
  picture.palette = step.before;
  return true;
}

bool History::redo(ScreenImage& picture) {
  if (!canRedo()) return false;
  const Step& step = steps_[done_++];
  apply(step.codes, 0, picture);
  picture.palette = step.after;
  return true;
}

}  // namespace kolvex
