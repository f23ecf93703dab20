/*
 * Holds the state the window hosts share with the program. Each present() compares the new view
 * with the previous one, and takeChanged() hands on and clears the result. Button events enter
 * through changeButtons() and leave one per read(), while convertScreen() looks palette indexes up
 * into 32-bit pixels.
 */
#include "hosts/common/host_support.h"

#include <algorithm>

namespace kolvex {

PresentedView viewOf(const Presentation& presentation, int x, int y) {
  PresentedView view;
  view.generation = presentation.generation;
  view.pointerShown = presentation.pointerShown;
  if (view.pointerShown) {
    const PointerRange& range = presentation.pointerRange;
    // std::clamp is undefined when its upper bound is below the lower, so the bound is raised
    // first: minX 10 with maxX 5 gives 10.
    view.pointerX = std::clamp(x, range.minX, std::max(range.minX, range.maxX));
    view.pointerY = std::clamp(y, range.minY, std::max(range.minY, range.maxY));
  }
  return view;
}

void LatestPresentation::present(const Presentation& presentation, int x, int y) {
  presentation_ = presentation;
  drawable_ = presentation.pixels != nullptr && presentation.palette != nullptr;
  PresentedView view = viewOf(presentation_, x, y);
  // The flag is only set here, so a change survives later identical presents until takeChanged().
  // A hidden pointer stays at 0, 0 in the view, so moving it counts as no change.
  if (!(view == lastPresented_)) {
    changed_ = true;
    lastPresented_ = view;
  }
}

bool LatestPresentation::takeChanged() {
  bool changed = changed_;
  changed_ = false;
  return changed;
}

void PointerQueue::moveTo(int x, int y) {
  x_ = std::clamp(x, 0, kScreenWidth - 1);
  y_ = std::clamp(y, 0, kScreenHeight - 1);
}

bool PointerQueue::changeButtons(int x, int y, int buttons) {
  moveTo(x, y);
  if (buttons == buttons_) return false;
  buttons_ = buttons;
  // A full queue drops the newest change, but buttons_ already holds it for read() to return
  // later.
  if (!waitingForKey_ && changes_.size() < kMaxChanges) changes_.push_back({x_, y_, buttons_});
  return true;
}

PointerSample PointerQueue::read() {
  if (changes_.empty()) return {x_, y_, buttons_};
  PointerSample change = changes_.front();
  changes_.pop_front();
  return change;
}

PointerQueue::KeyWait::KeyWait(PointerQueue& queue) : queue_(queue) {
  queue_.changes_.clear();
  queue_.waitingForKey_ = true;
}

PointerQueue::KeyWait::~KeyWait() {
  queue_.waitingForKey_ = false;
}

void convertScreen(const Presentation& presentation, PixelFormat format, std::uint32_t* out,
                   std::size_t rowPixels, PixelRect only) {
  std::uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb6& c = presentation.palette[i];
    // Six bits per level go in, and the & 15 below keeps each index inside this table.
    colours[i] = packPixel(format, dacTo8(c.r & 63), dacTo8(c.g & 63), dacTo8(c.b & 63), 255);
  }
  // x1 and y1 are exclusive; an empty rectangle writes nothing.
  const int x0 = std::max(only.x0, 0), x1 = std::min(only.x1, kScreenWidth);
  const int y0 = std::max(only.y0, 0), y1 = std::min(only.y1, kScreenHeight);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* from = presentation.pixels + y * kScreenWidth;
    std::uint32_t* to = out + y * rowPixels;
    for (int x = x0; x < x1; ++x) to[x] = colours[from[x] & 15];
  }
}

}  // namespace kolvex
