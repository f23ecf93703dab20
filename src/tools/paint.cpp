// The Paint brush: one filled disc per press of the main loop.
#include "mouse/mouse_commands.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void paintAction(Program& program) {
  AppState& app = program.app;
  if (app.mouse.x < 56 || app.mouse.y < 32) {  // from the panel or the Paint cell
    openPaintBox(program);
    return;
  }
  // The dab lands where the pointer is now, not where the loop saw it.
  mouseCommand(program, "get");
  mouseCommand(program, "hide");
  const float x = app.mouse.x;
  const float y = app.mouse.y;
  program.screen.circle(x, y, app.brushRadius, app.colour);
  program.screen.floodFill(x, y, app.colour, app.colour);
  mouseCommand(program, "show");
  if (x <= 55) openPaintBox(program);  // the pointer has moved onto the left panel
}

}  // namespace kolvex
