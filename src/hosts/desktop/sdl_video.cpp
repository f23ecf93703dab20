#include "hosts/desktop/sdl_video.h"

#include <string_view>

#include "hosts/desktop/xlib.h"

namespace kolvex::desktop {

namespace {

bool hasText(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && *value != '\0';
}

std::runtime_error noDisplay() {
  return std::runtime_error("cannot open the display: none found (is DISPLAY set?)");
}

#ifdef KOLVEX_HAVE_X11
// SDL wakes its wait for events by sending its window a message over a
// second display connection. As the window closes at the end, the display
// may take that message only after the window is gone; the error, read as
// SDL closes that connection, would end the program at Xlib's default
// handler with status 1. That error alone is let pass. (Set before SDL
// starts: SDL puts back the handler it found before it closes.)
XErrorHandler xlibHandler = nullptr;
int passWakeOfGoneWindow(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return xlibHandler ? xlibHandler(display, error) : 0;
}
#endif

void quitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

#ifdef KOLVEX_HAVE_X11
void (*displayLost)() = nullptr;

extern "C" int noteDisplayLost(Display*) {
  if (displayLost) displayLost();
  return 0;  // Xlib ends the process
}
#endif

}  // namespace

void failWithSdlError(const std::string& what) {
  throw std::runtime_error(what + ": " + SDL_GetError());
}

SdlVideo::SdlVideo() {
  // Wayland needs its runtime folder (or a full path to its socket);
  // without them SDL's try at it only prints a complaint of its own.
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool waylandPossible = hasText("XDG_RUNTIME_DIR") || (wayland && wayland[0] == '/');
  const bool chosen = hasText("SDL_VIDEODRIVER");
  if (!chosen && !waylandPossible)
    SDL_SetHint(SDL_HINT_VIDEODRIVER, hasText("DISPLAY") ? "x11,kmsdrm" : "kmsdrm");
#ifdef KOLVEX_HAVE_X11
  if (xlibHandler == nullptr) xlibHandler = XSetErrorHandler(passWakeOfGoneWindow);
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!chosen && !hasText("DISPLAY") && !hasText("WAYLAND_DISPLAY")) throw noDisplay();
    failWithSdlError("cannot open the display");
  }
  // With no display at all SDL falls back to drawing offscreen: a window
  // nobody sees, which could not even be closed. Only on request.
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    quitVideo();
    throw noDisplay();
  }
}

SdlVideo::~SdlVideo() {
  quitVideo();
}

PixelSize realWindowSize(SDL_Window* window) {
#ifdef KOLVEX_HAVE_X11
  // Asked each time: SDL makes the X window anew for some renderers.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height,
                     &border, &depth) != 0)
      return {static_cast<int>(width), static_cast<int>(height)};
  }
#endif
  PixelSize size;
  SDL_GetWindowSizeInPixels(window, &size.width, &size.height);
  return size;
}

void onDisplayLost(void (*lost)()) {
#ifdef KOLVEX_HAVE_X11
  if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") != "x11")
    return;
  displayLost = lost;
  XSetIOErrorHandler(noteDisplayLost);
#else
  (void)lost;
#endif
}

}  // namespace kolvex::desktop
