// How the desktop window's keyboard turns into keyboard-buffer codes: one
// code page 437 character per key, or "\0" followed by the scan code for an
// extended key.
#pragma once

#include <SDL.h>

#include <string>

#include "hosts/common/key_pointer.h"

namespace kolvex::desktop {

// The code that a key press with no text of its own puts into the buffer:
// Esc 27, Enter 13 (either Enter), Backspace 8, Tab 9, and the extended keys
// (arrows, Home, End, Insert, Delete, PgUp, PgDn, F1 to F12; the keypad's
// too while Num Lock is off). "" for every other key: printable keys arrive
// as text instead.
std::string keyPressCode(const SDL_Keysym& key);

// What a key press is when the keyboard is the mouse (key_pointer.h): the
// arrows (the keypad's too while Num Lock is off) move, Tab and Shift+Tab
// jump, Space presses; None for every other key and for any key with Ctrl,
// Alt or the logo key held. `fast`: Shift is held.
PointerKey pointerKeyFor(const SDL_Keysym& key, bool& fast);

// The characters of a text event, as code page 437 (one key each);
// characters that code page 437 has no place for are dropped.
std::string textKeys(const char* utf8);

}  // namespace kolvex::desktop
