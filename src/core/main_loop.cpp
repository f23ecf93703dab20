/*
 * Polls the keyboard and mouse in endless passes and turns a press into a command by testing the
 * mouse state against the fixed rectangles, then the option slots. The tests read the shared
 * AppState.mouse, so the "get" must come before them. The session variant also runs the session's
 * work after each pass and keeps the host's button areas in step with the slots. Only an exception
 * leaves either loop.
 */
#include "core/main_loop.h"

#include "core/dispatch.h"
#include "core/session.h"
#include "machine/errors.h"
#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "text/keys.h"

namespace kolvex {

// Neighbours share edges and the hit test is strict, so a click on a shared edge hits neither: y =
// 100 lies outside both PAINT (60 to 100) and BOX (100 to 140).
const std::array<Button, 23> buttonTable = {{
    {"PAINT", 5, 60, 55, 100, 1},   {"NORMAL", 56, 33, 635, 429, 1},
    {"BOX", 5, 100, 55, 140, 1},    {"CIRCLE", 5, 140, 55, 180, 1},
    {"DRAW", 5, 220, 55, 260, 1},   {"TEXT", 5, 300, 55, 340, 1},
    {"LINE", 5, 260, 55, 300, 1},   {"FILE", 5, 7, 50, 32, 1},
    {"EDIT", 50, 7, 100, 32, 1},    {"BLUE", 30, 360, 55, 380, 1},
    {"GREEN", 30, 380, 55, 400, 1}, {"LBLUE", 30, 400, 55, 420, 1},
    {"RED", 30, 420, 55, 440, 1},   {"PINK", 30, 440, 55, 460, 1},
    {"ORANGE", 5, 360, 30, 380, 1}, {"WHITE", 5, 380, 30, 400, 1},
    {"GREY", 5, 400, 30, 420, 1},   {"YELLOW", 5, 420, 30, 440, 1},
    {"RGB", 5, 440, 30, 460, 1},    {"BLACK", 55, 430, 75, 460, 1},
    {"BRRED", 75, 430, 95, 460, 1}, {"BRBLUE", 95, 430, 115, 460, 1},
    {"FILL", 5, 180, 55, 220, 1},
}};

void hitButton(Program& program, const std::string& command, float x1, float y1, float x2, float y2,
               float code) {
  // A reference, read afresh for each button: if a command changes the mouse state, the buttons
  // tested later in the same pass see the change.
  const MouseState& m = program.app.mouse;
  if (m.x > x1 && m.x < x2 && m.y > y1 && m.y < y2 && m.buttons == code) {
    dispatchCommand(program, command);
  }
}

std::vector<ButtonArea> panelButtons(const AppState& app) {
  std::vector<ButtonArea> areas;
  auto add = [&](float x1, float y1, float x2, float y2) {
    const ButtonArea a{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                       static_cast<int>(y2)};
    // A hit needs a whole pixel strictly between the edges: 5 to 7 leaves 6, while 5 to 6 leaves
    // none.
    if (a.x2 - a.x1 >= 2 && a.y2 - a.y1 >= 2) areas.push_back(a);
  };
  for (const Button& b : buttonTable) {
    const bool canvas = b.x1 == kCanvasOutline.x1 && b.y1 == kCanvasOutline.y1 &&
                        b.x2 == kCanvasOutline.x2 && b.y2 == kCanvasOutline.y2;
    if (!canvas) add(b.x1, b.y1, b.x2, b.y2);
  }
  for (const OptionSlot& slot : app.optionSlots)
    if (!slot.command.empty()) add(slot.x1, slot.y1, slot.x2, slot.y2);
  return areas;
}

void mainLoopPass(Program& program) {
  std::string key = program.machine.readKey();
  if (key.size() == 1 && key[0] == keys::kEsc) throw ProgramEnd{0};
  mouseCommand(program, "get");
  for (const Button& b : buttonTable) hitButton(program, b.command, b.x1, b.y1, b.x2, b.y2, b.code);
  for (std::size_t i = 0; i < program.app.optionSlots.size(); ++i) {
    // Copied: a command may rebind the slot while it runs.
    OptionSlot slot = program.app.optionSlots[i];
    hitButton(program, slot.command, slot.x1, slot.y1, slot.x2, slot.y2, 1);
  }
}

void mainLoop(Program& program) {
  for (;;) mainLoopPass(program);
}

namespace {

// Commands are compared as well as corners, because emptying a command drops its slot from
// panelButtons even when the rectangle stays.
bool sameSlots(const std::array<OptionSlot, 4>& a, const std::array<OptionSlot, 4>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].command != b[i].command || a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 ||
        a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2)
      return false;
  }
  return true;
}

}  // namespace

void mainLoop(Program& program, Session& session) {
  // The host is told of the buttons whenever a pass left the option slots
  // changed (the fixed buttons never change).
  std::array<OptionSlot, 4> offered = program.app.optionSlots;
  program.machine.offerButtons(panelButtons(program.app));
  for (;;) {
    mainLoopPass(program);
    session.afterPass();
    // Compared after afterPass, so slots changed by the session's work are caught in the same
    // round as those changed by a command.
    if (!sameSlots(offered, program.app.optionSlots)) {
      offered = program.app.optionSlots;
      program.machine.offerButtons(panelButtons(program.app));
    }
  }
}

}  // namespace kolvex
