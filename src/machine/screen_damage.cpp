/*
 * Keeps a small set of changed screen rectangles, which may overlap. Corner pairs become half-open
 * rectangles and go through the single-rectangle add, which clips them, then drops, appends or
 * merges them. Another set takes the same path one rectangle at a time, unless it covers the whole
 * screen.
 */
#include "machine/screen_damage.h"

#include <algorithm>

#include "machine/host.h"

namespace kolvex {

namespace {

long long area(const PixelRect& r) {
  return static_cast<long long>(r.x1 - r.x0) * (r.y1 - r.y0);
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

void ScreenDamage::addCorners(long long x0, long long y0, long long x1, long long y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0LL);
  y0 = std::max(y0, 0LL);
  // The far corner is included, so + 1 makes it an exclusive edge: corners 0 and 7 become 0 to 8,
  // eight pixels.
  x1 = std::min(x1 + 1, static_cast<long long>(kScreenWidth));
  y1 = std::min(y1 + 1, static_cast<long long>(kScreenHeight));
  if (x0 >= x1 || y0 >= y1) return;
  add(PixelRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                static_cast<int>(y1)});
}

void ScreenDamage::add(PixelRect rect) {
  rect.x0 = std::max(rect.x0, 0);
  rect.y0 = std::max(rect.y0, 0);
  rect.x1 = std::min(rect.x1, kScreenWidth);
  rect.y1 = std::min(rect.y1, kScreenHeight);
  if (rect.empty()) return;
  // The rectangle whose union with the new one adds the fewest pixels
  // that neither covers.
  std::size_t best = count_;
  long long bestGrowth = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const PixelRect& r = rects_[i];
    if (r.x0 <= rect.x0 && r.y0 <= rect.y0 && r.x1 >= rect.x1 && r.y1 >= rect.y1) return;
    // Overlap can make this negative. Two 8 x 8 squares side by side give 128 - 64 - 64 = 0, so
    // they merge even while slots are free.
    const long long growth = area(unite(r, rect)) - area(r) - area(rect);
    if (best == count_ || growth < bestGrowth) {
      best = i;
      bestGrowth = growth;
    }
  }
  // Here best equals count_ only when the set is empty.
  if (best == count_ || (bestGrowth > 0 && count_ < kMaxRects)) {
    rects_[count_++] = rect;
    return;
  }
  rects_[best] = unite(rects_[best], rect);
  // The grown rectangle may now hold others.
  for (std::size_t i = 0; i < count_;) {
    const PixelRect& r = rects_[i];
    const PixelRect& g = rects_[best];
    if (i != best && g.x0 <= r.x0 && g.y0 <= r.y0 && g.x1 >= r.x1 && g.y1 >= r.y1) {
      // The last rectangle moves into slot i, so i stays put to test it; if that was the grown
      // one, best must follow.
      rects_[i] = rects_[--count_];
      if (best == count_) best = i;
    } else {
      ++i;
    }
  }
}

void ScreenDamage::addAll() {
  rects_[0] = PixelRect{0, 0, kScreenWidth, kScreenHeight};
  count_ = 1;
}

void ScreenDamage::add(const ScreenDamage& other) {
  if (other.whole()) {
    addAll();
    return;
  }
  for (const PixelRect& r : other.rects()) add(r);
}

bool ScreenDamage::whole() const {
  return count_ == 1 && rects_[0] == PixelRect{0, 0, kScreenWidth, kScreenHeight};
}

}  // namespace kolvex
