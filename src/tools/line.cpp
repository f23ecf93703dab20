// The Line tool: drag, then a straight line to the release point, which is
// first pulled back to the canvas's frame.
#include "mouse/mouse_commands.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void lineAction(Program& program) {
  AppState& app = program.app;
  MouseState& mouse = app.mouse;
  if (mouse.x < 56) {
    openTitleBox(program, " Line...", kToolLine);
    return;
  }
  float anchorX = 0, anchorY = 0;
  dragPoll(program, anchorX, anchorY);
  // The clamp is written into the mouse state itself, and the main loop goes
  // on with it. The anchor is left as it was polled.
  if (mouse.x > 635) mouse.x = 635;
  if (mouse.x < 56) mouse.x = 56;
  if (mouse.y < 32) mouse.y = 32;
  if (mouse.y > 429) mouse.y = 429;
  mouseCommand(program, "hide");
  program.screen.line(anchorX, anchorY, mouse.x, mouse.y, app.colour);
  mouseCommand(program, "show");
}

}  // namespace kolvex
