/*
 * Times button presses until they show: each press queues with the frame generation current then,
 * and the first present of another generation writes out its line.
 */
#include "hosts/desktop/present_trace.h"

#include <SDL.h>

#include <ctime>

namespace kolvex::desktop {

std::int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

PresentTrace::PresentTrace() {
  if (const char* name = SDL_getenv("KOLVEX_TRACE_PRESENT"); name && *name)
    file_ = std::fopen(name, "w");
}

PresentTrace::~PresentTrace() {
  if (file_) std::fclose(file_);
}

void PresentTrace::press(std::int64_t lookBefore, std::uint64_t generation) {
  pending_.push_back({lookBefore, monotonicNs(), generation});
}

void PresentTrace::presented(std::uint64_t generation) {
  if (pending_.empty()) return;
  const std::int64_t now = monotonicNs();
  // Stops at a press made under the generation just shown, since that frame cannot yet answer it.
  while (!pending_.empty() && pending_.front().generation != generation) {
    const Press& p = pending_.front();
    // Monotonic nanoseconds: the look before the press, its finding, the present.
    std::fprintf(file_, "%lld %lld %lld\n", static_cast<long long>(p.lookBefore),
                 static_cast<long long>(p.found), static_cast<long long>(now));
    pending_.pop_front();
  }
  std::fflush(file_);
}

}  // namespace kolvex::desktop
