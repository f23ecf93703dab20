/*
 * Moves the pointer and works its left button from the keyboard. Ordinary and pointer keys share
 * the queue keys_, so they act in the order they were queued. takeForRead() and doPointerKeys()
 * pass pointer keys to apply(), which changes the PointerQueue, whereas takeForWait() carries out
 * releases alone. holding_ marks a left button held by a key, and jump() remembers its last target
 * so that repeated jumps step through the offered buttons.
 */
#include "hosts/common/key_pointer.h"

#include <algorithm>

namespace kolvex {

namespace {

bool isPointerKey(PointerKey key) {
  return key != PointerKey::None;
}

int clampInto(int v, int low, int high) {
  return std::clamp(v, low, std::max(low, high));
}

}  // namespace

void KeyPointer::offerButtons(const std::vector<ButtonArea>& buttons) {
  // Offering the same list again keeps the place in it; a new list makes lastButton_ meaningless,
  // so the remembered position goes off the screen.
  if (buttons == buttons_) return;
  buttons_ = buttons;
  jumped_ = false;
  lastX_ = lastY_ = -1;
}

void KeyPointer::flush() {
  // Releases survive, or a button pressed by key would stay down.
  std::erase_if(keys_, [](const Typed& t) { return t.key != PointerKey::Release; });
}

std::string KeyPointer::takeForRead(PointerQueue& pointer, const PointerRange& range, bool& moved) {
  if (keys_.empty()) return {};
  Typed head = std::move(keys_.front());
  keys_.pop_front();
  // One entry is taken per call, and a pointer key returns the same empty string as an empty
  // queue. moved is only ever set to true, so the caller must clear it.
  if (!isPointerKey(head.key)) return head.code;
  apply(head, pointer, range, moved);
  return {};
}

void KeyPointer::doPointerKeys(PointerQueue& pointer, const PointerRange& range, bool& moved) {
  // Stops at the first ordinary key and leaves it queued.
  while (!keys_.empty() && isPointerKey(keys_.front().key)) {
    const Typed head = std::move(keys_.front());
    keys_.pop_front();
    apply(head, pointer, range, moved);
  }
}

std::string KeyPointer::takeForWait(PointerQueue& pointer) {
  while (!keys_.empty()) {
    Typed head = std::move(keys_.front());
    keys_.pop_front();
    if (head.key == PointerKey::Release) {
      release(pointer);
      continue;
    }
    // Any key but a release ends the wait, pointer keys included, and those are not applied.
    return head.code;
  }
  return {};
}

void KeyPointer::release(PointerQueue& pointer) {
  if (!holding_) return;
  holding_ = false;
  // Clears bit 0 alone: buttons 3 becomes 2.
  pointer.changeButtons(pointer.x(), pointer.y(), pointer.buttons() & ~1);
}

void KeyPointer::apply(const Typed& typed, PointerQueue& pointer, const PointerRange& range,
                       bool& moved) {
  // Moves start where the driver shows the pointer, and stay in its range.
  const int x = clampInto(pointer.x(), range.minX, range.maxX);
  const int y = clampInto(pointer.y(), range.minY, range.maxY);
  const int step = typed.fast ? kFastStep : 1;
  int toX = x, toY = y;
  switch (typed.key) {
    case PointerKey::Left:
      toX = x - step;
      break;
    case PointerKey::Right:
      toX = x + step;
      break;
    case PointerKey::Up:
      toY = y - step;
      break;
    case PointerKey::Down:
      toY = y + step;
      break;
    case PointerKey::Next:
    case PointerKey::Previous:
      if (!jump(typed.key == PointerKey::Next, x, y, toX, toY)) return;
      break;
    case PointerKey::Press:
      // A left button held already (the mouse's) stays the mouse's.
      if (!holding_ && (pointer.buttons() & 1) == 0) {
        holding_ = true;
        pointer.changeButtons(pointer.x(), pointer.y(), pointer.buttons() | 1);
      }
      return;
    case PointerKey::Release:
      release(pointer);
      return;
    case PointerKey::Repeat:
    case PointerKey::None:
      return;
  }
  toX = clampInto(toX, range.minX, range.maxX);
  toY = clampInto(toY, range.minY, range.maxY);
  pointer.moveTo(toX, toY);
  moved = true;
}

bool KeyPointer::jump(bool forward, int x, int y, int& toX, int& toY) {
  const std::size_t n = buttons_.size();
  if (n == 0) return false;
  std::size_t from = n;  // none: Tab goes to the first, Shift+Tab to the last
  // If the pointer still stands where the last jump left it, that button is the start even where
  // areas overlap; a search would find the first match.
  if (x == lastX_ && y == lastY_ && lastButton_ < n) {
    from = lastButton_;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const ButtonArea& b = buttons_[i];
      if (x > b.x1 && x < b.x2 && y > b.y1 && y < b.y2) {
        from = i;
        break;
      }
    }
  }
  // Adding n - 1 steps back without going below zero in unsigned arithmetic: with n = 4, back from
  // 0 gives 3 % 4 = 3, and forward from 3 gives 4 % 4 = 0.
  const std::size_t to =
      from == n ? (forward ? 0 : n - 1) : (forward ? from + 1 : from + n - 1) % n;
  buttonMiddle(buttons_[to], toX, toY);
  jumped_ = true;
  lastButton_ = to;
  lastX_ = toX;
  lastY_ = toY;
  return true;
}

}  // namespace kolvex
