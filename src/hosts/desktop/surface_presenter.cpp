// The screen drawn straight into the window's own pixels.
#include <algorithm>
#include <cstdint>

#include "hosts/common/loupe.h"
#include "hosts/common/row_scaling.h"
#include "hosts/desktop/presenter.h"

namespace kolvex::desktop {

namespace {

// Remembers the surface, layout and drawable size of the last present, because redrawing only the
// damage is right only while the pixels from that present are still there. The window is borrowed
// and must outlive the presenter.
class SurfacePresenter final : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}
  bool present(const Presentation& presentation, const Overlay& overlay, const ScreenDamage& damage,
               bool whole, PixelSize real) override;

 private:
  SDL_Window* window_;
  // Only compared, never read through or freed: the surface belongs to SDL.
  SDL_Surface* shownSurface_ = nullptr;  // what the last present drew into
  PixelSize drawable_;                   // the part of the window drawn in
};

bool SurfacePresenter::present(const Presentation& presentation, const Overlay& overlay,
                               const ScreenDamage& damage, bool windowDirty, PixelSize real) {
  SDL_Window* w = window_;
  // Asked for at each present, since a resize invalidates the window's earlier surface.
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  // Pixels are written as 32-bit values below. Leaving here keeps the state of the last present
  // untouched.
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
  const PixelSize buffer{surface->w, surface->h};
  const ScreenLayout layout = layoutFor(buffer, real);
  const PixelSize drawable{std::min(buffer.width, real.width),
                           std::min(buffer.height, real.height)};
  int pointsWidth = 0, pointsHeight = 0;
  SDL_GetWindowSize(w, &pointsWidth, &pointsHeight);
  // A buffer 2560 wide in a window of 1280 points gives 2.0; a width of 0 falls back to 1.0.
  pointsToPixels_ = pointsWidth > 0 ? static_cast<double>(buffer.width) / pointsWidth : 1.0;
  // Must be worked out before the members below are overwritten. The first present is always
  // whole, as shownSurface_ starts null.
  const bool whole =
      windowDirty || surface != shownSurface_ || !(layout == layout_) || !(drawable == drawable_);
  layout_ = layout;
  drawable_ = drawable;
  shownSurface_ = surface;

  OverlayColours colours{};
  for (int i = 0; i < 16; ++i) {
    const Rgb6& c = presentation.palette[i];
    // The mask keeps each component within 0 to 63 before it is widened to 8 bits.
    const Uint8 r = dacTo8(c.r & 63), g = dacTo8(c.g & 63), b = dacTo8(c.b & 63);
    colours.screen[i] = SDL_MapRGB(surface->format, r, g, b);
    colours.inverse[i] = SDL_MapRGB(surface->format, 255 - r, 255 - g, 255 - b);
  }
  colours.black = SDL_MapRGB(surface->format, 0, 0, 0);
  colours.white = SDL_MapRGB(surface->format, 255, 255, 255);
  colours.grid =
      SDL_MapRGB(surface->format, loupe::kGridLevel, loupe::kGridLevel, loupe::kGridLevel);

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  // The pitch is in bytes and may exceed the row's own width; a pitch of 5120 makes a stride of
  // 1280 pixels.
  const WindowPixels pixels{static_cast<std::uint32_t*>(surface->pixels),
                            static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t),
                            buffer, drawable};
  const WindowChanges changes =
      redrawWindow({presentation, colours, overlay}, layout, damage, whole, pixels);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (changes.whole) {
    SDL_UpdateWindowSurface(w);
  } else if (changes.count > 0) {
    // Holds kMaxRects entries, so changes.count must not exceed that. With no changes nothing is
    // handed over, and the present still succeeds.
    SDL_Rect updates[ScreenDamage::kMaxRects];
    for (std::size_t i = 0; i < changes.count; ++i) {
      const WindowRect& r = changes.rects[i];
      updates[i] = SDL_Rect{r.x, r.y, r.width, r.height};
    }
    SDL_UpdateWindowSurfaceRects(w, updates, static_cast<int>(changes.count));
  }
  return true;
}

}  // namespace

// Does not test whether the window's pixels can be had; that shows when present() returns false.
std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window) {
  return std::make_unique<SurfacePresenter>(window);
}

}  // namespace kolvex::desktop
