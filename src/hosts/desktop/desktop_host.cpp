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
// A frame is shown by a presenter (presenter.h): into the window's own
// pixels, or by a renderer with SDL_RENDER_DRIVER set or where the
// window's pixels cannot be had. SDL's video is started in sdl_video.cpp,
// the window opened, titled and made full screen in desktop_window.cpp,
// the present trace (KOLVEX_TRACE_PRESENT) kept in present_trace.cpp.
#include "hosts/desktop/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "hosts/common/end_signals.h"
#include "hosts/common/host_support.h"
#include "hosts/common/key_pointer.h"
#include "hosts/common/overlay.h"
#include "hosts/common/screen_layout.h"
#include "hosts/desktop/desktop_window.h"
#include "hosts/desktop/present_trace.h"
#include "hosts/desktop/presenter.h"
#include "hosts/desktop/sdl_keys.h"
#include "hosts/desktop/sdl_video.h"
#include "machine/errors.h"

namespace kolvex {

namespace {

using desktop::monotonicNs;

// How long a read waits for an event at most, once the program has been
// idle for a while, while it reads the clock (ms).
constexpr int kClockWaitMs = 25;
// A refused key: the text cursor goes off for this long (ms).
constexpr int kBlinkMs = 150;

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
  void flushKeys() override { keys_.flush(); }
  double timeOfDay() override;
  Date today() override;
  HostRequest takeRequest() override;
  void showPictureStatus(const PictureStatus& status) override;
  void showNote(const std::string& text) override;
  void offerButtons(const std::vector<ButtonArea>& buttons) override {
    keys_.offerButtons(buttons);
  }

 private:
  // The newest frame as it should look now.
  PresentedView wantedView() const { return latest_.view(pointer_.x(), pointer_.y()); }
  Overlay wantedOverlay(Uint64 now) const;
  // Handles every waiting event; true when there was any.
  bool pumpEvents();
  void handleEvent(const SDL_Event& event);
  void handleButton(const SDL_MouseButtonEvent& event, bool pressed);
  void handleKey(const SDL_KeyboardEvent& event);
  // A key wait that is no line input ("Hit any key"): every key is the
  // program's then.
  bool waitingForAnyKey() const {
    return waitingForKey_ && !latest_.presentation().textCursorShown;
  }
  // The desktop's pointer to where ours is, when it is over the window.
  void moveWindowPointer();
  // Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z, Ctrl+S: the request, or None for any other key.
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
  // The window's size on the display, asked of the display only when the
  // window may have changed (windowDirty_: every event or toggle that can
  // change it sets that), not at every render: it is a round trip to the
  // display server.
  PixelSize windowSizeNow() {
    if (windowDirty_ || realSize_.width == 0) realSize_ = desktop::realWindowSize(window_.get());
    return realSize_;
  }
  // Event coordinates (the window's) into screen pixels.
  int screenX(int windowX) const;
  int screenY(int windowY) const;

  DesktopOptions options_;
  desktop::SdlVideo video_;
  desktop::DesktopWindow window_;
  std::unique_ptr<desktop::Presenter> presenter_;  // what draws into the window

  LatestPresentation latest_;  // the newest frame the program presented
  ScreenDamage pending_;       // what changed on the screen since the last render
  PresentedView shown_;        // what the window shows
  Overlay shownOverlay_;       // and over it
  bool windowDirty_ = true;    // exposed, resized, or never drawn
  PixelSize realSize_;         // realWindowSize() when last asked
  std::uint32_t refusedSeen_ = 0;
  Uint64 blinkEnd_ = 0;  // while the text cursor is off for a refused key
  Uint64 lastRender_ = 0, renderInterval_ = 0;
  bool eventsAtLastLook_ = false;
  bool clockRead_ = false;  // timeOfDay since the last read
  Uint64 lastLook_ = 0, idleLookInterval_ = 0;
  Uint64 lastBusy_ = 0, longIdle_ = 0;  // the last read that was not idle; when idle is long

