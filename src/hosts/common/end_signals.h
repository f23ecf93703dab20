// SIGINT, SIGTERM, SIGHUP and SIGQUIT end a run as a closed window does:
// the handler only notes the signal, and the hosts end the run (ProgramEnd)
// at their next read, so that the picture can still be kept. So does a
// SIGABRT sent by another process; one the process raises itself (abort())
// kills it as before, and what it drew is in its live file.
#pragma once

namespace kolvex {

// Installs the handlers for these signals (once per process).
void catchEndSignals();
// True once one of them has come.
bool endSignalled();

// A host that may block waiting for its events gives here the way to wake
// it: `wake` is called once, from a thread of its own (never from the
// signal handler), as soon as one of the signals has come, or at once if
// one already has. It must be safe to call from another thread.
void wakeOnEndSignal(void (*wake)());

}  // namespace kolvex
