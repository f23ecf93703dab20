#include "core/run_program.h"

#include <iostream>

#include "core/main_loop.h"
#include "core/session.h"
#include "core/start_up.h"
#include "machine/errors.h"

namespace kolvex {

namespace {

// The error end: the message on the screen, then a key to end the run.
void showErrorEnd(Program& program, const RunStop& stop) {
  Screen& s = program.screen;
  std::cerr << "kolvex: " << stop.message << "\n";
  s.newLineIfNeeded();
  s.print(stop.message + " in module KOLVEX2  at address " + stop.where, true);
  s.print("Hit any key to return to system", true);
  program.machine.flushKeys();
  try {
    program.machine.waitKey();
  } catch (const ProgramEnd&) {
    // The window closed or the script ran out while we waited: the run
    // still ends with the error's number.
  }
}

// A mouse stop: the text screen with an empty line and the stop's message.
void showMouseStop(Program& program, const RunStop& stop) {
  Screen& s = program.screen;
  std::cerr << "kolvex: " << stop.message << "\n";
  s.setMode(0);
  s.print("", true);
  s.print(stop.message, true);
  program.machine.present();
}

// runProgram's body and its one catch; `ended` is called first whenever the
// body ends by an exception, before any stop is shown.
int runGuarded(Program& program, const std::function<void(Program&)>& body,
               const std::function<void()>& ended) {
  const RunStop stop = catchStop([&] {
    try {
      body(program);
    } catch (...) {
      if (ended) ended();
      throw;
    }
  });
  try {
    if (stop.kind == RunStop::Kind::Error) showErrorEnd(program, stop);
    if (stop.kind == RunStop::Kind::Mouse) showMouseStop(program, stop);
  } catch (const ProgramEnd& end) {
    return end.status;  // the run ended while the stop was being shown
  }
  return stop.status;  // 0 for a body that returns: the run ended normally
}

}  // namespace

int runProgram(Program& program) {
  Session session(program);
  return runProgram(program, session);
}

int runProgram(Program& program, Session& session, const std::optional<std::string>& openFile) {
  return runGuarded(
      program,
      [&](Program& p) {
        startUp(p);
        session.begin();
        if (openFile) session.open(*openFile);
        mainLoop(p, session);
      },
      [&] { session.end(); });
}

int runProgram(Program& program, const std::function<void(Program&)>& body) {
  return runGuarded(program, body, {});
}

}  // namespace kolvex
