// The Paint brush: one filled disc per press of the main loop.
#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void paintAction(Program& program) {
  AppState& app = program.app;
  if (leftOfCanvas(app.mouse.x) || inMenuBar(app.mouse.y)) {  // from the panel or the Paint cell
    openPaintBox(program);
    return;
  }
  // The dab lands where the pointer is now, not where the loop saw it.
  mouseCommand(program, "get");
  const float x = app.mouse.x;
  const float y = app.mouse.y;
  withPointerHidden(program, [&] {
    program.screen.circle(x, y, app.brushRadius, app.colour);
    program.screen.floodFill(x, y, app.colour, app.colour);
  });
  if (leftOfCanvas(x)) openPaintBox(program);  // the pointer has moved onto the left panel
}

}  // namespace kolvex
