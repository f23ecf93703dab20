// Where the 640 x 480 screen stands in a window, and how big a window may be:
// plain arithmetic the window hosts share, kept apart so that tests can ask
// it without a display.
#pragma once

namespace kolvex {

struct PixelSize {
  int width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The screen drawn at a whole factor `scale`, its top-left pixel at (x, y)
// of the drawable.
struct ScreenLayout {
  int scale = 1, x = 0, y = 0;
  friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

// The layout in a drawable whose pixel buffer is `buffer` and whose window
// really is `window` on the display (the two differ when a size was asked
// for that the display never gave, e.g. full screen with no window
// manager): the largest whole factor that fits where both are, centred
// there; a drawable smaller than the screen shows its top-left part.
ScreenLayout layoutFor(PixelSize buffer, PixelSize window);

// The window's scale: `requested` (0: as large as fits), lowered to the
// largest whole factor whose window fits `usable` (at least 1).
int fittingScale(int requested, PixelSize usable);

// The smallest window: the screen's size, or the display's where smaller.
PixelSize minimumWindow(PixelSize display);

// A screen point for the drawable point (x, y): outside the screen in the
// bars around it (the pointer queue clamps).
int screenCoordinate(int drawable, int offset, int scale);

}  // namespace kolvex
