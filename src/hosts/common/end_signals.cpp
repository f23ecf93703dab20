#include "hosts/common/end_signals.h"

#include <csignal>
#include <initializer_list>

namespace kolvex {

namespace {

volatile std::sig_atomic_t signalled = 0;

extern "C" void noteEndSignal(int) {
  signalled = 1;
}

}  // namespace

void catchEndSignals() {
  struct sigaction action {};
  action.sa_handler = noteEndSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool endSignalled() {
  return signalled != 0;
}

}  // namespace kolvex
