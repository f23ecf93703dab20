// How the desktop host shows the screen in its window. A presenter redraws
// what changed (the screen's damage, and where the arrow and the text
// cursor left or went to), composed and scaled by a whole factor, and
// hands the display only that. Two of them:
//
// - the surface presenter draws straight into the window's own pixels (X
//   shared memory; no GL driver is loaded) and hands over the rectangles
//   it wrote;
// - the renderer presenter keeps a texture of the composed screen, updated
//   by the same rectangles, and has an SDL renderer scale it into the
//   window: with SDL_RENDER_DRIVER set (opengl, say), or where the
//   window's pixels cannot be had.
#pragma once

#include <SDL.h>

#include <memory>

#include "hosts/common/overlay.h"
#include "hosts/common/screen_layout.h"
#include "machine/host.h"

namespace kolvex::desktop {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows `presentation` with `overlay` over it, redrawing `damage`, or all of it
  // with `whole` (the window exposed, resized, or never drawn); `real` is
  // the window's size on the display. False, having drawn nothing, when it
  // cannot draw into the window.
  virtual bool present(const Presentation& presentation, const Overlay& overlay,
                       const ScreenDamage& damage, bool whole, PixelSize real) = 0;
  // The renderer's device was lost: make what draws anew (the next present
  // must be whole).
  virtual void resetDevice() {}
  // Where the screen stood in the window's drawable at the last present,
  // and how many drawable pixels one of the window's event coordinates is.
  ScreenLayout layout() const { return layout_; }
  double pointsToPixels() const { return pointsToPixels_; }

 protected:
  ScreenLayout layout_;
  double pointsToPixels_ = 1.0;
};

std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window);
// Throws std::runtime_error when no renderer or texture can be had.
std::unique_ptr<Presenter> makeRendererPresenter(SDL_Window* window);

}  // namespace kolvex::desktop
