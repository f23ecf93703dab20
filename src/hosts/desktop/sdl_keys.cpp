/*
 * Turns SDL key presses and text events into keyboard-buffer codes, and key presses into pointer
 * actions. keyPressCode and pointerKeyFor both ask extendedScanCode, so the keypad follows Num
 * Lock in the same way for each. textKeys works apart from them, cutting a text event into UTF-8
 * characters and converting them one by one. No state is kept between calls.
 */
#include "hosts/desktop/sdl_keys.h"

#include <algorithm>
#include <string_view>

#include "text/cp437.h"
#include "text/keys.h"

namespace kolvex::desktop {

namespace {

// The scan code of an extended key; 0 for any other key.
int extendedScanCode(SDL_Scancode code, bool numLock) {
  switch (code) {
    case SDL_SCANCODE_UP:
      return keys::kUp;
    case SDL_SCANCODE_DOWN:
      return keys::kDown;
    case SDL_SCANCODE_LEFT:
      return keys::kLeft;
    case SDL_SCANCODE_RIGHT:
      return keys::kRight;
    case SDL_SCANCODE_HOME:
      return keys::kHome;
    case SDL_SCANCODE_END:
      return keys::kEnd;
    case SDL_SCANCODE_INSERT:
      return keys::kInsert;
    case SDL_SCANCODE_DELETE:
      return keys::kDelete;
    case SDL_SCANCODE_PAGEUP:
      return keys::kPgUp;
    case SDL_SCANCODE_PAGEDOWN:
      return keys::kPgDn;
    case SDL_SCANCODE_F11:
      return keys::kF11;
    case SDL_SCANCODE_F12:
      return keys::kF12;
    default:
      break;
  }
  // Relies on SDL numbering F1 to F10 in a row and on the codes from kF1 doing the same: F3 gives
  // kF1 + 2. F11 and F12 have constants of their own, returned above.
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
    return keys::kF1 + (code - SDL_SCANCODE_F1);
  if (numLock) return 0;  // the keypad types digits (as text)
  switch (code) {
    case SDL_SCANCODE_KP_8:
      return keys::kUp;
    case SDL_SCANCODE_KP_2:
      return keys::kDown;
    case SDL_SCANCODE_KP_4:
      return keys::kLeft;
    case SDL_SCANCODE_KP_6:
      return keys::kRight;
    case SDL_SCANCODE_KP_7:
      return keys::kHome;
    case SDL_SCANCODE_KP_1:
      return keys::kEnd;
    case SDL_SCANCODE_KP_0:
      return keys::kInsert;
    case SDL_SCANCODE_KP_PERIOD:
      return keys::kDelete;
    case SDL_SCANCODE_KP_9:
      return keys::kPgUp;
    case SDL_SCANCODE_KP_3:
      return keys::kPgDn;
    default:
      return 0;
  }
}

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t sequenceLength(unsigned char lead) {
  // 0xE2 gives 3. Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up cannot start a
  // sequence, so they count as 1 and are passed singly.
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string keyPressCode(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
      return keys::plainKey(keys::kEsc);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return keys::plainKey(keys::kEnter);
    case SDL_SCANCODE_BACKSPACE:
      return keys::plainKey(keys::kBackspace);
    case SDL_SCANCODE_TAB:
      return keys::plainKey(keys::kTab);
    default:
      break;
  }
  // 0 means no extended key, so it becomes an empty string and not an extended code with scan code
  // 0.
  int scan = extendedScanCode(key.scancode, (key.mod & KMOD_NUM) != 0);
  return scan != 0 ? keys::extendedKey(scan) : std::string();
}

PointerKey pointerKeyFor(const SDL_Keysym& key, bool& fast) {
  // Set before the first return, so the caller gets the state of Shift even when the answer is
  // None.
  fast = (key.mod & KMOD_SHIFT) != 0;
  if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return PointerKey::None;
  if (key.scancode == SDL_SCANCODE_SPACE) return PointerKey::Press;
  if (key.scancode == SDL_SCANCODE_TAB) return fast ? PointerKey::Previous : PointerKey::Next;
  // Extended keys other than the arrows, such as Home or F1, end at None here.
  switch (extendedScanCode(key.scancode, (key.mod & KMOD_NUM) != 0)) {
    case keys::kLeft:
      return PointerKey::Left;
    case keys::kRight:
      return PointerKey::Right;
    case keys::kUp:
      return PointerKey::Up;
    case keys::kDown:
      return PointerKey::Down;
    default:
      return PointerKey::None;
  }
}

std::string textKeys(const char* utf8) {
  std::string keys;
  std::string_view text(utf8);
  while (!text.empty()) {
    // A sequence cut short by the end of the text is clamped: a lead of 0xE2 with one byte after
    // it asks for 3 and takes 2, so remove_prefix stays within the view. The length is at least 1,
    // so the loop ends.
    std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[0])), text.size());
    std::string_view character = text.substr(0, length);
    text.remove_prefix(length);
    std::string converted = utf8ToCp437(character);
    // utf8ToCp437 writes '?' for what it cannot place; a typed '?' stays.
    if (converted == "?" && character != "?") continue;
    keys += converted;
  }
  return keys;
}

}  // namespace kolvex::desktop
