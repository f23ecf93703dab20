// The web host: frames go to the page's canvas, events come from the page's
// queue; every call into the page is one of the small EM_JS functions below,
// which reach the page's JavaScript through Module.kolvexHost.
#include "platform/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <array>

#include "platform/headless/script.h"
#include "platform/png_image.h"
#include "platform/pointer_arrow.h"

namespace {

// The kinds of event the page queues (kolvex_page.js uses the same numbers).
enum EventKind : int {
  kNoEvent = 0,
  kMove = 1,     // values: x, y
  kButtons = 2,  // values: x, y, the button bits after the change
  kText = 3,     // text: one typed character, UTF-8
  kKeyCode = 4,  // values: the key's first and second byte (-1: none)
};

constexpr int kEventTextSize = 16;

}  // namespace

// Takes the oldest event the page queued; returns its kind, kNoEvent when
// there is none.
EM_JS(int, kolvex_web_next_event, (int* values, char* text, int textSize), {
  const e = Module.kolvexHost.nextEvent();
  if (!e) return 0;
  HEAP32[(values >> 2) + 0] = e.a | 0;
  HEAP32[(values >> 2) + 1] = e.b | 0;
  HEAP32[(values >> 2) + 2] = e.c | 0;
  stringToUTF8(e.text || "", text, textSize);
  return e.kind;
});

// Puts the 640 x 480 RGBA pixels at `rgba` onto the canvas.
EM_JS(void, kolvex_web_draw_screen, (const void* rgba),
      { Module.kolvexHost.drawScreen(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4)); });

// Shows the arrow with its tip at screen pixel (x, y), or hides it.
EM_JS(void, kolvex_web_show_pointer, (int shown, int x, int y),
      { Module.kolvexHost.showPointer(shown != 0, x, y); });

// Hands the page the arrow's RGBA pixels (width x height).
EM_JS(void, kolvex_web_set_arrow, (const void* rgba, int width, int height), {
  Module.kolvexHost.setArrow(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});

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
// display frame.
constexpr double kFrameMs = 1000.0 / 60.0;
// How long waitKey lets the browser run between looks at the keys (ms).
constexpr int kKeyWaitSliceMs = 8;
// Button changes kept for reads to come; a program that stops reading the
// mouse for long gets the newest state once the queue has drained.
constexpr std::size_t kMaxButtonChanges = 64;

// Canvas pixels are R, G, B, A in memory order.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) |
         (std::uint32_t{a} << 24);
}

}  // namespace

WebMachine::WebMachine() : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {
  static constexpr auto arrow = desktop::arrowPixels();
  std::array<std::uint32_t, arrow.size()> pixels{};
  for (std::size_t i = 0; i < arrow.size(); ++i) {
    std::uint32_t argb = arrow[i];
    pixels[i] = rgba(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                     static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24));
  }
  kolvex_web_set_arrow(pixels.data(), desktop::kArrowWidth, desktop::kArrowHeight);
  lastYield_ = emscripten_get_now();
}

WebMachine::View WebMachine::wantedView() const {
  View view;
  view.generation = frame_.generation;
  view.pointerShown = frame_.pointerShown;
  if (view.pointerShown) {
    const PointerRange& range = frame_.pointerRange;
    view.pointerX = std::clamp(x_, range.minX, std::max(range.minX, range.maxX));
    view.pointerY = std::clamp(y_, range.minY, std::max(range.minY, range.maxY));
  }
  return view;
}

void WebMachine::present(const Frame& frame) {
  frame_ = frame;
  haveFrame_ = frame.pixels != nullptr && frame.palette != nullptr;
  View view = wantedView();
  if (!(view == lastPresented_)) {
    frameChanged_ = true;
    lastPresented_ = view;
  }
}

