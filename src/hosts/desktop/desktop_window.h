// The desktop host's window: opened at a whole scale that fits the
// display, titled, and switched between window and desktop full screen.
#pragma once

#include <SDL.h>

#include <string>

#include "hosts/desktop/sdl_video.h"

namespace kolvex::desktop {

class DesktopWindow {
 public:
  // Opens the window, titled "Kolvex 2.0", resizable, at `scale` (0: the
  // largest whole factor that fits the display; a larger one than fits is
  // lowered to that, with a line on stderr), at least as large as the
  // screen where the display is; in desktop full screen with `fullscreen`.
  // Throws std::runtime_error when no window can be had.
  DesktopWindow(int scale, bool fullscreen);
  SDL_Window* get() const { return window_.get(); }

  // From a window to desktop full screen, or back to the window's place
  // and size as they were.
  void toggleFullscreen();
  // The title, in UTF-8.
  void setTitle(const std::string& title);
  // Performance-counter ticks between two refreshes of the window's display.
  Uint64 refreshInterval() const;

 private:
  SdlPtr<SDL_Window> window_;
  // The window's place and size before full screen, to go back to.
  int windowedX_ = SDL_WINDOWPOS_CENTERED, windowedY_ = SDL_WINDOWPOS_CENTERED;
  int windowedWidth_ = 0, windowedHeight_ = 0;
};

}  // namespace kolvex::desktop