  PointerQueue pointer_;
  KeyPointer keys_;
  int spaceTexts_ = 0;  // Space presses whose text event is still to come
  bool loupe_ = false;  // F2 shows the loupe
  RequestQueue requests_;
  bool waitingForKey_ = false;
  bool closed_ = false;
  PictureStatus status_;  // what the title shows, but for a note
  Uint64 noteEnd_ = 0;    // while a note is the title

  desktop::PresentTrace trace_;
  std::int64_t lookBeforeNs_ = 0, lookNs_ = 0;  // for the trace: the last two looks
};

DesktopHost::DesktopHost(const DesktopOptions& options)
    : options_(options), window_(options.scale, options.fullscreen) {
  // An end signal wakes the wait for events (a user event pushed from the
  // waking thread; SDL_PushEvent may be called from any thread).
  wakeOnEndSignal([] {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  });
  // No vsync: presenting must never hold up the program's polling; we keep
  // to the display's rate ourselves.
  presenter_ = SDL_getenv("SDL_RENDER_DRIVER") != nullptr
                   ? desktop::makeRendererPresenter(window_.get())
                   : desktop::makeSurfacePresenter(window_.get());
  renderInterval_ = window_.refreshInterval();
  idleLookInterval_ = SDL_GetPerformanceFrequency() * 3 / 2000;  // 1.5 ms
  longIdle_ = SDL_GetPerformanceFrequency() / 10;                // 100 ms

  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  // After SDL's own set-up, which sets handlers of its own.
  if (options.displayLost) desktop::onDisplayLost(options.displayLost);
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
          renderInterval_ = window_.refreshInterval();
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
      presenter_->resetDevice();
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
    case SDL_KEYUP:
      if (event.key.keysym.scancode == SDL_SCANCODE_SPACE)
        keys_.pushPointerKey(PointerKey::Release, {});
      break;
    case SDL_TEXTINPUT:
      // A Space's blank is queued with its press.
      if (spaceTexts_ > 0 && std::string_view(event.text.text) == " ") {
        --spaceTexts_;
        break;
      }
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
    if (event.repeat == 0) {
      window_.toggleFullscreen();
      windowDirty_ = true;
    }
    return;  // never the program's
  }
  if (const HostRequest::Kind kind = editKey(event.keysym); kind != HostRequest::Kind::None) {
    request(HostRequest{kind, {}});
    return;  // never the program's
  }
  if (event.keysym.scancode == SDL_SCANCODE_F2 &&
      (event.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0 && !waitingForAnyKey()) {
    if (event.repeat == 0) loupe_ = !loupe_;
    return;  // the program does nothing with F2 but end a "Hit any key"
  }
  bool fast = false;
  const PointerKey pointerKey = desktop::pointerKeyFor(event.keysym, fast);
  if (pointerKey == PointerKey::Press) {
    keys_.pushPointerKey(event.repeat != 0 ? PointerKey::Repeat : PointerKey::Press, " ");
    ++spaceTexts_;
    return;
  }
  std::string code = desktop::keyPressCode(event.keysym);
  if (pointerKey != PointerKey::None)
    keys_.pushPointerKey(pointerKey, std::move(code), fast);
  else if (!code.empty())
    keys_.push(std::move(code));
}

HostRequest::Kind DesktopHost::editKey(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0, shift = (key.mod & KMOD_SHIFT) != 0;
  if (!ctrl || (key.mod & (KMOD_ALT | KMOD_GUI)) != 0) return HostRequest::Kind::None;
  if (key.sym == SDLK_z) return shift ? HostRequest::Kind::Redo : HostRequest::Kind::Undo;
  if (key.sym == SDLK_y && !shift) return HostRequest::Kind::Redo;
  if (key.sym == SDLK_s && !shift) return HostRequest::Kind::Save;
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
  status_ = status;
  if (noteEnd_ == 0) window_.setTitle(windowTitle(status));
}

void DesktopHost::showNote(const std::string& text) {
  window_.setTitle(noteTitle(text));
  noteEnd_ = SDL_GetPerformanceCounter() + SDL_GetPerformanceFrequency() * kNoteMs / 1000;
}

int DesktopHost::screenX(int windowX) const {
  const ScreenLayout layout = presenter_->layout();
  return screenCoordinate(static_cast<int>(windowX * presenter_->pointsToPixels()), layout.x,
                          layout.scale);
}

int DesktopHost::screenY(int windowY) const {
  const ScreenLayout layout = presenter_->layout();
  return screenCoordinate(static_cast<int>(windowY * presenter_->pointsToPixels()), layout.y,
                          layout.scale);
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
  if (noteEnd_ != 0) until(noteEnd_);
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
  // While a button is held (a tool's drag) the arrows go on moving it.
  if (pointer_.buttons() != 0) {
    bool moved = false;
    keys_.doPointerKeys(pointer_, latest_.presentation().pointerRange, moved);
    if (moved) moveWindowPointer();
  }
  return pointer_.read();
}

void DesktopHost::warpPointer(int x, int y) {
  pointer_.moveTo(x, y);
  moveWindowPointer();
}

void DesktopHost::moveWindowPointer() {
  // Only move the desktop's pointer when it is over our window.
  if (SDL_GetMouseFocus() != window_.get()) return;
  const ScreenLayout layout = presenter_->layout();
  const int s = layout.scale;
  const double pointsToPixels = presenter_->pointsToPixels();
  const double toPoints = pointsToPixels > 0 ? 1.0 / pointsToPixels : 1.0;
  SDL_WarpMouseInWindow(window_.get(),
                        static_cast<int>((layout.x + pointer_.x() * s + s / 2) * toPoints),
                        static_cast<int>((layout.y + pointer_.y() * s + s / 2) * toPoints));
}

std::string DesktopHost::readKey() {
  beginRead();
  bool moved = false;
  std::string key = keys_.takeForRead(pointer_, latest_.presentation().pointerRange, moved);
  if (moved) moveWindowPointer();
  return key;
}

std::string DesktopHost::waitKey() {
  PointerQueue::KeyWait waiting(pointer_);
  ScopedFlag waitingForKey(waitingForKey_);
  for (;;) {
    pumpEvents();
    throwIfClosed();
    if (std::string key = keys_.takeForWait(pointer_); !key.empty()) return key;
    renderIfDue();
    waitForEvent(false);
  }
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
  o.loupe = loupe_;
  if (o.loupe) {
    // Round the pointer as it is drawn (the driver's range holds it).
    o.loupeX = view.pointerShown ? view.pointerX : pointer_.x();
    o.loupeY = view.pointerShown ? view.pointerY : pointer_.y();
  }
  return o;
}

bool DesktopHost::renderWanted(Uint64 now) const {
  return windowDirty_ || !pending_.empty() || !(wantedView() == shown_) ||
         !(wantedOverlay(now) == shownOverlay_);
}

void DesktopHost::renderIfDue() {
  Uint64 now = SDL_GetPerformanceCounter();
  if (noteEnd_ != 0 && now >= noteEnd_) {
    noteEnd_ = 0;
    window_.setTitle(windowTitle(status_));
  }
  if (!latest_.drawable()) return;
  if (blinkEnd_ != 0 && now >= blinkEnd_) blinkEnd_ = 0;
  if (!renderWanted(now)) return;
  if (lastRender_ != 0 && now - lastRender_ < renderInterval_) return;
  render(now);
}

void DesktopHost::render(Uint64 now) {
  const Overlay overlay = wantedOverlay(now);
  const ScreenDamage damage = withOverlayMoves(pending_, shownOverlay_, overlay);
  if (!presenter_->present(latest_.presentation(), overlay, damage, windowDirty_,
                           windowSizeNow())) {
    // The window's pixels cannot be had: a renderer from now on. Making
    // one may make the window anew, so its size is asked again.
    presenter_ = desktop::makeRendererPresenter(window_.get());
    windowDirty_ = true;
    presenter_->present(latest_.presentation(), overlay, damage, true, windowSizeNow());
  }
  if (trace_.on()) trace_.presented(latest_.presentation().generation);
  pending_.clear();
  shown_ = wantedView();
  shownOverlay_ = overlay;
  windowDirty_ = false;
  lastRender_ = now;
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
