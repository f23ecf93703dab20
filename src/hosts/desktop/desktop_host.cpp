// The desktop host: the screen in an SDL2 window, the mouse and keyboard
// from SDL's event queue.
//
// The program polls without pause, so this host does its work at the reads:
// every read handles the waiting events in order, shows the newest frame
// when it brings something new and the display is ready for it (at most
// once per display refresh), and, when nothing at all happened since the
// previous read, sleeps about a millisecond; after 100 ms with nothing at
// all it waits on the display connection instead (up to 25 ms a read), so
// that an idle program costs next to nothing and still wakes at once.
#include "hosts/desktop/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string_view>

#include "hosts/common/end_signals.h"
#include "hosts/common/host_support.h"
#include "hosts/common/pointer_arrow.h"
#include "hosts/desktop/sdl_keys.h"
#include "machine/errors.h"

namespace kolvex {

namespace {

constexpr const char* kWindowTitle = "Kolvex 2.0";
// How long waitKey sleeps between looks at the window (ms).
constexpr int kKeyWaitSliceMs = 5;
// How long a read waits for an event at most once the program has been idle
// for a while (ms).
constexpr int kIdleWaitMs = 25;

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

// SDL's video subsystem, for as long as the host lives.
struct SdlVideo {
  SdlVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) failWithSdlError("cannot open the display");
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

  void present(const Frame& frame) override;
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
  static int chooseScale(int requested);
  void createTextures();
  void updateRefreshInterval();

  // The newest frame as it should look now.
  FrameView wantedView() const { return latest_.view(pointer_.x(), pointer_.y()); }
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
  void throwIfClosed() {
    if (endSignalled()) closed_ = true;
    if (closed_) throw ProgramEnd{0};
  }
  // Shows the newest frame if it differs from what the window shows and a
  // display refresh has passed since the last time.
  void renderIfDue();
  void render(Uint64 now);
  void uploadScreen();

  DesktopOptions options_;
  SdlVideo video_;
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> screenTexture_, arrowTexture_;

  LatestFrame latest_;       // the newest frame the program presented
  FrameView shown_;          // what the window shows
  bool windowDirty_ = true;  // exposed, resized, or never drawn
  std::uint64_t textureGeneration_ = 0;
  bool textureValid_ = false;
  Uint64 lastRender_ = 0, renderInterval_ = 0;
  bool eventsAtLastLook_ = false;
  Uint64 lastLook_ = 0, idleLookInterval_ = 0;
  Uint64 lastBusy_ = 0, longIdle_ = 0;  // the last read that was not idle; when idle is long

  PointerQueue pointer_;
  KeyBuffer keys_;
  std::deque<HostRequest> requests_;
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
    throw std::runtime_error("cannot open the display: none found (is DISPLAY set?)");
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  int scale = chooseScale(options.scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kScreenWidth * scale, kScreenHeight * scale, flags));
  if (!window_) failWithSdlError("cannot open a window");
  SDL_SetWindowMinimumSize(window_.get(), kScreenWidth, kScreenHeight);

  // No vsync: presenting must never hold up the program's polling; we keep
  // to the display's rate ourselves.
  //
  // SDL's software renderer straight into the window's shared-memory image:
  // a 640 x 480 picture scaled by a whole factor is little work, while a GL
  // driver adds tens of megabytes to the program (Mesa's llvmpipe: some
  // 85 MB) and, where it draws in software itself, several times the CPU.
  // SDL_RENDER_DRIVER (opengl, opengles2) picks another renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_getenv("SDL_RENDER_DRIVER") == nullptr)
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) failWithSdlError("cannot draw into the window");
  // Whole multiples of 640 x 480, centred, bars around; the renderer maps
  // mouse events into these logical coordinates (HiDPI included).
  SDL_RenderSetLogicalSize(renderer_.get(), kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer_.get(), SDL_TRUE);
  createTextures();
  updateRefreshInterval();
  idleLookInterval_ = SDL_GetPerformanceFrequency() * 3 / 2000;  // 1.5 ms
  longIdle_ = SDL_GetPerformanceFrequency() / 10;                // 100 ms

  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderPresent(renderer_.get());
}

int DesktopHost::chooseScale(int requested) {
  if (requested > 0) return requested;
  SDL_Rect area;
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return 1;
  return std::max(1, std::min(area.w / kScreenWidth, area.h / kScreenHeight));
}

