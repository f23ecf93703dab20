// The screen into a window's own 32-bit pixels: each screen row composed
// (through the colours, the cursor and the arrow over it) and scaled by a
// whole factor, nearest-neighbour, into the window at its layout. Plain
// C++, so that tests can draw into a buffer as the desktop host draws into
// its window surface.
//
// drawDamage redraws only the rectangles that changed and says which
// window pixels it wrote (what the display must be handed); drawWhole is
// its plain twin, the whole window pixel by pixel. redrawWindow is the one
// the hosts call: the fast one, or the plain one in a build with
// KOLVEX_PLAIN_ROUTINES.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/common/overlay.h"
#include "hosts/common/screen_layout.h"
#include "machine/host.h"

namespace kolvex {

// A window's pixels: `size` of them, row y starting at pixels + y * pitch;
// the display shows the top-left `drawable` part (no larger than `size`).
struct WindowPixels {
  std::uint32_t* pixels = nullptr;
  std::size_t pitch = 0;  // in pixels
  PixelSize size, drawable;
};

// Window pixels [x, x + width) x [y, y + height).
struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// What a redraw wrote: the whole window, or the rectangles listed.
struct WindowChanges {
  bool whole = false;
  std::array<WindowRect, ScreenDamage::kMaxRects> rects{};
  std::size_t count = 0;
  std::span<const WindowRect> list() const { return {rects.data(), count}; }
};

// The screen as the window shows it: what is presented, its colours in the
// window's format, and what stands over it.
struct ShownScreen {
  const Presentation& presentation;
  const OverlayColours& colours;
  const Overlay& overlay;
};

// The loupe's grid with the screen at `layout`: one window pixel wide
// lines between its enlarged pixels, where the scale is large enough for a
// grid (loupe::gridAt), else none; not clipped to any window.
std::vector<WindowRect> loupeGrid(const Overlay& overlay, ScreenLayout layout);

// Writes `width` window pixels from `row`, each pixel `scale` times over
// (the last one cut short where `width` ends mid-pixel).
void scaleRow(const std::uint32_t* row, int width, int scale, std::uint32_t* to);

// Redraws the screen pixels in `damage` into `window` with the screen at
// `layout`, clipped to the drawable; with `whole`, first paints the whole
// window black and then redraws every screen pixel. The loupe's grid is
// drawn where the rectangles written meet it.
WindowChanges drawDamage(const ShownScreen& screen, ScreenLayout layout, const ScreenDamage& damage,
                         bool whole, const WindowPixels& window);

// The plain twin: the whole window black, then each drawable pixel inside
// the screen's place the screen pixel it falls on, then the loupe's grid.
WindowChanges drawWhole(const ShownScreen& screen, ScreenLayout layout, const WindowPixels& window);

inline WindowChanges redrawWindow(const ShownScreen& screen, ScreenLayout layout,
                                  const ScreenDamage& damage, bool whole,
                                  const WindowPixels& window) {
#ifdef KOLVEX_PLAIN_ROUTINES
  (void)damage;
  (void)whole;
  return drawWhole(screen, layout, window);
#else
  return drawDamage(screen, layout, damage, whole, window);
#endif
}

}  // namespace kolvex
