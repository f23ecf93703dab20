// SDL's video for the desktop host: started with a driver that can work
// here, SDL's objects owned, its errors reported, and the size a window
// really has on the display.
#pragma once

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "hosts/common/screen_layout.h"

namespace kolvex::desktop {

// Throws std::runtime_error with `what` and SDL's message.
[[noreturn]] void failWithSdlError(const std::string& what);

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <class T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

// SDL's video subsystem, for as long as this lives. Without SDL_VIDEODRIVER
// it tries Wayland only where Wayland can be reached, else X11 (when
// DISPLAY is set) and then kmsdrm; it never settles for drawing offscreen
// unless asked to. Throws std::runtime_error when no display can be had.
class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// The window's size on the display itself, which is not always SDL's idea
// of it (full screen asked for and never given). A round trip to the
// display server.
PixelSize realWindowSize(SDL_Window* window);

// On an X display: `lost` is called when the connection to the display is
// lost (the server gone, the connection cut), from inside Xlib, which ends
// the process (status 1) as soon as it returns. Nothing on another display.
void onDisplayLost(void (*lost)());

}  // namespace kolvex::desktop
