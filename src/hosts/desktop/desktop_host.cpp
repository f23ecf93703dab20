// The desktop host: the screen in an SDL2 window, the mouse and keyboard
// from SDL's event queue.
//
// The program polls without pause, so this host does its work at the reads:
// every read handles the waiting events in order, shows the newest frame
// when it brings something new and the display is ready for it (at most
// once per display refresh), and, when nothing at all happened since the
// previous read, sleeps about a millisecond; after 100 ms with nothing at
// all it waits on the display connection for the next event, so that an
// idle program costs nothing and still wakes at once (with a timeout only
// while something is due: a frame held back, the end of a blink, or a
// program that reads the clock).
//
// Showing a frame redraws only what changed: the screen's damage, and the
// places the pointer arrow and the text cursor left or went to. Those
// rectangles are composed (screen pixels through the palette, the cursor,
// the arrow), scaled by a whole factor straight into the window's own
// pixels (X shared memory) and handed to the display alone. With
// SDL_RENDER_DRIVER set (opengl, say) a renderer draws instead, from a
// texture of the composed screen updated by the same rectangles.
#include "hosts/desktop/desktop_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef KOLVEX_HAVE_X11
#include <X11/Xlib.h>
// Xlib's macros would take over names of ours (HostRequest::Kind::None).
#undef None
#undef Status
#endif

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/common/end_signals.h"
#include "hosts/common/host_support.h"
#include "hosts/common/overlay.h"
#include "hosts/common/row_scaling.h"
#include "hosts/common/screen_layout.h"
#include "hosts/desktop/sdl_keys.h"
#include "machine/errors.h"

namespace kolvex {

namespace {

constexpr const char* kWindowTitle = "Kolvex 2.0";
// How long a read waits for an event at most, once the program has been
// idle for a while, while it reads the clock (ms).
constexpr int kClockWaitMs = 25;
// A refused key: the text cursor goes off for this long (ms).
constexpr int kBlinkMs = 150;

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// KOLVEX_TRACE_PRESENT=FILE: for each press of a mouse button, one line of
// CLOCK_MONOTONIC times in nanoseconds: the look at the event queue before
// the one that found the press (it came in after that), the look that
// found it, and the present of the first frame after it with a new screen
// (the press's effect). Off unless the variable is set.
class PresentTrace {
 public:
  PresentTrace() {
    if (const char* name = SDL_getenv("KOLVEX_TRACE_PRESENT"); name && *name)
      file_ = std::fopen(name, "w");
  }
  ~PresentTrace() {
    if (file_) std::fclose(file_);
  }
  PresentTrace(const PresentTrace&) = delete;
  PresentTrace& operator=(const PresentTrace&) = delete;
  bool on() const { return file_ != nullptr; }
  void press(std::int64_t lookBefore, std::uint64_t generation) {
    pending_.push_back({lookBefore, monotonicNs(), generation});
  }
  void presented(std::uint64_t generation) {
    if (pending_.empty()) return;
    const std::int64_t now = monotonicNs();
    while (!pending_.empty() && pending_.front().generation != generation) {
      const Press& p = pending_.front();
      std::fprintf(file_, "%lld %lld %lld\n", static_cast<long long>(p.lookBefore),
                   static_cast<long long>(p.found), static_cast<long long>(now));
      pending_.pop_front();
    }
    std::fflush(file_);
  }

