// The web host: the screen in a <canvas> of the page, the mouse, pen, touch
// and keyboard from the page's events.
//
// The program keeps polling as it always does; this host hands control back
// to the browser at the input reads (through ASYNCIFY): about once per
// display refresh while the program is busy, and once two reads in a row
// found nothing new, a read parks until the page has an event for it, which
// wakes it at once (soon after something happened or while a button is
// held, for a few milliseconds at most, since a held tool may act on every
// read). What the program drew goes on the canvas as the read parks, so the
// browser's next frame shows it. So an idle page wakes only for input. The page's JavaScript
// (web/page/events.mjs) keeps the events that arrive meanwhile in order; a read takes them from
// there.
//
// At each hand-back the page also hears whether the program waits for a key
// (inside waitKey: a line input or a "hit any key"), for it to offer a way
// to type on a device without a keyboard (web/page/typing.mjs).
//
// F2 (and the page's button) shows and hides the loupe, which the page
// draws over the screen from the pixels handed to it here. The arrows,
// Space and Tab come as pointer keys: the keyboard as the mouse
// (key_pointer.h), as in the desktop window; the page cannot move the
// user's own pointer, so the arrow alone moves.
//
// Undo, redo, quick save and opening a file are the page's own gestures
// (Ctrl+Z, Ctrl+S, a picked or dropped file): they come as host requests,
// never as keys. Undo, redo and save made while a dialogue waits for typing
// or a key, or while a button is held, do nothing (served later, they would
// take away, or keep half of, what the user was making). A note is the
// page's title for a moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/host_support.h"
#include "hosts/common/key_pointer.h"
#include "machine/host.h"

namespace kolvex {

class WebHost final : public Host {
 public:
  WebHost();

  void present(const Presentation& presentation) override;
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

  // Shows the newest presentation now, whatever the time (the last one of a run).
  void showNow();

 private:
  PresentedView wantedView() const { return latest_.view(pointer_.x(), pointer_.y()); }
  // Takes every event the page has queued; true when there was any.
  bool pumpEvents();
  // The common start of readPointer and readKey: yields to the browser when
  // it is time to, parks when it has been quiet for a while.
  void beginRead();
  // Shows the newest presentation, lets the browser run for a moment, then takes
  // the events that came meanwhile.
  void yieldToBrowser();
  // Shows the newest presentation and waits until the page has an event, at most
  // `timeoutMs` (< 0: no limit), then takes the events.
  void park(int timeoutMs);
  void show();
  // Tells the page about the text cursor and refused keys of the newest
  // presentation, when they changed.
  void showTextCursor();
  // Hands the page the loupe when it is to look different, or hides it.
  void showLoupe();
  // A key the page named as the pointer's (page::PointerKeyKind), queued.
  void queuePointerKey(int kind, bool shift);
  // Tells the page where the last Tab went, when that changed.
  void tellJump();
  // A key wait that is no line input ("Hit any key"): every key is the
  // program's then.
  bool waitingForAnyKey() const {
    return waitingForKey_ && !latest_.presentation().textCursorShown;
  }

  LatestPresentation latest_;  // the newest presentation the machine handed over
  PresentedView shown_;        // what the page shows
  bool shownValid_ = false;
  std::uint64_t convertedGeneration_ = 0;
  bool convertedValid_ = false;
  std::vector<std::uint32_t> rgba_;  // the screen as the canvas takes it
  double lastYield_ = 0;             // ms, emscripten_get_now()
  double lastActive_ = 0;            // ms: when a read last found something new
  int emptyReads_ = 0;               // reads in a row that found nothing new
  ScreenDamage pending_;             // changed since the canvas was last drawn

  // The text cursor as the page shows it.
  bool cursorShown_ = false;
  int cursorX_ = 0, cursorY_ = 0;
  std::uint32_t refusedKeys_ = 0;

  // Undo and redo mean nothing now: a dialogue waits, or a button is held.
  bool editingBusy() const;

  bool waitingForKey_ = false;  // inside waitKey
  // As the page last heard it: told at each hand-back to the browser, so a
  // line input's run of waits, one for each key, is one wait to the page.
  bool waitShown_ = false;
  PointerQueue pointer_;
  KeyPointer keys_;
  KeyPointer::Jump toldJump_;

  // The loupe: wanted, and as the page shows it.
  bool loupe_ = false;
  bool loupeShown_ = false;
  int loupeX_ = 0, loupeY_ = 0;
  std::uint64_t loupeGeneration_ = 0;
  std::vector<std::uint32_t> loupeRgba_;
  RequestQueue requests_;
};

}  // namespace kolvex
