// The web host: each presentation goes to the page's canvas, events come
// from the page's queue; every call into the page is one of the small EM_JS functions below,
// which reach the page's JavaScript through Module.kolvexHost.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/common/loupe.h"
#include "hosts/common/overlay.h"
#include "hosts/common/pointer_arrow.h"
#include "hosts/web/page_events.h"
#include "text/cp437.h"
#include "text/keys.h"

namespace {

// Room for one event's text: a typed character or a file's path.
constexpr int kEventTextSize = 1024;

}  // namespace

// Takes the oldest event the page queued; returns its kind (page::EventKind),
// None when there is none.
EM_JS(int, kolvex_web_next_event, (int* values, char* text, int textSize), {
  const e = Module.kolvexHost.nextEvent();
  if (!e) return 0;
  HEAP32[(values >> 2) + 0] = e.a | 0;
  HEAP32[(values >> 2) + 1] = e.b | 0;
  HEAP32[(values >> 2) + 2] = e.c | 0;
  stringToUTF8(e.text || "", text, textSize);
  return e.kind;
});

// Puts the rectangles of the screen's RGBA pixels at `rgba` (`size` bytes,
// 640 x 480) onto the canvas: `count` of them at `rects`, each x, y, width,
// height.
EM_JS(void, kolvex_web_draw_screen, (const void* rgba, int size, const int* rects, int count), {
  Module.kolvexHost.drawScreen(HEAPU8.subarray(rgba, rgba + size),
                               HEAP32.subarray(rects >> 2, (rects >> 2) + count * 4));
});

// Shows the arrow with its tip at screen pixel (x, y), or hides it.
EM_JS(void, kolvex_web_show_pointer, (int shown, int x, int y),
      { Module.kolvexHost.showPointer(shown != 0, x, y); });

