#include "hosts/desktop/sdl_keys.h"

#include <algorithm>
#include <string_view>

#include "text/cp437.h"

namespace kolvex::desktop {

namespace {

std::string extended(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

// Scan codes of the extended keys, as the PC keyboard gives them.
int extendedScanCode(SDL_Scancode code, bool numLock) {
  switch (code) {
    case SDL_SCANCODE_UP:
      return 72;
    case SDL_SCANCODE_DOWN:
      return 80;
    case SDL_SCANCODE_LEFT:
      return 75;
    case SDL_SCANCODE_RIGHT:
      return 77;
    case SDL_SCANCODE_HOME:
      return 71;
    case SDL_SCANCODE_END:
      return 79;
    case SDL_SCANCODE_INSERT:
      return 82;
    case SDL_SCANCODE_DELETE:
      return 83;
    case SDL_SCANCODE_PAGEUP:
      return 73;
    case SDL_SCANCODE_PAGEDOWN:
      return 81;
    case SDL_SCANCODE_F11:
      return 133;
    case SDL_SCANCODE_F12:
      return 134;
    default:
      break;
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return 59 + (code - SDL_SCANCODE_F1);
  if (numLock) return 0;  // the keypad types digits (as text)
  switch (code) {
    case SDL_SCANCODE_KP_8:
      return 72;
    case SDL_SCANCODE_KP_2:
      return 80;
    case SDL_SCANCODE_KP_4:
      return 75;
    case SDL_SCANCODE_KP_6:
      return 77;
    case SDL_SCANCODE_KP_7:
      return 71;
    case SDL_SCANCODE_KP_1:
      return 79;
    case SDL_SCANCODE_KP_0:
      return 82;
    case SDL_SCANCODE_KP_PERIOD:
      return 83;
    case SDL_SCANCODE_KP_9:
      return 73;
    case SDL_SCANCODE_KP_3:
      return 81;
    default:
      return 0;
  }
}

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string keyPressCode(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
      return "\x1b";
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return "\r";
    case SDL_SCANCODE_BACKSPACE:
      return "\b";
    case SDL_SCANCODE_TAB:
      return "\t";
    default:
      break;
  }
  int scan = extendedScanCode(key.scancode, (key.mod & KMOD_NUM) != 0);
  return scan != 0 ? extended(scan) : std::string();
}

std::string textKeys(const char* utf8) {
  std::string keys;
  std::string_view text(utf8);
  while (!text.empty()) {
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
