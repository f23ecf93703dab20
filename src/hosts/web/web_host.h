// The web host: the screen in a <canvas> of the page, the mouse and keyboard
// from the page's events.
//
// The program keeps polling as it always does; this host hands control back
// to the browser at the input reads (through ASYNCIFY), about once per
// display frame while the program is busy and at once when nothing happened
// since the previous read, so the page stays responsive and an idle program
// costs little. The page's JavaScript (web/kolvex_page.js) keeps the events
// that arrive meanwhile in order; a read takes them from there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/host_support.h"
#include "machine/host.h"

namespace kolvex {

class WebHost final : public Host {
 public:
  WebHost();

  void present(const Frame& frame) override;
  PointerSample readPointer() override;
  void warpPointer(int x, int y) override;
  std::string readKey() override;
  std::string waitKey() override;
  void flushKeys() override { keys_.clear(); }
  double timeOfDay() override;
  Date today() override;

  // Shows the newest frame now, whatever the time (the last one of a run).
  void showNow();

 private:
  FrameView wantedView() const { return latest_.view(pointer_.x(), pointer_.y()); }
  // Takes every event the page has queued; true when there was any.
  bool pumpEvents();
  // The common start of readPointer and readKey: yields to the browser when
  // it is time to.
  void beginRead();
  // Shows the newest frame, lets the browser run for a moment, then takes
  // the events that came meanwhile.
  void yieldToBrowser(int milliseconds);
  void show();

  LatestFrame latest_;  // the newest frame the program presented
  FrameView shown_;     // what the page shows
  bool shownValid_ = false;
  std::uint64_t convertedGeneration_ = 0;
  bool convertedValid_ = false;
  std::vector<std::uint32_t> rgba_;  // the screen as the canvas takes it
  double lastYield_ = 0;             // ms, emscripten_get_now()

  PointerQueue pointer_;
  KeyBuffer keys_;
};

}  // namespace kolvex
