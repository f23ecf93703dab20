// The loupe: what a window host may draw over the screen (never into it),
// like the pointer. It shows the 80 x 60 screen pixels around the pointer
// four times enlarged, in the quarter of the screen farthest from the
// pointer, with the pointer's coordinates under them:
//
//   a one-pixel black frame round 322 x 258 pixels; inside it the enlarged
//   pixels (320 x 240), then a black strip of one text row (16 pixels)
//   with "x 123  y 45" in white.
//
// The pointer's pixel sits at the centre of the enlarged ones, outlined by
// a ring one pixel outside its 4 x 4 block in the inverse of the colours
// under the ring, so that the pixel itself stays in plain view. Screen
// pixels beyond the screen's edges show black, as the window's bars do.
#pragma once

#include <cstdint>
#include <string>

#include "machine/host.h"

namespace kolvex::loupe {

constexpr int kSourceWidth = 80, kSourceHeight = 60;  // screen pixels shown
constexpr int kZoom = 4;                              // screen pixels per pixel shown
constexpr int kCaptionRows = 16;                      // one text row
constexpr int kFrame = 1;                             // the frame's width
constexpr int kBoxWidth = kSourceWidth * kZoom + 2 * kFrame;
constexpr int kBoxHeight = kSourceHeight * kZoom + kCaptionRows + 2 * kFrame;
// The pointer's pixel within the source.
constexpr int kCentreX = kSourceWidth / 2, kCentreY = kSourceHeight / 2;

// Where the loupe for a pointer at (x, y) stands: its box on the screen and
// the screen pixels it enlarges (the latter may reach past the screen).
struct Placement {
  PixelRect box, source;
  friend bool operator==(const Placement&, const Placement&) = default;
};
Placement placeFor(int x, int y);

// The window's pixels of one enlarged pixel, from which on a grid is drawn
// between them: each enlarged pixel must be at least this wide on the
// display for a one-pixel line to leave most of it to its colour.
constexpr int kGridFromWindowPixels = 8;
// Whether the grid is drawn at window scale `scale`.
constexpr bool gridAt(int scale) {
  return kZoom * scale >= kGridFromWindowPixels;
}

// The grid's grey (each of red, green and blue), a level no default colour
// has.
constexpr std::uint8_t kGridLevel = 128;

// The caption for a pointer at (x, y): "x 123  y 45".
std::string caption(int x, int y);

// The colours the loupe is drawn with, in a window's pixel format.
struct Colours {
  const std::uint32_t* screen;   // the 16 colours
  const std::uint32_t* inverse;  // their inverses
  std::uint32_t black, white;
};

// Writes screen pixels [x0, x1) of row y as the loupe for a pointer at
// (pointerX, pointerY) shows them, where the loupe's box covers them; out[0]
// is pixel x0 (pixels outside the box are left as they are).
void composeRow(const Presentation& presentation, const Colours& colours, int pointerX,
                int pointerY, int y, int x0, int x1, std::uint32_t* out);

}  // namespace kolvex::loupe
