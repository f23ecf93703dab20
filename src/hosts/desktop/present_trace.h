// KOLVEX_TRACE_PRESENT=FILE: for each press of a mouse button, one line of
// CLOCK_MONOTONIC times in nanoseconds: the look at the event queue before
// the one that found the press (it came in after that), the look that
// found it, and the present of the first frame after it with a new screen
// (the press's effect). Off unless the variable is set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>

namespace kolvex::desktop {

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t monotonicNs();

class PresentTrace {
 public:
  PresentTrace();
  ~PresentTrace();
  PresentTrace(const PresentTrace&) = delete;
  PresentTrace& operator=(const PresentTrace&) = delete;
  bool on() const { return file_ != nullptr; }
  // A press found now, by the look after the one at `lookBefore`, while
  // the newest frame was of screen `generation`.
  void press(std::int64_t lookBefore, std::uint64_t generation);
  // A frame of screen `generation` presented now.
  void presented(std::uint64_t generation);

 private:
  struct Press {
    std::int64_t lookBefore, found;
    std::uint64_t generation;
  };
  std::FILE* file_ = nullptr;
  std::deque<Press> pending_;
};

}  // namespace kolvex::desktop
