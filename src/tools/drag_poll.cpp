// The drag of Box, Circle and Line: poll until the button state is no longer
// the left button alone. Nothing is drawn meanwhile.
#include "mouse/mouse_commands.h"
#include "tools/canvas_tools.h"

namespace kolvex {

void dragPoll(Program& program, float& anchorX, float& anchorY) {
  MouseState& mouse = program.app.mouse;
  float counter = 0;
  while (mouse.buttons == 1) {
    mouseCommand(program, "get");
    counter += 1;
    if (counter == 1) {  // the anchor is the first polled point
      anchorX = mouse.x;
      anchorY = mouse.y;
    }
  }
  // The release point is what the last poll left in the mouse state.
}

}  // namespace kolvex
