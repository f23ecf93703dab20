// The main loop: one pass reads a key and the mouse, then tests the fixed
// buttons and the option slots.
#pragma once

#include <array>
#include <string>
#include <vector>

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

// The buttons of the panels and the menu bar as the host is offered them
// (Host::offerButtons): the fixed ones but the canvas, then the bound option
// slots, in the order a pass tests them, leaving out any with no inside.
std::vector<ButtonArea> panelButtons(const AppState& app);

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

}  // namespace kolvex
