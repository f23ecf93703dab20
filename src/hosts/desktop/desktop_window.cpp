#include "hosts/desktop/desktop_window.h"

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "hosts/common/screen_layout.h"
#include "hosts/desktop/xlib.h"
#include "machine/host.h"

namespace kolvex::desktop {

namespace {

constexpr const char* kWindowTitle = "Kolvex 2.0";

// SDL gives the window its UTF-8 name (_NET_WM_NAME), but once the title
// leaves ASCII it sets the older WM_NAME as UTF8_STRING too, which tools
// going by the older rules (a search by name among them) do not read; and
// no icon name at all. Both are set here as those rules want them: STRING
// when the title is Latin-1, else COMPOUND_TEXT. Xlib reads the title in
// the character locale in force, a UTF-8 one for any but ASCII.
void setOlderNames(SDL_Window* window, const std::string& title) {
#ifdef KOLVEX_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty name{};
  // Below zero: nothing converted; above: that many characters unmatched,
  // shown as a stand-in.
  if (Xutf8TextListToTextProperty(info.info.x11.display, list, 1, XStdICCTextStyle, &name) < 0)
    return;
  XSetWMName(info.info.x11.display, info.info.x11.window, &name);
  XSetWMIconName(info.info.x11.display, info.info.x11.window, &name);
  XFree(name.value);
  XFlush(info.info.x11.display);
#else
  (void)window;
  (void)title;
#endif
}

int chooseScale(int requested) {
  SDL_Rect area;
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return requested > 0 ? requested : 1;
  const int scale = fittingScale(requested, {area.w, area.h});
  if (scale < requested) {
    std::fprintf(stderr, "kolvex: --scale %d does not fit the display (%d x %d); using %d\n",
                 requested, area.w, area.h, scale);
  }
  return scale;
}

}  // namespace

DesktopWindow::DesktopWindow(int requestedScale, bool fullscreen) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's own pixels are X shared memory, not a texture: no GL
  // driver is loaded (Mesa's alone adds tens of megabytes).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const int scale = chooseScale(requestedScale);
  windowedWidth_ = kScreenWidth * scale;
  windowedHeight_ = kScreenHeight * scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 windowedWidth_, windowedHeight_, flags));
  if (!window_) failWithSdlError("cannot open a window");
  SDL_Rect display{};
  const int index = std::max(0, SDL_GetWindowDisplayIndex(window_.get()));
  SDL_GetDisplayBounds(index, &display);
  const PixelSize least = minimumWindow({display.w, display.h});
  SDL_SetWindowMinimumSize(window_.get(), least.width, least.height);
}

void DesktopWindow::toggleFullscreen() {
  SDL_Window* w = window_.get();
  const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
  if (full) {
    // Back to the window as it was: SDL's own idea of its size may have
    // taken the display's, given or not.
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowSize(w, windowedWidth_, windowedHeight_);
    SDL_SetWindowPosition(w, windowedX_, windowedY_);
  } else {
    SDL_GetWindowSize(w, &windowedWidth_, &windowedHeight_);
    SDL_GetWindowPosition(w, &windowedX_, &windowedY_);
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void DesktopWindow::setTitle(const std::string& title) {
  // Xlib makes the window's UTF-8 name (what desktops show) in the C
  // library's character locale; in the "C" locale that fails for the dash
  // and the old name stays. A UTF-8 one is taken for the call alone.
  const bool ascii = std::all_of(title.begin(), title.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 128; });
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = now ? now : "C";
  if (!ascii) std::setlocale(LC_CTYPE, "C.UTF-8");
  SDL_SetWindowTitle(window_.get(), title.c_str());
  setOlderNames(window_.get(), title);
  if (!ascii) std::setlocale(LC_CTYPE, saved.c_str());
}

Uint64 DesktopWindow::refreshInterval() const {
  int hertz = 60;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_.get());
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hertz = mode.refresh_rate;
  }
  return SDL_GetPerformanceFrequency() / static_cast<Uint64>(hertz);
}

}  // namespace kolvex::desktop
