#include "tools/text_tool.h"

#include <cstdint>
#include <string>
#include <vector>

#include "machine/line_input.h"
#include "machine/numbers.h"
#include "mouse/mouse_commands.h"
#include "tools/option_boxes.h"
#include "ui/menus.h"

namespace kolvex {

namespace {

// Answers typed in the menu strip stay in its row 2, up to column 79 (the
// cells inside (101,8)-(634,31)): a mistyped answer never writes over the
// canvas below or scrolls the screen.
constexpr InputArea kStripArea{2, 79};

// Clears the menu strip and puts the cursor where its titles start, ready
// for a prompt. The prompt is left on the black strip (no top-bar tint).
void promptInStrip(Program& program) {
  program.screen.fillBox(MenuStrip::x1, MenuStrip::y1, MenuStrip::x2, MenuStrip::y2, 0);
  program.screen.locate(2, 15);
}

}  // namespace

void textAction(Program& program) {
  AppState& app = program.app;
  Screen& s = program.screen;
  const MouseState& mouse = app.mouse;  // as the main loop read it

  if (mouse.x < 55) {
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
  passes = 0;

  // Rows divide by 19.2 held in single precision (19.200000762939453, a
  // little above 19.2) with the quotient and the sum kept wide, so y = 144
  // and y = 336 give rows 9 and 19 rather than ties. Pure single-precision
  // arithmetic would round the quotients to 7.5 and 17.5 and give 10 and 20.
  constexpr double kRowDivisor = static_cast<double>(19.2f);
  const double row = static_cast<double>(mouse.y) / kRowDivisor + 2.0;
  const double column = static_cast<double>(mouse.x) / 8.0;
  s.locate(static_cast<double>(roundHalfEven(row)), static_cast<double>(roundHalfEven(column)));
  s.setTextColour(app.colour);
  mouseCommand(program, "hide");
  s.print(typed, true);
  mouseCommand(program, "show");
  s.setTextColour(7);
  drawMenu(program, "SHOW", " Text tool...");
}

void fillCommand(Program& program) {
  openFillBox(program);
}

void fillOnCommand(Program& program) {
  program.app.filler = 1;
}

void fillOffCommand(Program& program) {
  program.app.filler = 0;
}

// The prompt borrows the menu strip: what it showed (the Paint box, or the
// Fill box whose OFF press fired this cell's slot too) is put back as it was
// afterwards, and the tool and the option slots are left alone.
void thicknessCommand(Program& program) {
  Screen& s = program.screen;
  constexpr int width = MenuStrip::x2 - MenuStrip::x1 + 1,
                height = MenuStrip::y2 - MenuStrip::y1 + 1;
  std::vector<std::int32_t> strip((imageBlockBytes(width, height) + 3) / 4);
  s.copyOut(MenuStrip::x1, MenuStrip::y1, MenuStrip::x2, MenuStrip::y2, strip);
  promptInStrip(program);
  const long radius = roundHalfEven(inputNumber(program.machine, "Thickness 1-25", kStripArea));
  if (radius >= 1 && radius <= 25) program.app.brushRadius = static_cast<float>(radius);
  s.put(MenuStrip::x1, MenuStrip::y1, strip, PutAction::Pset);
}

}  // namespace kolvex
