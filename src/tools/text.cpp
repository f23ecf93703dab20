// The Text tool: a line typed in the menu strip, printed where the canvas
// was pressed.
#include <string>
#include <vector>

#include "machine/line_input.h"
#include "machine/numbers.h"
#include "mouse/mouse_commands.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/option_boxes.h"
#include "ui/menus.h"

namespace kolvex {

void textAction(Program& program) {
  AppState& app = program.app;
  Screen& s = program.screen;
  const MouseState& mouse = app.mouse;  // as the main loop read it

  if (leftOfTextEdge(mouse.x)) {
    app.tool = kToolText;
    drawMenu(program, "SHOW", " Text tool...");
    return;
  }

  std::string typed;
  float passes = 0;
  while (mouse.buttons == 1 && passes == 0) {
    passes += 1;
    promptInStrip(program);
    typed = inputText(program.machine, "TYPE", kStripArea);
  }

  // Rows divide by 19.2 held in single precision (19.200000762939453, a
  // little above 19.2) with the quotient and the sum kept wide, so y = 144
  // and y = 336 give rows 9 and 19 rather than ties. Pure single-precision
  // arithmetic would round the quotients to 7.5 and 17.5 and give 10 and 20.
  constexpr double kRowDivisor = static_cast<double>(19.2f);
  const double row = static_cast<double>(mouse.y) / kRowDivisor + 2.0;
  const double column = static_cast<double>(mouse.x) / 8.0;
  s.locate(static_cast<double>(roundHalfEven(row)), static_cast<double>(roundHalfEven(column)));
  s.setTextColour(app.colour);
  withPointerHidden(program, [&] { s.print(typed, true); });
  s.setTextColour(7);
  drawMenu(program, "SHOW", " Text tool...");
}

}  // namespace kolvex
