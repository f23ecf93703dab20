// The Box tool: drag, then an outline (and a filled box with the filler on).
#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void boxAction(Program& program) {
  AppState& app = program.app;
  if (leftOfCanvas(app.mouse.x)) {
    openTitleBox(program, " Box...", kToolBox);
    return;
  }
  float anchorX = 0, anchorY = 0;
  dragPoll(program, anchorX, anchorY);
  const float x = app.mouse.x;
  const float y = app.mouse.y;
  withPointerHidden(program, [&] {
    program.screen.box(anchorX, anchorY, x, y, app.colour);
    if (app.filler == 1) program.screen.fillBox(anchorX, anchorY, x, y, app.colour);
  });
  if (leftOfCanvas(x)) openTitleBox(program, " Box...", kToolBox);  // released over the left panel
}

}  // namespace kolvex
