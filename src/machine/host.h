// The one interface between the program and the host it runs on.
//
// A host (the desktop window, the web page, the headless script runner)
// implements Host. The program never knows which host runs it: it draws
// into its own Screen, hands presentations over here at every input read, and takes
// pointer readings, keys, the time of day and the date from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "machine/screen_damage.h"
#include "os/clock.h"

namespace kolvex {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// One DAC register: 6-bit red, green and blue levels (0 to 63).
struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// Scales a 6-bit DAC level to 8 bits (63 -> 255, 42 -> 170, 21 -> 85).
constexpr std::uint8_t dacTo8(std::uint8_t level) {
  return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

// The driver's pointer limits (inclusive), as set by driver functions 7 and 8.
struct PointerRange {
  int minX = 0, maxX = kScreenWidth - 1, minY = 0, maxY = kScreenHeight - 1;
};

// What crosses to the host at each present: the screen as it now stands,
// the pointer and the text cursor. (A "frame" is a quarter of the canvas;
// this is not one.) The pointers stay valid until the next call into the
// program; copy what must outlive it.
struct Presentation {
  const std::uint8_t* pixels = nullptr;  // 640 x 480 colour numbers 0-15, row by row
  const Rgb6* palette = nullptr;         // the 16 DAC registers
  std::uint64_t generation = 0;          // changes whenever pixels or palette change
  bool pointerShown = false;             // the driver's pointer is visible
  int pointerX = 0, pointerY = 0;        // where the driver last placed or read it
  PointerRange pointerRange;             // the driver's limits for the pointer
  // While a line input waits for typing: the top-left pixel of the 8 x 16
  // cell the next character goes to. A host may draw a text cursor there
  // over the screen, as it draws the pointer; it is never in the pixels.
  bool textCursorShown = false;
  int textCursorX = 0, textCursorY = 0;
  // How many keys the line input has refused so far (typed past the last
  // cell it may write): a host shows each new refusal (a blink, a bell).
  std::uint32_t refusedKeys = 0;
  // The pixels that changed since the previous present (a host that skips
  // presentations adds these up). Empty while the generation moved: take it all.
  ScreenDamage damage;
};

// One reading of the pointing device: position in screen pixels (the host
// maps window positions; the driver clamps into its range) and the button
// bits 1 left, 2 right, 4 middle.
struct PointerSample {
  int x = kScreenWidth / 2, y = kScreenHeight / 2;
  int buttons = 0;
};

// What the user asked of the host itself, by a gesture the program never
// sees (Ctrl+Z, a dropped file, a script's `undo`). The main loop serves it
// between two of its passes, when no command is running.
// Save (Ctrl+S) writes the whole picture to the file the title names.
struct HostRequest {
  enum class Kind { None, Undo, Redo, Open, Save };
  Kind kind = Kind::None;
  std::string path;  // Open: the file to open
};

// The picture as the title shows it: the name it was last loaded or saved
// under ("" before any), and whether it changed since it was last kept;
// the folder of that file when the title is to show it (a window's, when it
// is not the folder the program started in; "~" for the home folder).
struct PictureStatus {
  std::string name;
  bool changed = false;
  std::string folder = {};
  friend bool operator==(const PictureStatus&, const PictureStatus&) = default;
};

// A button of the program's screen: a press with the pointer strictly
// inside (x1 < x < x2, y1 < y < y2) is one on the button.
struct ButtonArea {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const ButtonArea&, const ButtonArea&) = default;
};

// The window's title for `status`: "Kolvex 2.0", "NAME — Kolvex 2.0",
// "*NAME — Kolvex 2.0", "*NAME (FOLDER) — Kolvex 2.0" (UTF-8).
std::string windowTitle(const PictureStatus& status);

// The title while a note shows: "NOTE — Kolvex 2.0", so that the window is
// still found by its program's name.
std::string noteTitle(const std::string& note);

// How long a host shows a note (Host::showNote), in milliseconds.
constexpr int kNoteMs = 2000;

class Host {
 public:
  virtual ~Host() = default;

  // Called at every input read (pointer or keyboard), before the read, and
  // before a takeRequest() when the screen changed, with the screen as it
  // now stands. The host shows it when it is
  // new (different generation, pointer moved or shown/hidden) and when its display allows; it may
  // skip presentations but must show the latest one eventually. Default: nothing is shown.
  virtual void present(const Presentation&) {}

  // One read of the pointer, as driver function 3 asks for it. Button
  // changes come in the order they happened: a press and a release between
  // two reads are each seen by one read. May throw ProgramEnd (window
  // closed, script used up). Default: the pointer rests at the screen's
  // centre with no button down.
  virtual PointerSample readPointer() { return {}; }

  // Driver function 4: the pointer is moved to (x, y) (already clamped).
  // Default: nothing to move.
  virtual void warpPointer(int /*x*/, int /*y*/) {}

  // One waiting key, or "" when none; never blocks for long (a host may
  // wait a little when idle). A key is one code page 437 character, or two
  // characters for an extended key: "\0" followed by its scan code.
  // May throw ProgramEnd (window closed). Default: no key.
  virtual std::string readKey() { return {}; }

  // Waits for one key and returns it (same form as readKey). Called when the
  // program cannot go on without a key (line input, "Hit any key").
  // May throw ProgramEnd (window closed, script used up). Default: there
  // is no keyboard, so no key will ever come: the run ends (ProgramEnd{0}).
  virtual std::string waitKey() { throw ProgramEnd{0}; }

  // Drops every key waiting in the keyboard buffer. Default: none waits.
  virtual void flushKeys() {}

  // Seconds since midnight, as the time-of-day clock reads now.
  // Default: the local clock.
  virtual double timeOfDay() { return localTimeOfDay(); }

  // Today's date. Default: the local clock's.
  virtual Date today() { return localDate(); }

  // The next request the user made of the host (HostRequest), or Kind::None.
  // Asked between passes of the main loop. Default: none.
  virtual HostRequest takeRequest() { return {}; }

  // The picture's name and state changed: a host with a title shows
  // windowTitle(status). Default: no title.
  virtual void showPictureStatus(const PictureStatus&) {}

  // A word on a request that did nothing ("No name yet: FILE > SAVEAS"): a
  // host with a title shows noteTitle(text) as its title for kNoteMs, then the
  // picture's status again (the latest one, if it changed meanwhile).
  // Default: not shown.
  virtual void showNote(const std::string& /*text*/) {}

  // The buttons of the panels and the menu bar, in the order the main loop
  // tests them; given between passes when they changed. A host may let the
  // keyboard take the pointer from one to the next. Default: not used.
  virtual void offerButtons(const std::vector<ButtonArea>&) {}
};

}  // namespace kolvex
