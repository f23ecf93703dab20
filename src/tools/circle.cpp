// The Circle tool: drag from the centre; the radius is the vertical distance
// to the release point only.
#include <cmath>

#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void circleAction(Program& program) {
  AppState& app = program.app;
  if (leftOfCanvas(app.mouse.x)) {
    openTitleBox(program, " Circle...", kToolCircle);
    return;
  }
  float anchorX = 0, anchorY = 0;
  dragPoll(program, anchorX, anchorY);
  const float x = app.mouse.x;
  const float y = app.mouse.y;
  const float radius = std::fabs(anchorY - y);
  withPointerHidden(program, [&] {
    program.screen.circle(anchorX, anchorY, radius, app.colour);
    // The fill stops at the outline and at anything inside already in the colour.
    if (app.filler == 1) program.screen.floodFill(anchorX, anchorY, app.colour, app.colour);
  });
  if (leftOfCanvas(x)) openTitleBox(program, " Circle...", kToolCircle);
}

}  // namespace kolvex
