// What a window host draws over the screen, never into it: the pointer
// arrow, the line input's text cursor and the loupe (loupe.h), composed
// with the screen's pixels row by row as the window shows them.
#pragma once

#include <cstdint>

#include "hosts/common/host_support.h"
#include "machine/host.h"

namespace kolvex {

// The text cursor: the bottom two rows of the 8 x 16 cell, each pixel the
// inverse of the screen's colour under it.
constexpr int kCursorTop = 14, kCursorRows = 2, kCursorWidth = 8;

// What stands over the screen, in screen pixels: the arrow with its tip at
// (arrowX, arrowY), the cursor in the cell whose top-left is (cursorX,
// cursorY), the loupe for a pointer at (loupeX, loupeY). The loupe stands
// over the cursor, the arrow over both.
struct Overlay {
  bool arrow = false;
  int arrowX = 0, arrowY = 0;
  bool cursor = false;
  int cursorX = 0, cursorY = 0;
  bool loupe = false;
  int loupeX = 0, loupeY = 0;
  friend bool operator==(const Overlay&, const Overlay&) = default;
};

PixelRect arrowRect(const Overlay& overlay);
PixelRect cursorRect(const Overlay& overlay);
PixelRect loupeRect(const Overlay& overlay);

// What a window showing the screen under `shown` must redraw to show it
// under `wanted`: the screen's own changes, where the arrow, the cursor and
// the loupe were and are when the overlay moved, and the whole loupe when
// a change reaches the pixels it enlarges or its box (so that it is always
// redrawn whole: a host drawing a grid over it draws it over all of it).
ScreenDamage withOverlayMoves(const ScreenDamage& changed, const Overlay& shown,
                              const Overlay& wanted);

// The 16 colours as 32-bit pixels of the window, their inverses (for the
// text cursor), the arrow's black and white, and the loupe's grid.
struct OverlayColours {
  std::uint32_t screen[16], inverse[16], black, white, grid;
};

// The colours of `palette` in `format`.
OverlayColours overlayColours(const Rgb6* palette, PixelFormat format);

// Writes screen pixels [x0, x1) of row y of `presentation` as the window shows
// them: through the colours, with the cursor and then the arrow over them.
// out[0] is pixel x0.
void composeRow(const Presentation& presentation, const OverlayColours& colours,
                const Overlay& overlay, int y, int x0, int x1, std::uint32_t* out);

}  // namespace kolvex