 private:
  struct Press {
    std::int64_t lookBefore, found;
    std::uint64_t generation;
  };
  std::FILE* file_ = nullptr;
  std::deque<Press> pending_;
};

[[noreturn]] void failWithSdlError(const std::string& what) {
  throw std::runtime_error(what + ": " + SDL_GetError());
}

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <class T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

bool hasText(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && *value != '\0';
}

// SDL's video subsystem, for as long as the host lives.
struct SdlVideo {
  SdlVideo() {
    // Wayland needs its runtime folder (or a full path to its socket);
    // without them SDL's try at it only prints a complaint of its own.
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool waylandPossible = hasText("XDG_RUNTIME_DIR") || (wayland && wayland[0] == '/');
    const bool chosen = hasText("SDL_VIDEODRIVER");
    if (!chosen && !waylandPossible)
      SDL_SetHint(SDL_HINT_VIDEODRIVER, hasText("DISPLAY") ? "x11,kmsdrm" : "kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (!chosen && !hasText("DISPLAY") && !hasText("WAYLAND_DISPLAY")) throw noDisplay();
      failWithSdlError("cannot open the display");
    }
  }
  static std::runtime_error noDisplay() {
    return std::runtime_error("cannot open the display: none found (is DISPLAY set?)");
  }
  ~SdlVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

int buttonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

bool isEnter(SDL_Scancode code) {
  return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
}

class DesktopHost final : public Host {
 public:
  explicit DesktopHost(const DesktopOptions& options);

  void present(const Presentation& frame) override;
  PointerSample readPointer() override;
  void warpPointer(int x, int y) override;
  std::string readKey() override;
  std::string waitKey() override;
  void flushKeys() override { keys_.clear(); }
  double timeOfDay() override;
  Date today() override;
  HostRequest takeRequest() override;
  void showPictureStatus(const PictureStatus& status) override;

 private:
  int chooseScale(int requested) const;
  void createRenderer();
  void updateRefreshInterval();

  // The newest frame as it should look now.
  PresentedView wantedView() const { return latest_.view(pointer_.x(), pointer_.y()); }
  Overlay wantedOverlay(Uint64 now) const;
  // Handles every waiting event; true when there was any.
  bool pumpEvents();
  void handleEvent(const SDL_Event& event);
  void handleButton(const SDL_MouseButtonEvent& event, bool pressed);
  void handleKey(const SDL_KeyboardEvent& event);
  void toggleFullscreen();
  // Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z: the request, or None for any other key.
  static HostRequest::Kind editKey(const SDL_Keysym& key);
  // A request the user made, unless a dialogue waits for typing or a key.
  void request(HostRequest request);
  // The common start of readPointer and readKey.
  void beginRead();
  // Handles the waiting events and notes whether there were any.
  void lookAtEvents();
  // Waits for the next event and handles it with the others waiting; the
  // wait ends early only when something is due. True when one came.
  bool waitForEvent(bool clockRead);
  void throwIfClosed() {
    if (endSignalled()) closed_ = true;
    if (closed_) throw ProgramEnd{0};
  }
  // Shows the newest frame if it differs from what the window shows and a
  // display refresh has passed since the last time.
  void renderIfDue();
  bool renderWanted(Uint64 now) const;
  void render(Uint64 now);
  // The two ways of drawing: into the window's pixels, or by a renderer.
  // false when the window's pixels cannot be had.
  bool renderToSurface(const Overlay& overlay, const ScreenDamage& damage);
  void renderWithRenderer(const Overlay& overlay, const ScreenDamage& damage);
  // The window's size on the display itself, which is not always SDL's
  // idea of it (full screen asked for and never given).
  PixelSize realWindowSize() const;
  // The same, asked of the display only when the window may have changed
  // (windowDirty_: every event or toggle that can change it sets that), not
  // at every render: it is a round trip to the display server.
  PixelSize windowSizeNow() {
    if (windowDirty_ || realSize_.width == 0) realSize_ = realWindowSize();
    return realSize_;
  }
  // Event coordinates (the window's) into screen pixels.
  int screenX(int windowX) const;
  int screenY(int windowY) const;

  DesktopOptions options_;
  SdlVideo video_;
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;  // only when drawing by a renderer
  SdlPtr<SDL_Texture> screenTexture_;
  std::vector<std::uint32_t> composed_;  // the renderer's copy of the window, screen-sized