void DesktopHost::createTextures() {
  SDL_Renderer* r = renderer_.get();
  screenTexture_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         kScreenWidth, kScreenHeight));
  if (!screenTexture_) failWithSdlError("cannot make the screen texture");
  SDL_SetTextureScaleMode(screenTexture_.get(), SDL_ScaleModeNearest);

  arrowTexture_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                        desktop::kArrowWidth, desktop::kArrowHeight));
  if (!arrowTexture_) failWithSdlError("cannot make the pointer texture");
  static constexpr auto arrow = desktop::arrowPixels();
  SDL_UpdateTexture(arrowTexture_.get(), nullptr, arrow.data(),
                    desktop::kArrowWidth * static_cast<int>(sizeof arrow[0]));
  SDL_SetTextureBlendMode(arrowTexture_.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(arrowTexture_.get(), SDL_ScaleModeNearest);
  textureValid_ = false;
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

void DesktopHost::present(const Frame& frame) {
  latest_.present(frame, pointer_.x(), pointer_.y());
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
      createTextures();
      windowDirty_ = true;
      break;
    case SDL_MOUSEMOTION:
      pointer_.moveTo(event.motion.x, event.motion.y);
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
  if (!pointer_.changeButtons(event.x, event.y, pressed ? (before | bit) : (before & ~bit))) return;
  if (pressed && trace_.on()) trace_.press(lookBeforeNs_, latest_.frame().generation);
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
  if (waitingForKey_ || latest_.frame().textCursorShown) return;
  requests_.push_back(std::move(request));
}

// The events are handled at the reads: a request waits here for the main
// loop's next look between passes.
HostRequest DesktopHost::takeRequest() {
  if (requests_.empty()) return {};
  HostRequest request = std::move(requests_.front());
  requests_.pop_front();
  return request;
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
  bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  windowDirty_ = true;
}

void DesktopHost::lookAtEvents() {
  if (trace_.on()) {
    lookBeforeNs_ = lookNs_;
    lookNs_ = monotonicNs();
  }
  eventsAtLastLook_ = pumpEvents();
  lastLook_ = SDL_GetPerformanceCounter();
}

void DesktopHost::beginRead() {
  const bool frameChanged = latest_.takeChanged();
  bool idle = !eventsAtLastLook_ && !frameChanged && !pointer_.hasChanges() && keys_.empty();
  if (!idle) {
    lookAtEvents();
    lastBusy_ = SDL_GetPerformanceCounter();
  } else if (SDL_GetPerformanceCounter() - lastBusy_ >= longIdle_) {
    // Nothing at all for a while: wait on the display connection itself,
    // which wakes at once when an event comes in and costs nothing while
    // none does. The program goes on at least every few milliseconds.
    SDL_Event event;
    const bool woken = SDL_WaitEventTimeout(&event, kIdleWaitMs) == 1;
    // The wait ends as the event comes in: for the trace, that is when it came.
    if (trace_.on()) lookBeforeNs_ = lookNs_ = monotonicNs();
    if (woken) {
      handleEvent(event);
      pumpEvents();
      eventsAtLastLook_ = true;
    }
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
  int windowX = 0, windowY = 0;
  SDL_RenderLogicalToWindow(renderer_.get(), static_cast<float>(pointer_.x()) + 0.5f,
                            static_cast<float>(pointer_.y()) + 0.5f, &windowX, &windowY);
  SDL_WarpMouseInWindow(window_.get(), windowX, windowY);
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
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kKeyWaitSliceMs) == 1) handleEvent(event);
  }
  return keys_.take();
}

void DesktopHost::renderIfDue() {
  if (!latest_.drawable()) return;
  if (!windowDirty_ && wantedView() == shown_) return;
  Uint64 now = SDL_GetPerformanceCounter();
  if (lastRender_ != 0 && now - lastRender_ < renderInterval_) return;
  render(now);
}

void DesktopHost::render(Uint64 now) {
  if (!textureValid_ || textureGeneration_ != latest_.frame().generation) uploadScreen();
  FrameView view = wantedView();
  SDL_Renderer* r = renderer_.get();
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, screenTexture_.get(), nullptr, nullptr);
  if (view.pointerShown) {
    // The hotspot is the arrow's tip, its top-left pixel.
    SDL_Rect where{view.pointerX, view.pointerY, desktop::kArrowWidth, desktop::kArrowHeight};
    SDL_RenderCopy(r, arrowTexture_.get(), nullptr, &where);
  }
  SDL_RenderPresent(r);
  if (trace_.on()) trace_.presented(latest_.frame().generation);
  shown_ = view;
  windowDirty_ = false;
  lastRender_ = now;
}

void DesktopHost::uploadScreen() {
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screenTexture_.get(), nullptr, &target, &pitch) != 0) return;
  // An ARGB8888 texture's rows are whole pixels apart.
  convertFrame(latest_.frame(), PixelFormat::kArgb8888, static_cast<std::uint32_t*>(target),
               static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
  SDL_UnlockTexture(screenTexture_.get());
  textureGeneration_ = latest_.frame().generation;
  textureValid_ = true;
}

double DesktopHost::timeOfDay() {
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
