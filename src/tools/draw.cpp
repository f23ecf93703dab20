// The Draw tool: a freehand stroke of joined segments while the button is
// held and the pointer stays over the canvas.
#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"

namespace kolvex {

void drawAction(Program& program) {
  AppState& app = program.app;
  MouseState& mouse = app.mouse;
  if (leftOfCanvas(mouse.x)) {
    openTitleBox(program, " Draw...", kToolDraw);
    return;
  }
  float counter = 0;
  float previousX = 0, previousY = 0;
  // Tested on the state from before each poll, so the segment to the first
  // point outside the band (or to the release point) is still drawn.
  while (mouse.buttons == 1 && kCanvas.contains(mouse.x, mouse.y)) {
    mouseCommand(program, "get");
    withPointerHidden(program, [&] {
      counter += 1;
      const float x = mouse.x;
      const float y = mouse.y;
      if (counter == 1) {  // the first segment is a single pixel
        previousX = x;
        previousY = y;
      }
      program.screen.line(previousX, previousY, x, y, app.colour);
      previousX = x;
      previousY = y;
    });
  }
  if (leftOfCanvas(mouse.x)) openTitleBox(program, " Draw...", kToolDraw);
}

}  // namespace kolvex