  LatestPresentation latest_;  // the newest frame the program presented
  ScreenDamage pending_;       // what changed on the screen since the last render
  PresentedView shown_;        // what the window shows
  Overlay shownOverlay_;       // and over it
  bool windowDirty_ = true;    // exposed, resized, or never drawn
  PixelSize realSize_;         // realWindowSize() when last asked
  SDL_Surface* shownSurface_ = nullptr;
  ScreenLayout layout_;          // where the screen stands in the window
  PixelSize drawable_;           // the part of the window drawn in
  double pointsToPixels_ = 1.0;  // event coordinates to drawable pixels
  std::uint32_t refusedSeen_ = 0;
  Uint64 blinkEnd_ = 0;  // while the text cursor is off for a refused key
  Uint64 lastRender_ = 0, renderInterval_ = 0;
  bool eventsAtLastLook_ = false;
  bool clockRead_ = false;  // timeOfDay since the last read
  Uint64 lastLook_ = 0, idleLookInterval_ = 0;
  Uint64 lastBusy_ = 0, longIdle_ = 0;  // the last read that was not idle; when idle is long
  // The window's place and size before full screen, to go back to.
  int windowedX_ = SDL_WINDOWPOS_CENTERED, windowedY_ = SDL_WINDOWPOS_CENTERED;
  int windowedWidth_ = kScreenWidth, windowedHeight_ = kScreenHeight;

  PointerQueue pointer_;
  KeyBuffer keys_;
  RequestQueue requests_;
  bool waitingForKey_ = false;
  bool closed_ = false;
  PresentTrace trace_;
  std::int64_t lookBeforeNs_ = 0, lookNs_ = 0;  // for the trace: the last two looks
};

DesktopHost::DesktopHost(const DesktopOptions& options) : options_(options) {
  // With no display at all SDL falls back to drawing offscreen: a window
  // nobody sees, which could not even be closed. Only on request.
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    throw SdlVideo::noDisplay();
  }
  // An end signal wakes the wait for events (a user event pushed from the
  // waking thread; SDL_PushEvent may be called from any thread).
  wakeOnEndSignal([] {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  });
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's own pixels are X shared memory, not a texture: no GL
  // driver is loaded (Mesa's alone adds tens of megabytes).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  const int scale = chooseScale(options.scale);
  windowedWidth_ = kScreenWidth * scale;
  windowedHeight_ = kScreenHeight * scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 windowedWidth_, windowedHeight_, flags));
  if (!window_) failWithSdlError("cannot open a window");
  SDL_Rect display{};
  const int index = std::max(0, SDL_GetWindowDisplayIndex(window_.get()));
  SDL_GetDisplayBounds(index, &display);
  const PixelSize least = minimumWindow({display.w, display.h});
  SDL_SetWindowMinimumSize(window_.get(), least.width, least.height);

  // No vsync: presenting must never hold up the program's polling; we keep
  // to the display's rate ourselves.
  if (SDL_getenv("SDL_RENDER_DRIVER") != nullptr) createRenderer();
  updateRefreshInterval();
  idleLookInterval_ = SDL_GetPerformanceFrequency() * 3 / 2000;  // 1.5 ms
  longIdle_ = SDL_GetPerformanceFrequency() / 10;                // 100 ms

  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
}

int DesktopHost::chooseScale(int requested) const {
  SDL_Rect area;
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return requested > 0 ? requested : 1;
  const int scale = fittingScale(requested, {area.w, area.h});
  if (scale < requested) {
    std::fprintf(stderr, "kolvex: --scale %d does not fit the display (%d x %d); using %d\n",
                 requested, area.w, area.h, scale);
  }
  return scale;
}

void DesktopHost::createRenderer() {
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) failWithSdlError("cannot draw into the window");
  screenTexture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  if (!screenTexture_) failWithSdlError("cannot make the screen texture");
  SDL_SetTextureScaleMode(screenTexture_.get(), SDL_ScaleModeNearest);
  composed_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  windowDirty_ = true;
}

