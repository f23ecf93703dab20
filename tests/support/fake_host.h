// The tests' one stand-in for a host: NullHost (the last frame kept and the
// presents counted, keys from a queue, a fixed clock and date; waiting for a
// key with the queue empty ends the run), with pointer readings from a queue
// too and a count of every read and move the program asked for.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "hosts/common/null_host.h"

namespace kolvex::test {

class FakeHost : public NullHost {
 public:
  FakeHost() = default;
  // A keyboard on which `typed` waits, one key each, oldest first.
  explicit FakeHost(const std::vector<std::string>& typed) {
    for (const std::string& key : typed) keys.push(key);
  }

  // The oldest sample waiting, after which the pointer stays there; the
  // pointer where it is when none waits.
  PointerSample readPointer() override {
    ++pointerReads;
    if (!samples.empty()) {
      pointer = samples.front();
      samples.pop_front();
    }
    return pointer;
  }
  void warpPointer(int x, int y) override {
    ++warps;
    NullHost::warpPointer(x, y);
  }
  std::string readKey() override {
    ++keyReads;
    return NullHost::readKey();
  }
  std::string waitKey() override {
    ++keyReads;
    return NullHost::waitKey();
  }

  std::deque<PointerSample> samples;
  int pointerReads = 0;
  int keyReads = 0;  // readKey and waitKey alike
  int warps = 0;
};

}  // namespace kolvex::test
