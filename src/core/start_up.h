// Start-up, the main loop and the button hit test.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "program/program.h"

namespace kolvex {

class Session;

// A fixed button: hit when x1 < x < x2, y1 < y < y2 and buttons == code.
struct Button {
  const char* command;
  float x1, y1, x2, y2, code;
};

// The 23 fixed buttons, in the order each pass tests them.
extern const std::array<Button, 23> buttonTable;

// Prepares the screen and the state record.
void startUp(Program& program);
// One pass: a key (Esc ends the run), a mouse "get", the 23 buttons, the 4 slots.
void mainLoopPass(Program& program);
// Repeats passes until the run ends (throws ProgramEnd).
[[noreturn]] void mainLoop(Program& program);
// The same with the session's work between every two passes.
[[noreturn]] void mainLoop(Program& program, Session& session);
// Hands `command` to the dispatcher when AppState.mouse is strictly inside
// the rectangle with the button state equal to `code`.
void hitButton(Program& program, const std::string& command, float x1, float y1, float x2, float y2,
               float code);

// Runs start-up and the main loop; the one place that catches the error
// end and the mouse stops. Returns the exit status: 0 after Esc, EXIT, a
// closed window or a used-up script; the error number after an error end;
// 1 after a mouse stop. The run has a session of its own (undo, redo and
// opening for the host, the picture's status for its title).
int runProgram(Program& program);
// The same with the caller's session, which tells afterwards whether the
// picture was kept; with `openFile`, that file is opened right after
// start-up (Session::open, as `kolvex FILE`). The session's end() is called
// however the run ends, before an error's message is shown.
int runProgram(Program& program, Session& session,
               const std::optional<std::string>& openFile = std::nullopt);
// The same with another body in place of start-up and the main loop.
int runProgram(Program& program, const std::function<void(Program&)>& body);

}  // namespace kolvex