void DesktopHost::updateRefreshInterval() {
  int hertz = 60;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_.get());
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hertz = mode.refresh_rate;
  }
  renderInterval_ = SDL_GetPerformanceFrequency() / static_cast<Uint64>(hertz);
}

void DesktopHost::present(const Presentation& frame) {
  const std::uint64_t before = latest_.presentation().generation;
  latest_.present(frame, pointer_.x(), pointer_.y());
  if (frame.generation != before) {
    if (frame.damage.empty())
      pending_.addAll();  // a frame that does not say what changed
    else
      pending_.add(frame.damage);
  }
  if (frame.refusedKeys != refusedSeen_) {
    refusedSeen_ = frame.refusedKeys;
    if (frame.textCursorShown) {
      blinkEnd_ = SDL_GetPerformanceCounter() + SDL_GetPerformanceFrequency() * kBlinkMs / 1000;
    }
  }
  renderIfDue();
}

bool DesktopHost::pumpEvents() {
  bool any = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) {
    handleEvent(event);
    any = true;
  }
  return any;
}

void DesktopHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          updateRefreshInterval();
          windowDirty_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          windowDirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      windowDirty_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (renderer_) createRenderer();
      windowDirty_ = true;
      break;
    case SDL_MOUSEMOTION:
      pointer_.moveTo(screenX(event.motion.x), screenY(event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      handleButton(event.button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_KEYDOWN:
      handleKey(event.key);
      break;
    case SDL_TEXTINPUT:
      keys_.pushEach(desktop::textKeys(event.text.text));
      break;
    case SDL_DROPFILE:
      if (event.drop.file) {
        request(HostRequest{HostRequest::Kind::Open, event.drop.file});
        SDL_free(event.drop.file);
      }
      break;
    default:
      break;
  }
}

void DesktopHost::handleButton(const SDL_MouseButtonEvent& event, bool pressed) {
  int bit = buttonBit(event.button);
  if (bit == 0) return;
  const int before = pointer_.buttons();
  if (!pointer_.changeButtons(screenX(event.x), screenY(event.y),
                              pressed ? (before | bit) : (before & ~bit)))
    return;
  if (pressed && trace_.on()) trace_.press(lookBeforeNs_, latest_.presentation().generation);
}

void DesktopHost::handleKey(const SDL_KeyboardEvent& event) {
  if (isEnter(event.keysym.scancode) && (event.keysym.mod & KMOD_ALT) != 0) {
    if (event.repeat == 0) toggleFullscreen();
    return;  // never the program's
  }
  if (const HostRequest::Kind kind = editKey(event.keysym); kind != HostRequest::Kind::None) {
    request(HostRequest{kind, {}});
    return;  // never the program's
  }
  std::string code = desktop::keyPressCode(event.keysym);
  if (!code.empty()) keys_.push(std::move(code));
}

HostRequest::Kind DesktopHost::editKey(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0, shift = (key.mod & KMOD_SHIFT) != 0;
  if (!ctrl || (key.mod & (KMOD_ALT | KMOD_GUI)) != 0) return HostRequest::Kind::None;
  if (key.sym == SDLK_z) return shift ? HostRequest::Kind::Redo : HostRequest::Kind::Undo;
  if (key.sym == SDLK_y && !shift) return HostRequest::Kind::Redo;
  return HostRequest::Kind::None;
}

void DesktopHost::request(HostRequest request) {
  if (waitingForKey_ || latest_.presentation().textCursorShown) return;
  requests_.push(std::move(request));
}

// The events are handled at the reads: a request waits here for the main
// loop's next look between passes.
HostRequest DesktopHost::takeRequest() {
  return requests_.take();
}

void DesktopHost::showPictureStatus(const PictureStatus& status) {
  // Xlib makes the window's UTF-8 name (what desktops show) in the C
  // library's character locale; in the "C" locale that fails for the dash
  // and the old name stays. A UTF-8 one is taken for the call alone.
  const std::string title = windowTitle(status);
  const bool ascii = std::all_of(title.begin(), title.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 128; });
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = now ? now : "C";
  if (!ascii) std::setlocale(LC_CTYPE, "C.UTF-8");
  SDL_SetWindowTitle(window_.get(), title.c_str());
  if (!ascii) std::setlocale(LC_CTYPE, saved.c_str());
}

