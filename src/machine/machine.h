// The emulated machine a run draws on and reads from: the screen, the mouse
// driver stand-in, the file channels, and the host behind them.
//
// The host is private: every read goes through here, and every read hands the
// host the screen as it now stands first, so what the user sees is never
// older than what the program reads.
#pragma once

#include <cstdint>
#include <string>

#include "machine/file_channels.h"
#include "machine/host.h"
#include "machine/mouse_driver.h"
#include "machine/screen.h"

namespace kolvex {

class Machine {
 public:
  explicit Machine(Host& host) : host_(host) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Hands the current presentation to the host.
  void present();
  // One waiting key or "" (presents first).
  std::string readKey();
  // Waits for a key (presents first).
  std::string waitKey();
  // Drops every key waiting in the keyboard buffer.
  void flushKeys() { host_.flushKeys(); }
  // Seconds since midnight, as the time-of-day clock reads now.
  double timeOfDay() { return host_.timeOfDay(); }
  // Today's date.
  Date today() { return host_.today(); }

  // Interrupt 33h: the driver function in ax with bx, cx, dx, registers
  // written back (MouseDriver::interrupt). Function 3 presents the screen
  // before it reads the pointer; function 4 moves the host's pointer too.
  void mouseInterrupt(std::int16_t& ax, std::int16_t& bx, std::int16_t& cx, std::int16_t& dx);

  // The line input's typing point, drawn by the host over the screen while
  // shown (Presentation::textCursorShown); a refused key is counted for the host
  // to show.
  void showTextCursor(int x, int y) {
    textCursor_ = true;
    textCursorX_ = x;
    textCursorY_ = y;
  }
  void hideTextCursor() { textCursor_ = false; }
  void refuseKey() { ++refusedKeys_; }

  // Requests the host took for itself (presents first when the screen
  // changed since the last present, so the host holds the screen as it
  // stands), and the picture's status for its title (Host::takeRequest,
  // Host::showPictureStatus).
  HostRequest takeRequest() {
    if (screen.generation() != presentedGeneration_) present();
    return host_.takeRequest();
  }
  void showPictureStatus(const PictureStatus& status) { host_.showPictureStatus(status); }
  void showNote(const std::string& text) { host_.showNote(text); }

  // The presentation as the host would be handed it now.
  Presentation presentation() const;

  Screen screen;
  MouseDriver mouse;
  FileChannels files;

 private:
  Host& host_;
  std::uint64_t presentedGeneration_ = 0;  // the screen's generation at the last present
  bool textCursor_ = false;
  int textCursorX_ = 0, textCursorY_ = 0;
  std::uint32_t refusedKeys_ = 0;
};

}  // namespace kolvex