bool WebMachine::pumpEvents() {
  bool any = false;
  int values[3] = {0, 0, 0};
  char text[kEventTextSize] = {};
  for (;;) {
    int kind = kolvex_web_next_event(values, text, kEventTextSize);
    if (kind == kNoEvent) break;
    any = true;
    switch (kind) {
      case kMove:
        setPosition(values[0], values[1]);
        break;
      case kButtons:
        handleButtons(values[0], values[1], values[2]);
        break;
      case kText: {
        std::string typed = utf8ToCp437(text);
        // utf8ToCp437 writes '?' for what it cannot place; a typed '?' stays.
        if (typed == "?" && std::string_view(text) != "?") break;
        for (char c : typed) keys_.emplace_back(1, c);
        break;
      }
      case kKeyCode: {
        std::string key(1, static_cast<char>(values[0]));
        if (values[1] >= 0) key += static_cast<char>(values[1]);
        keys_.push_back(std::move(key));
        break;
      }
      default:
        break;
    }
  }
  return any;
}

void WebMachine::setPosition(int x, int y) {
  x_ = std::clamp(x, 0, kScreenWidth - 1);
  y_ = std::clamp(y, 0, kScreenHeight - 1);
}

void WebMachine::handleButtons(int x, int y, int buttons) {
  setPosition(x, y);
  buttons &= 7;
  if (buttons == buttons_) return;
  buttons_ = buttons;
  // While the program waits for a key it is not reading the mouse: clicks
  // made then must not act later, so only the state is kept.
  if (!waitingForKey_ && buttonChanges_.size() < kMaxButtonChanges) {
    buttonChanges_.push_back({x_, y_, buttons_});
  }
}

void WebMachine::beginRead() {
  bool arrived = pumpEvents();
  bool idle = !arrived && !frameChanged_ && buttonChanges_.empty() && keys_.empty();
  frameChanged_ = false;
  // Idle: nothing for the program to do until the browser delivers
  // something, so give it its turn now rather than spin.
  if (idle || emscripten_get_now() - lastYield_ >= kFrameMs) yieldToBrowser(0);
}

void WebMachine::yieldToBrowser(int milliseconds) {
  show();
  emscripten_sleep(static_cast<unsigned>(milliseconds));
  lastYield_ = emscripten_get_now();
  pumpEvents();
}

void WebMachine::show() {
  if (!haveFrame_) return;
  View view = wantedView();
  if (shownValid_ && view == shown_) return;
  if (!convertedValid_ || convertedGeneration_ != frame_.generation) {
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      const Rgb6& c = frame_.palette[i];
      colours[i] = rgba(dacTo8(c.r & 63), dacTo8(c.g & 63), dacTo8(c.b & 63), 255);
    }
    const std::size_t count = rgba_.size();
    for (std::size_t i = 0; i < count; ++i) rgba_[i] = colours[frame_.pixels[i] & 15];
    kolvex_web_draw_screen(rgba_.data());
    convertedGeneration_ = frame_.generation;
    convertedValid_ = true;
  }
  if (!shownValid_ || view.pointerShown != shown_.pointerShown ||
      view.pointerX != shown_.pointerX || view.pointerY != shown_.pointerY) {
    kolvex_web_show_pointer(view.pointerShown ? 1 : 0, view.pointerX, view.pointerY);
  }
  shown_ = view;
  shownValid_ = true;
}

void WebMachine::showNow() {
  show();
}

PointerSample WebMachine::readPointer() {
  beginRead();
  if (!buttonChanges_.empty()) {
    PointerSample change = buttonChanges_.front();
    buttonChanges_.pop_front();
    return change;
  }
  return {x_, y_, buttons_};
}

void WebMachine::warpPointer(int x, int y) {
  // A page cannot move the user's pointer: the program's arrow moves, and
  // the next movement of the real pointer takes it back.
  setPosition(x, y);
}

std::string WebMachine::readKey() {
  beginRead();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::string WebMachine::waitKey() {
  struct WaitingForKey {
    explicit WaitingForKey(bool& flag) : flag(flag) { flag = true; }
    ~WaitingForKey() { flag = false; }
    bool& flag;
  } waiting(waitingForKey_);
  buttonChanges_.clear();
  pumpEvents();
  while (keys_.empty()) yieldToBrowser(kKeyWaitSliceMs);
  frameChanged_ = false;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

double WebMachine::timeOfDay() {
  return kolvex_web_time_of_day();
}

Date WebMachine::today() {
  int values[3] = {1970, 1, 1};
  kolvex_web_today(values);
  return {values[0], values[1], values[2]};
}

}  // namespace kolvex