// Hands the page the arrow's RGBA pixels (width x height).
EM_JS(void, kolvex_web_set_arrow, (const void* rgba, int width, int height), {
  Module.kolvexHost.setArrow(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});

// Parks the program until the page has an event for it, or `timeoutMs`
// has passed (< 0: no limit). The page calls wakeUp at its next event.
EM_JS(void, kolvex_web_park, (int timeoutMs), {
  return Asyncify.handleSleep(function(wakeUp) { Module.kolvexHost.park(wakeUp, timeoutMs); });
});

// The text cursor: its cell's top-left pixel, or hidden; and how many keys
// were refused so far (the page shows each new refusal).
EM_JS(void, kolvex_web_show_text_cursor, (int shown, int x, int y, unsigned refused),
      { Module.kolvexHost.showTextCursor(shown != 0, x, y, refused >>> 0); });

// Shows the loupe's RGBA pixels (width x height) with its box's top-left at
// screen pixel (boxX, boxY), for a pointer at (x, y); or hides it.
EM_JS(void, kolvex_web_show_loupe,
      (int shown, int x, int y, int boxX, int boxY, const void* rgba, int width, int height), {
        Module.kolvexHost.showLoupe(
            shown != 0, x, y, boxX, boxY,
            shown != 0 ? HEAPU8.subarray(rgba, rgba + width * height * 4) : null);
      });

// Where the last Tab took the pointer: the button's place in the order,
// how many there are, the point.
EM_JS(void, kolvex_web_button_reached, (int button, int count, int x, int y),
      { Module.kolvexHost.buttonReached(button, count, x, y); });

// Whether the program waits for a key (a line input or a "hit any key"):
// the page then offers a way to type on a device without a keyboard.
EM_JS(void, kolvex_web_wait_for_key, (int waiting),
      { Module.kolvexHost.waitingForKey(waiting != 0); });

// The picture's title and whether it is kept (saved or loaded as it stands).
EM_JS(void, kolvex_web_picture_status, (const char* title, int kept),
      { Module.kolvexHost.pictureStatus(UTF8ToString(title), kept != 0); });

EM_JS(void, kolvex_web_note, (const char* text, int ms),
      { Module.kolvexHost.note(UTF8ToString(text), ms); });

EM_JS(double, kolvex_web_time_of_day, (), {
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});

EM_JS(void, kolvex_web_today, (int* out), {
  const d = new Date();
  HEAP32[(out >> 2) + 0] = d.getFullYear();
  HEAP32[(out >> 2) + 1] = d.getMonth() + 1;
  HEAP32[(out >> 2) + 2] = d.getDate();
});

namespace kolvex {

namespace {

// While the program is busy, the browser gets its turn about once per
// display refresh.
constexpr double kRefreshMs = 1000.0 / 60.0;
// After this long with nothing new, a read parks until the next event.
constexpr double kQuietMs = 100.0;
// How long a parked read waits at most while a button is held, and soon
// after something happened (a loop that acts on every read, held still).
constexpr int kHeldWaitMs = 25;
// Reads in a row that find nothing new before one waits: the other read of
// a main-loop pass must not wait while the pass still has to act on what
// the first one took.
constexpr int kEmptyReadsBeforeWait = 2;

}  // namespace

WebHost::WebHost() : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {
  static constexpr auto arrow = arrow::arrowPixels();
  std::array<std::uint32_t, arrow.size()> pixels{};
  for (std::size_t i = 0; i < arrow.size(); ++i) {
    std::uint32_t argb = arrow[i];
    pixels[i] = packPixel(PixelFormat::kRgba, static_cast<std::uint8_t>(argb >> 16),
                          static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb),
                          static_cast<std::uint8_t>(argb >> 24));
  }
  kolvex_web_set_arrow(pixels.data(), arrow::kArrowWidth, arrow::kArrowHeight);
  lastYield_ = lastActive_ = emscripten_get_now();
}

void WebHost::present(const Presentation& presentation) {
  const std::uint64_t before = latest_.presentation().generation;
  latest_.present(presentation, pointer_.x(), pointer_.y());
  if (presentation.generation != before) {
    if (presentation.damage.empty())
      pending_.addAll();  // a presentation that does not say what changed
    else
      pending_.add(presentation.damage);
  }
}

bool WebHost::pumpEvents() {
  bool any = false;
  int values[3] = {0, 0, 0};
  std::string text(kEventTextSize, '\0');
  for (;;) {
    const auto kind =
        static_cast<page::EventKind>(kolvex_web_next_event(values, text.data(), kEventTextSize));
    if (kind == page::EventKind::None) break;
    any = true;
    const std::string_view typedText(text.c_str());
    switch (kind) {
      case page::EventKind::Move:
        pointer_.moveTo(values[0], values[1]);
        break;
      case page::EventKind::Buttons:
        pointer_.changeButtons(values[0], values[1], values[2] & 7);
        break;
      case page::EventKind::Text: {
        std::string typed = utf8ToCp437(typedText);
        // utf8ToCp437 writes '?' for what it cannot place; a typed '?' stays.
        if (typed == "?" && typedText != "?") break;
        keys_.pushEach(typed);
        break;
      }
      case page::EventKind::KeyName:
        if (std::optional<std::string> key = keys::keyNamed(typedText)) {
          if (*key == keys::extendedKey(keys::kF1 + 1) && !waitingForAnyKey()) {
            loupe_ = !loupe_;  // the program does nothing with F2 but end a "Hit any key"
            break;
          }
          keys_.push(std::move(*key));
        }
        break;
      case page::EventKind::PointerKey:
        queuePointerKey(values[0], values[1] != 0);
        break;
      case page::EventKind::Request: {
        const auto wanted = static_cast<page::RequestKind>(values[0]);
        HostRequest request;
        const bool edit = wanted == page::RequestKind::Undo || wanted == page::RequestKind::Redo ||
                          wanted == page::RequestKind::Save;
        if (edit && editingBusy()) break;
        if (wanted == page::RequestKind::Undo) request.kind = HostRequest::Kind::Undo;
        if (wanted == page::RequestKind::Redo) request.kind = HostRequest::Kind::Redo;
        if (wanted == page::RequestKind::Loupe) {
          loupe_ = !loupe_;
          break;
        }
        if (wanted == page::RequestKind::Save) request.kind = HostRequest::Kind::Save;
        if (wanted == page::RequestKind::Open && !typedText.empty()) {
          request.kind = HostRequest::Kind::Open;
          request.path = std::string(typedText);
        }
        if (request.kind != HostRequest::Kind::None) requests_.push(std::move(request));
        break;
      }
      default:
        break;
    }
  }
  return any;
}

void WebHost::queuePointerKey(int kind, bool shift) {
  using Kind = page::PointerKeyKind;
  switch (static_cast<Kind>(kind)) {
    case Kind::Left:
      return keys_.pushPointerKey(PointerKey::Left, keys::extendedKey(keys::kLeft), shift);
    case Kind::Right:
      return keys_.pushPointerKey(PointerKey::Right, keys::extendedKey(keys::kRight), shift);
    case Kind::Up:
      return keys_.pushPointerKey(PointerKey::Up, keys::extendedKey(keys::kUp), shift);
    case Kind::Down:
      return keys_.pushPointerKey(PointerKey::Down, keys::extendedKey(keys::kDown), shift);
    case Kind::Tab:
      return keys_.pushPointerKey(shift ? PointerKey::Previous : PointerKey::Next,
                                  keys::plainKey(keys::kTab));
    case Kind::SpaceDown:
      return keys_.pushPointerKey(PointerKey::Press, " ");
    case Kind::SpaceRepeat:
      return keys_.pushPointerKey(PointerKey::Repeat, " ");
    case Kind::SpaceUp:
      return keys_.pushPointerKey(PointerKey::Release, {});
    case Kind::None:
      return;
  }
}

void WebHost::tellJump() {
  const KeyPointer::Jump jump = keys_.lastJump();
  if (jump == toldJump_) return;
  toldJump_ = jump;
  kolvex_web_button_reached(jump.button, jump.count, jump.x, jump.y);
}

bool WebHost::editingBusy() const {
  return waitingForKey_ || latest_.presentation().textCursorShown || pointer_.buttons() != 0;
}

void WebHost::beginRead() {
  const bool arrived = pumpEvents();
  const bool presentationChanged = latest_.takeChanged();
  const double now = emscripten_get_now();
  if (arrived || presentationChanged || pointer_.hasChanges() || !keys_.empty() ||
      !requests_.empty()) {
    // Busy: the browser gets its turn once a display refresh.
    lastActive_ = now;
    emptyReads_ = 0;
    if (now - lastYield_ >= kRefreshMs) yieldToBrowser();
  } else if (++emptyReads_ < kEmptyReadsBeforeWait) {
    // The rest of the pass acts on what the read before took.
    if (now - lastYield_ >= kRefreshMs) yieldToBrowser();
  } else {
    // Nothing new for the program: what it drew goes on the canvas now, in
    // time for the browser's next frame, and the read waits for the next
    // event, which wakes it at once. Soon after something happened, or
    // with a button held (a tool may act on every read), not for long.
    emptyReads_ = kEmptyReadsBeforeWait;
    const bool soon = now - lastActive_ < kQuietMs || pointer_.buttons() != 0;
    park(soon ? kHeldWaitMs : -1);
  }
}

void WebHost::yieldToBrowser() {
  show();
  emscripten_sleep(0);
  lastYield_ = emscripten_get_now();
  // What came meanwhile keeps the reads from parking for a while: the rest
  // of the pass (its other read, then the main loop serving a request)
  // must run before the program may wait for the next event.
  if (pumpEvents()) {
    lastActive_ = lastYield_;
    emptyReads_ = 0;
  }
}

void WebHost::park(int timeoutMs) {
  show();
  kolvex_web_park(timeoutMs);
  lastYield_ = emscripten_get_now();
  if (pumpEvents()) {
    lastActive_ = lastYield_;
    emptyReads_ = 0;
  }
}

void WebHost::showLoupe() {
  const bool wanted = loupe_ && latest_.drawable();
  const PresentedView view = wantedView();
  const int x = view.pointerShown ? view.pointerX : pointer_.x();
  const int y = view.pointerShown ? view.pointerY : pointer_.y();
  const std::uint64_t generation = latest_.presentation().generation;
  if (!wanted) {
    if (loupeShown_) kolvex_web_show_loupe(0, 0, 0, 0, 0, nullptr, 0, 0);
    loupeShown_ = false;
    return;
  }
  if (loupeShown_ && x == loupeX_ && y == loupeY_ && generation == loupeGeneration_) return;
  const Presentation& presentation = latest_.presentation();
  const OverlayColours colours = overlayColours(presentation.palette, PixelFormat::kRgba);
  const loupe::Colours c{colours.screen, colours.inverse, colours.black, colours.white};
  const PixelRect box = loupe::placeFor(x, y).box;
  const int width = box.x1 - box.x0, height = box.y1 - box.y0;
  loupeRgba_.resize(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    loupe::composeRow(presentation, c, x, y, box.y0 + row, box.x0, box.x1,
                      loupeRgba_.data() + static_cast<std::size_t>(row) * width);
  }
  kolvex_web_show_loupe(1, x, y, box.x0, box.y0, loupeRgba_.data(), width, height);
  loupeShown_ = true;
  loupeX_ = x;
  loupeY_ = y;
  loupeGeneration_ = generation;
}

void WebHost::show() {
  showTextCursor();
  showLoupe();
  tellJump();
  if (waitingForKey_ != waitShown_) {
    waitShown_ = waitingForKey_;
    kolvex_web_wait_for_key(waitShown_ ? 1 : 0);
  }
  if (!latest_.drawable()) return;
  PresentedView view = wantedView();
  if (shownValid_ && view == shown_) return;
  const Presentation& presentation = latest_.presentation();
  if (!convertedValid_ || convertedGeneration_ != presentation.generation) {
    // Only what changed since the canvas was last drawn goes over.
    if (!convertedValid_) pending_.addAll();
    std::array<int, ScreenDamage::kMaxRects * 4> rects{};
    int count = 0;
    for (const PixelRect& rect : pending_.rects()) {
      convertScreen(presentation, PixelFormat::kRgba, rgba_.data(), kScreenWidth, rect);
      rects[count * 4 + 0] = rect.x0;
      rects[count * 4 + 1] = rect.y0;
      rects[count * 4 + 2] = rect.x1 - rect.x0;
      rects[count * 4 + 3] = rect.y1 - rect.y0;
      ++count;
    }
    pending_.clear();
    kolvex_web_draw_screen(rgba_.data(), static_cast<int>(rgba_.size() * sizeof(std::uint32_t)),
                           rects.data(), count);
    convertedGeneration_ = presentation.generation;
    convertedValid_ = true;
  }
  if (!shownValid_ || view.pointerShown != shown_.pointerShown ||
      view.pointerX != shown_.pointerX || view.pointerY != shown_.pointerY) {
    kolvex_web_show_pointer(view.pointerShown ? 1 : 0, view.pointerX, view.pointerY);
  }
  shown_ = view;
  shownValid_ = true;
}

void WebHost::showTextCursor() {
  const Presentation& presentation = latest_.presentation();
  const bool shown = presentation.textCursorShown;
  const int x = shown ? presentation.textCursorX : 0, y = shown ? presentation.textCursorY : 0;
  if (shown == cursorShown_ && x == cursorX_ && y == cursorY_ &&
      presentation.refusedKeys == refusedKeys_)
    return;
  cursorShown_ = shown;
  cursorX_ = x;
  cursorY_ = y;
  refusedKeys_ = presentation.refusedKeys;
  kolvex_web_show_text_cursor(shown ? 1 : 0, x, y, refusedKeys_);
}

void WebHost::showNow() {
  show();
}

PointerSample WebHost::readPointer() {
  beginRead();
  // While a button is held (a tool's drag) the arrows go on moving it.
  if (pointer_.buttons() != 0) {
    bool moved = false;
    keys_.doPointerKeys(pointer_, latest_.presentation().pointerRange, moved);
  }
  return pointer_.read();
}

void WebHost::warpPointer(int x, int y) {
  // A page cannot move the user's pointer: the program's arrow moves, and
  // the next movement of the real pointer takes it back.
  pointer_.moveTo(x, y);
}

std::string WebHost::readKey() {
  beginRead();
  bool moved = false;
  return keys_.takeForRead(pointer_, latest_.presentation().pointerRange, moved);
}

std::string WebHost::waitKey() {
  PointerQueue::KeyWait waiting(pointer_);
  ScopedFlag waitingForKey(waitingForKey_);
  pumpEvents();
  // Nothing but a key lets the program go on: park until the page has one.
  std::string key = keys_.takeForWait(pointer_);
  while (key.empty()) {
    park(-1);
    key = keys_.takeForWait(pointer_);
  }
  latest_.takeChanged();
  lastActive_ = emscripten_get_now();
  return key;
}

HostRequest WebHost::takeRequest() {
  return requests_.take();
}

void WebHost::showPictureStatus(const PictureStatus& status) {
  kolvex_web_picture_status(windowTitle(status).c_str(), status.changed ? 0 : 1);
}

void WebHost::showNote(const std::string& text) {
  kolvex_web_note(noteTitle(text).c_str(), kNoteMs);
}

double WebHost::timeOfDay() {
  return kolvex_web_time_of_day();
}

Date WebHost::today() {
  int values[3] = {1970, 1, 1};
  kolvex_web_today(values);
  return {values[0], values[1], values[2]};
}

}  // namespace kolvex
