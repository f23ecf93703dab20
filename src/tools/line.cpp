// The Line tool: drag, then a straight line to the release point, which is
// first pulled back to the canvas's frame.
#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void lineAction(Program& program) {
  AppState& app = program.app;
  MouseState& mouse = app.mouse;
  if (leftOfCanvas(mouse.x)) {
    openTitleBox(program, " Line...", kToolLine);
    return;
  }
  float anchorX = 0, anchorY = 0;
  dragPoll(program, anchorX, anchorY);
  // The clamp is written into the mouse state itself, and the main loop goes
  // on with it. The anchor is left as it was polled.
  const ScreenRect& clamp = kLineClamp;
  if (mouse.x > clamp.x2) mouse.x = clamp.x2;
  if (mouse.x < clamp.x1) mouse.x = clamp.x1;
  if (mouse.y < clamp.y1) mouse.y = clamp.y1;
  if (mouse.y > clamp.y2) mouse.y = clamp.y2;
  withPointerHidden(program,
                    [&] { program.screen.line(anchorX, anchorY, mouse.x, mouse.y, app.colour); });
}

}  // namespace kolvex
