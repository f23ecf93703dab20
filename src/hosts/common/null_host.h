// A host with nothing attached: what tests, benchmarks and `kolvex convert`
// run the program on, each overriding only what it needs.
//
// Made of small parts, all public: it keeps the last presentation (and
// counts the presents), a pointer that stays where it was put, keys from a
// queue, and a fixed clock and date. Waiting for a key with the queue empty
// ends the run, as a host whose keyboard has nothing more to give.
#pragma once

#include <string>

#include "hosts/common/host_support.h"
#include "machine/errors.h"
#include "machine/host.h"

namespace kolvex {

class NullHost : public Host {
 public:
  void present(const Presentation& presentation) override {
    lastPresentation = presentation;
    ++presents;
  }
  PointerSample readPointer() override { return pointer; }
  void warpPointer(int x, int y) override {
    pointer.x = x;
    pointer.y = y;
  }
  std::string readKey() override { return keys.take(); }
  std::string waitKey() override {
    if (keys.empty()) throw ProgramEnd{0};
    return keys.take();
  }
  void flushKeys() override { keys.clear(); }
  double timeOfDay() override { return clock; }
  Date today() override { return date; }

  Presentation lastPresentation;
  long presents = 0;
  PointerSample pointer;
  KeyBuffer keys;
  double clock = 0;
  Date date{2026, 1, 1};
};

}  // namespace kolvex
