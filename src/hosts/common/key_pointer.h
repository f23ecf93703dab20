// The keyboard as a mouse, for the window hosts: the arrows move the
// pointer one screen pixel (with Shift eight), Space held is the left
// button held, Tab and Shift+Tab take the pointer to the next and the
// previous of the program's buttons (Host::offerButtons), in its order.
//
// Which keys are the pointer's is decided as the program reads, not as they
// are typed: every key waits in the one queue, in the order typed. A read
// outside any key wait takes a pointer key at the head of the queue as the
// pointer's (the main loop would drop it); a key wait (a line input, "Hit
// any key") gets it as the key it is, as it always did, so keys typed
// ahead of a prompt all reach it. Space's release and the keyboard's
// repeats of a held Space are never keys of their own for the pointer: a
// release lets go of the button only when Space pressed it, wherever it is
// taken.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/host_support.h"
#include "machine/host.h"

namespace kolvex {

// What a key does when it is the pointer's.
enum class PointerKey {
  None,      // a key like any other
  Left,      // the arrows: one pixel, `fast` eight
  Right,     //
  Up,        //
  Down,      //
  Next,      // Tab: the next button
  Previous,  // Shift+Tab: the previous one
  Press,     // Space went down: the left button down
  Repeat,    // the keyboard repeats a held Space: nothing new
  Release,   // Space came up: the left button up, if Space put it down
};

class KeyPointer {
 public:
  // Pixels an arrow moves the pointer with Shift held.
  static constexpr int kFastStep = 8;

  // A key for the program (a code as Host::readKey gives it).
  void push(std::string code) { keys_.push_back({std::move(code), PointerKey::None, false}); }
  // One key for each character of `text` (code page 437).
  void pushEach(std::string_view text) {
    for (char c : text) push(std::string(1, c));
  }
  // A key that may be the pointer's; `code` is what a key wait gets for it
  // ("" for a release: no key).
  void pushPointerKey(PointerKey key, std::string code, bool fast = false) {
    keys_.push_back({std::move(code), key, fast});
  }
  bool empty() const { return keys_.empty(); }
  // Drops the keys waiting (Host::flushKeys); a release waiting is no key
  // and stays.
  void flush();

  // The buttons Tab goes through, in order. New ones: the next Tab goes on
  // from the one the pointer is in.
  void offerButtons(const std::vector<ButtonArea>& buttons);

  // A read outside any key wait: the key at the head; a pointer key there
  // is done on `pointer` (within `range`) and gives "". `moved` is set when
  // the pointer moved by a key.
  std::string takeForRead(PointerQueue& pointer, const PointerRange& range, bool& moved);
  // The same for a read of the pointer while a button is held: every
  // pointer key at the head is done; the other keys wait.
  void doPointerKeys(PointerQueue& pointer, const PointerRange& range, bool& moved);
  // A key wait: the next key that is one ("" when none waits); releases on
  // the way are done on `pointer`.
  std::string takeForWait(PointerQueue& pointer);

  // Whether Space holds the left button down now.
  bool holding() const { return holding_; }

  // Where the last jump went: the button's place in the order (-1 before
  // any), how many there are, and the point (a page lets the focus go on
  // past the last button).
  struct Jump {
    int button = -1, count = 0, x = -1, y = -1;
    friend bool operator==(const Jump&, const Jump&) = default;
  };
  Jump lastJump() const {
    return {jumped_ ? static_cast<int>(lastButton_) : -1, static_cast<int>(buttons_.size()), lastX_,
            lastY_};
  }

 private:
  struct Typed {
    std::string code;
    PointerKey key;
    bool fast;
  };
  void apply(const Typed& typed, PointerQueue& pointer, const PointerRange& range, bool& moved);
  void release(PointerQueue& pointer);
  // Where Tab (forward) or Shift+Tab takes a pointer at (x, y); false when
  // there is no button.
  bool jump(bool forward, int x, int y, int& toX, int& toY);

  std::deque<Typed> keys_;
  std::vector<ButtonArea> buttons_;
  bool holding_ = false;
  // The button the last jump went to, and the point it went to: a pointer
  // still there goes on from that button (buttons may overlap).
  bool jumped_ = false;
  std::size_t lastButton_ = 0;
  int lastX_ = -1, lastY_ = -1;
};

// The point inside `area` the pointer jumps to: its middle.
inline void buttonMiddle(const ButtonArea& area, int& x, int& y) {
  x = (area.x1 + area.x2) / 2;
  y = (area.y1 + area.y2) / 2;
}

}  // namespace kolvex
