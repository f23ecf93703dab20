// The one interface between the program and the host it runs on.
//
// A host (the desktop window, the headless script runner, later the web page)
// implements Host. The program never knows which host runs it: it draws
// into its own Screen, hands frames over here at every input read, and takes
// pointer readings, keys, the time of day and the date from here.
#pragma once

#include <cstdint>
#include <string>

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

// What crosses to the host when a frame is presented. The pointers stay
// valid until the next call into the program; copy what must outlive it.
struct Frame {
  const std::uint8_t* pixels = nullptr;  // 640 x 480 colour numbers 0-15, row by row
  const Rgb6* palette = nullptr;         // the 16 DAC registers
  std::uint64_t generation = 0;          // changes whenever pixels or palette change
  bool pointerShown = false;             // the driver's pointer is visible
  int pointerX = 0, pointerY = 0;        // where the driver last placed or read it
  PointerRange pointerRange;             // the driver's limits for the pointer
};

// One reading of the pointing device: position in screen pixels (the host
// maps window positions; the driver clamps into its range) and the button
// bits 1 left, 2 right, 4 middle.
struct PointerSample {
  int x = 0, y = 0;
  int buttons = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Called at every input read (pointer or keyboard), before the read, with
  // the screen as it now stands. The host shows it when it is new (different
  // generation, pointer moved or shown/hidden) and when its display allows;
  // it may skip frames but must show the latest one eventually.
  virtual void present(const Frame& frame) = 0;

  // One read of the pointer, as driver function 3 asks for it. Button
  // changes come in the order they happened: a press and a release between
  // two reads are each seen by one read. May throw ProgramEnd (window
  // closed, script used up).
  virtual PointerSample readPointer() = 0;

  // Driver function 4: the pointer is moved to (x, y) (already clamped).
  virtual void warpPointer(int x, int y) = 0;

  // One waiting key, or "" when none; never blocks for long (a host may wait
  // about 1 ms when idle). A key is one code page 437 character, or two
  // characters for an extended key: "\0" followed by its scan code.
  // May throw ProgramEnd (window closed).
  virtual std::string readKey() = 0;

  // Waits for one key and returns it (same form as readKey). Called when the
  // program cannot go on without a key (line input, "Hit any key").
  // May throw ProgramEnd (window closed, script used up).
  virtual std::string waitKey() = 0;

  // Drops every key waiting in the keyboard buffer.
  virtual void flushKeys() = 0;

  // Seconds since midnight, as the time-of-day clock reads now.
  virtual double timeOfDay() = 0;

  // Today's date.
  virtual Date today() = 0;
};

}  // namespace kolvex
