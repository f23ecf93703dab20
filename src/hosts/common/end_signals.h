// SIGINT, SIGTERM and SIGHUP end a run as a closed window does: the handler
// only notes the signal, and the hosts end the run (ProgramEnd) at their
// next read, so that the picture can still be kept.
#pragma once

namespace kolvex {

// Installs the handlers for the three signals (once per process).
void catchEndSignals();
// True once one of them has come.
bool endSignalled();

}  // namespace kolvex
