#include "hosts/common/end_signals.h"

#include <csignal>
#include <initializer_list>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kolvex {

namespace {

volatile std::sig_atomic_t signalled = 0;
// The pipe the handler writes a byte into, for the waking thread.
int wakeRead = -1, wakeWrite = -1;

extern "C" void noteEndSignal(int) {
  signalled = 1;
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  }
}

// SIGABRT sent by another process ends the run as the others do. One the
// process raised itself (abort(), a failed check) comes from a state not
// to be trusted: it kills the process as it would have, and the live file
// keeps the picture.
extern "C" void noteAbortSignal(int sig, siginfo_t* info, void*) {
  if (info && (info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
      info->si_pid != ::getpid()) {
    noteEndSignal(sig);
    return;
  }
  struct sigaction fallBack {};
  fallBack.sa_handler = SIG_DFL;
  sigemptyset(&fallBack.sa_mask);
  sigaction(SIGABRT, &fallBack, nullptr);
  ::raise(SIGABRT);
}

}  // namespace

void catchEndSignals() {
  if (wakeWrite < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      ::fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a handler never blocks
      wakeRead = fds[0];
      wakeWrite = fds[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = noteEndSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
  struct sigaction abortAction {};
  abortAction.sa_sigaction = noteAbortSignal;
  abortAction.sa_flags = SA_SIGINFO;
  sigemptyset(&abortAction.sa_mask);
  sigaction(SIGABRT, &abortAction, nullptr);
}

bool endSignalled() {
  return signalled != 0;
}

void wakeOnEndSignal(void (*wake)()) {
#ifdef __EMSCRIPTEN__
  (void)wake;  // a page gets no signals, and has no threads to spare
#else
  if (wakeRead < 0 || wake == nullptr) return;
  static bool started = false;
  if (started) return;
  started = true;
  // The thread waits for the handler's byte for the rest of the process; it
  // holds nothing that needs cleaning up.
  std::thread([wake] {
    char byte;
    for (;;) {
      const ssize_t n = ::read(wakeRead, &byte, 1);
      if (n == 1) break;
      if (n == 0) return;
    }
    wake();
  }).detach();
#endif
}

}  // namespace kolvex