void DesktopHost::toggleFullscreen() {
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
  windowDirty_ = true;
}

PixelSize DesktopHost::realWindowSize() const {
#ifdef KOLVEX_HAVE_X11
  // Asked each time: SDL makes the X window anew for some renderers.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_.get(), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height,
                     &border, &depth) != 0)
      return {static_cast<int>(width), static_cast<int>(height)};
  }
#endif
  PixelSize size;
  SDL_GetWindowSizeInPixels(window_.get(), &size.width, &size.height);
  return size;
}

int DesktopHost::screenX(int windowX) const {
  return screenCoordinate(static_cast<int>(windowX * pointsToPixels_), layout_.x, layout_.scale);
}

int DesktopHost::screenY(int windowY) const {
  return screenCoordinate(static_cast<int>(windowY * pointsToPixels_), layout_.y, layout_.scale);
}

void DesktopHost::lookAtEvents() {
  if (trace_.on()) {
    lookBeforeNs_ = lookNs_;
    lookNs_ = monotonicNs();
  }
  eventsAtLastLook_ = pumpEvents();
  lastLook_ = SDL_GetPerformanceCounter();
}

bool DesktopHost::waitForEvent(bool clockRead) {
  // Something due ends the wait: a frame held back until the next
  // refresh, the end of a blink, the next reading of a clock. Else it
  // lasts until an event comes (a signal, SIGTERM say, ends it too).
  int timeout = clockRead ? kClockWaitMs : -1;
  const Uint64 now = SDL_GetPerformanceCounter();
  const Uint64 perMs = std::max<Uint64>(1, SDL_GetPerformanceFrequency() / 1000);
  auto until = [&](Uint64 when) {
    const int ms = when > now ? static_cast<int>((when - now + perMs - 1) / perMs) : 0;
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  if (latest_.drawable() && renderWanted(now)) until(lastRender_ + renderInterval_);
  if (blinkEnd_ != 0) until(blinkEnd_);
  SDL_Event event;
  const bool woken = (timeout < 0 ? SDL_WaitEvent(&event)
                                  : SDL_WaitEventTimeout(&event, std::max(1, timeout))) == 1;
  // The wait ends as the event comes in: for the trace, that is when it came.
  if (trace_.on()) lookBeforeNs_ = lookNs_ = monotonicNs();
  if (woken) {
    handleEvent(event);
    pumpEvents();
  }
  return woken;
}

void DesktopHost::beginRead() {
  const bool frameChanged = latest_.takeChanged();
  const bool clockRead = std::exchange(clockRead_, false);
  bool idle = !eventsAtLastLook_ && !frameChanged && !pointer_.hasChanges() && keys_.empty();
  if (!idle) {
    lookAtEvents();
    lastBusy_ = SDL_GetPerformanceCounter();
  } else if (SDL_GetPerformanceCounter() - lastBusy_ >= longIdle_) {
    // Nothing at all for a while: wait on the display connection itself,
    // which wakes at once when an event comes in and costs nothing while
    // none does.
    eventsAtLastLook_ = waitForEvent(clockRead);
    lastLook_ = SDL_GetPerformanceCounter();
  } else {
    // Nothing happened since the previous read: sleep a millisecond, and
    // look at the queue again only every other millisecond or so (each look
    // is several calls to the display server, and the sleeps and looks are
    // what an idle program costs). Events wait in the queue meanwhile, in
    // order, so nothing is lost. (Waiting for an event instead, with
    // SDL_WaitEventTimeout, looks at the queue twice per wait and costs
    // nearly twice as much.)
    SDL_Delay(1);
    if (SDL_GetPerformanceCounter() - lastLook_ >= idleLookInterval_) lookAtEvents();
  }
  renderIfDue();
  throwIfClosed();
}

PointerSample DesktopHost::readPointer() {
  beginRead();
  return pointer_.read();
}

void DesktopHost::warpPointer(int x, int y) {
  pointer_.moveTo(x, y);
  // Only move the desktop's pointer when it is over our window.
  if (SDL_GetMouseFocus() != window_.get()) return;
  const int s = layout_.scale;
  const double toPoints = pointsToPixels_ > 0 ? 1.0 / pointsToPixels_ : 1.0;
  SDL_WarpMouseInWindow(window_.get(),
                        static_cast<int>((layout_.x + pointer_.x() * s + s / 2) * toPoints),
                        static_cast<int>((layout_.y + pointer_.y() * s + s / 2) * toPoints));
}

std::string DesktopHost::readKey() {
  beginRead();
  return keys_.take();
}

std::string DesktopHost::waitKey() {
  PointerQueue::KeyWait waiting(pointer_);
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waitingForKey(waitingForKey_);
  for (;;) {
    pumpEvents();
    throwIfClosed();
    if (!keys_.empty()) break;
    renderIfDue();
    waitForEvent(false);
  }
  return keys_.take();
}

Overlay DesktopHost::wantedOverlay(Uint64 now) const {
  const PresentedView view = wantedView();
  const Presentation& frame = latest_.presentation();
  Overlay o;
  o.arrow = view.pointerShown;
  o.arrowX = view.pointerX;
  o.arrowY = view.pointerY;
  o.cursor = frame.textCursorShown && (blinkEnd_ == 0 || now >= blinkEnd_);
  if (o.cursor) {
    o.cursorX = frame.textCursorX;
    o.cursorY = frame.textCursorY;
  }
  return o;
}

bool DesktopHost::renderWanted(Uint64 now) const {
  return windowDirty_ || !pending_.empty() || !(wantedView() == shown_) ||
         !(wantedOverlay(now) == shownOverlay_);
}

void DesktopHost::renderIfDue() {
  if (!latest_.drawable()) return;
  Uint64 now = SDL_GetPerformanceCounter();
  if (blinkEnd_ != 0 && now >= blinkEnd_) blinkEnd_ = 0;
  if (!renderWanted(now)) return;
  if (lastRender_ != 0 && now - lastRender_ < renderInterval_) return;
  render(now);
}

void DesktopHost::render(Uint64 now) {
  const Overlay overlay = wantedOverlay(now);
  const ScreenDamage damage = withOverlayMoves(pending_, shownOverlay_, overlay);
  if (renderer_ || !renderToSurface(overlay, damage)) {
    if (!renderer_) createRenderer();
    renderWithRenderer(overlay, damage);
  }
  if (trace_.on()) trace_.presented(latest_.presentation().generation);
  pending_.clear();
  shown_ = wantedView();
  shownOverlay_ = overlay;
  windowDirty_ = false;
  lastRender_ = now;
}

bool DesktopHost::renderToSurface(const Overlay& overlay, const ScreenDamage& damage) {
  SDL_Window* w = window_.get();
  SDL_Surface* surface = SDL_GetWindowSurface(w);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
  const PixelSize buffer{surface->w, surface->h};
  const PixelSize real = windowSizeNow();
  const ScreenLayout layout = layoutFor(buffer, real);
  const PixelSize drawable{std::min(buffer.width, real.width),
                           std::min(buffer.height, real.height)};
  int pointsWidth = 0, pointsHeight = 0;
  SDL_GetWindowSize(w, &pointsWidth, &pointsHeight);
  pointsToPixels_ = pointsWidth > 0 ? static_cast<double>(buffer.width) / pointsWidth : 1.0;
  const bool whole =
      windowDirty_ || surface != shownSurface_ || !(layout == layout_) || !(drawable == drawable_);
  layout_ = layout;
  drawable_ = drawable;
  shownSurface_ = surface;

  OverlayColours colours{};
  const Presentation& frame = latest_.presentation();
  for (int i = 0; i < 16; ++i) {
    const Rgb6& c = frame.palette[i];
    const Uint8 r = dacTo8(c.r & 63), g = dacTo8(c.g & 63), b = dacTo8(c.b & 63);
    colours.screen[i] = SDL_MapRGB(surface->format, r, g, b);
    colours.inverse[i] = SDL_MapRGB(surface->format, 255 - r, 255 - g, 255 - b);
  }
  colours.black = SDL_MapRGB(surface->format, 0, 0, 0);
  colours.white = SDL_MapRGB(surface->format, 255, 255, 255);

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const WindowPixels pixels{static_cast<std::uint32_t*>(surface->pixels),
                            static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t),
                            buffer, drawable};
  const WindowChanges changes =
      redrawWindow({frame, colours, overlay}, layout, damage, whole, pixels);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (changes.whole) {
    SDL_UpdateWindowSurface(w);
  } else if (changes.count > 0) {
    SDL_Rect updates[ScreenDamage::kMaxRects];
    for (std::size_t i = 0; i < changes.count; ++i) {
      const WindowRect& r = changes.rects[i];
      updates[i] = SDL_Rect{r.x, r.y, r.width, r.height};
    }
    SDL_UpdateWindowSurfaceRects(w, updates, static_cast<int>(changes.count));
  }
  return true;
}

