// The web host: frames go to the page's canvas, events come from the page's
// queue; every call into the page is one of the small EM_JS functions below,
// which reach the page's JavaScript through Module.kolvexHost.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/common/pointer_arrow.h"
#include "text/cp437.h"
#include "text/keys.h"

namespace {

// The kinds of event the page queues (kolvex_page.js uses the same numbers).
enum EventKind : int {
  kNoEvent = 0,
  kMove = 1,     // values: x, y
  kButtons = 2,  // values: x, y, the button bits after the change
  kText = 3,     // text: one typed character, UTF-8
  kKeyName = 4,  // text: the name of a key that is no character ("Enter", "Up")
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

}  // namespace

WebHost::WebHost() : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {
  static constexpr auto arrow = desktop::arrowPixels();
  std::array<std::uint32_t, arrow.size()> pixels{};
  for (std::size_t i = 0; i < arrow.size(); ++i) {
    std::uint32_t argb = arrow[i];
    pixels[i] = packPixel(PixelFormat::kRgba, static_cast<std::uint8_t>(argb >> 16),
                          static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb),
                          static_cast<std::uint8_t>(argb >> 24));
  }
  kolvex_web_set_arrow(pixels.data(), desktop::kArrowWidth, desktop::kArrowHeight);
  lastYield_ = emscripten_get_now();
}

void WebHost::present(const Frame& frame) {
  latest_.present(frame, pointer_.x(), pointer_.y());
}

bool WebHost::pumpEvents() {
  bool any = false;
  int values[3] = {0, 0, 0};
  char text[kEventTextSize] = {};
  for (;;) {
    int kind = kolvex_web_next_event(values, text, kEventTextSize);
    if (kind == kNoEvent) break;
    any = true;
    switch (kind) {
      case kMove:
        pointer_.moveTo(values[0], values[1]);
        break;
      case kButtons:
        pointer_.changeButtons(values[0], values[1], values[2] & 7);
        break;
      case kText: {
        std::string typed = utf8ToCp437(text);
        // utf8ToCp437 writes '?' for what it cannot place; a typed '?' stays.
        if (typed == "?" && std::string_view(text) != "?") break;
        keys_.pushEach(typed);
        break;
      }
      case kKeyName:
        if (std::optional<std::string> key = keys::keyNamed(text)) keys_.push(std::move(*key));
        break;
      default:
        break;
    }
  }
  return any;
}

void WebHost::beginRead() {
  bool arrived = pumpEvents();
  const bool frameChanged = latest_.takeChanged();
  bool idle = !arrived && !frameChanged && !pointer_.hasChanges() && keys_.empty();
  // Idle: nothing for the program to do until the browser delivers
  // something, so give it its turn now rather than spin.
  if (idle || emscripten_get_now() - lastYield_ >= kFrameMs) yieldToBrowser(0);
}

void WebHost::yieldToBrowser(int milliseconds) {
  show();
  emscripten_sleep(static_cast<unsigned>(milliseconds));
  lastYield_ = emscripten_get_now();
  pumpEvents();
}

void WebHost::show() {
  if (!latest_.drawable()) return;
  FrameView view = wantedView();
  if (shownValid_ && view == shown_) return;
  const Frame& frame = latest_.frame();
  if (!convertedValid_ || convertedGeneration_ != frame.generation) {
    convertFrame(frame, PixelFormat::kRgba, rgba_.data());
    kolvex_web_draw_screen(rgba_.data());
    convertedGeneration_ = frame.generation;
    convertedValid_ = true;
  }
  if (!shownValid_ || view.pointerShown != shown_.pointerShown ||
      view.pointerX != shown_.pointerX || view.pointerY != shown_.pointerY) {
    kolvex_web_show_pointer(view.pointerShown ? 1 : 0, view.pointerX, view.pointerY);
  }
  shown_ = view;
  shownValid_ = true;
}

void WebHost::showNow() {
  show();
}

PointerSample WebHost::readPointer() {
  beginRead();
  return pointer_.read();
}

void WebHost::warpPointer(int x, int y) {
  // A page cannot move the user's pointer: the program's arrow moves, and
  // the next movement of the real pointer takes it back.
  pointer_.moveTo(x, y);
}

std::string WebHost::readKey() {
  beginRead();
  return keys_.take();
}

std::string WebHost::waitKey() {
  PointerQueue::KeyWait waiting(pointer_);
  pumpEvents();
  while (keys_.empty()) yieldToBrowser(kKeyWaitSliceMs);
  latest_.takeChanged();
  return keys_.take();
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