void DesktopHost::renderWithRenderer(const Overlay& overlay, const ScreenDamage& damage) {
  SDL_Renderer* r = renderer_.get();
  PixelSize output;
  SDL_GetRendererOutputSize(r, &output.width, &output.height);
  const PixelSize real = windowSizeNow();
  const ScreenLayout layout = layoutFor(output, real);
  int pointsWidth = 0, pointsHeight = 0;
  SDL_GetWindowSize(window_.get(), &pointsWidth, &pointsHeight);
  pointsToPixels_ = pointsWidth > 0 ? static_cast<double>(output.width) / pointsWidth : 1.0;
  const bool whole = windowDirty_ || !(layout == layout_);
  layout_ = layout;

  // The texture holds the composed screen at scale 1; the renderer scales it.
  const Presentation& frame = latest_.presentation();
  const OverlayColours colours = overlayColours(frame.palette, PixelFormat::kArgb8888);
  const PixelSize screen{kScreenWidth, kScreenHeight};
  const WindowChanges changes =
      redrawWindow({frame, colours, overlay}, ScreenLayout{}, damage, whole,
                   {composed_.data(), kScreenWidth, screen, screen});
  const int pitch = kScreenWidth * sizeof(std::uint32_t);
  if (changes.whole) {
    SDL_UpdateTexture(screenTexture_.get(), nullptr, composed_.data(), pitch);
  } else {
    for (const WindowRect& rect : changes.list()) {
      const SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
      SDL_UpdateTexture(screenTexture_.get(), &area,
                        composed_.data() + rect.y * kScreenWidth + rect.x, pitch);
    }
  }
  // A renderer draws into a drawable of its output size, bottom-up where
  // it is GL's: where the window is really shorter, its top is lower.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(r, &info);
  const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  const int shift = software ? 0 : std::max(0, output.height - real.height);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const SDL_Rect where{layout.x, layout.y + shift, kScreenWidth * layout.scale,
                       kScreenHeight * layout.scale};
  SDL_RenderCopy(r, screenTexture_.get(), nullptr, &where);
  SDL_RenderPresent(r);
}

double DesktopHost::timeOfDay() {
  clockRead_ = true;
  if (options_.clock) return *options_.clock;
  return localTimeOfDay();
}

Date DesktopHost::today() {
  if (options_.date) return *options_.date;
  return localDate();
}

}  // namespace

std::unique_ptr<Host> makeDesktopHost(const DesktopOptions& options) {
  return std::make_unique<DesktopHost>(options);
}

}  // namespace kolvex
