#include "tools/option_boxes.h"

#include "program/layout.h"
#include "ui/menus.h"

namespace kolvex {

void promptInStrip(Program& program) {
  const ScreenRect& strip = kMenuStrip;
  program.screen.fillBox(strip.x1, strip.y1, strip.x2, strip.y2, 0);
  program.screen.locate(2, 15);
}

void openPaintBox(Program& program) {
  Screen& s = program.screen;
  drawMenu(program, "SHOW", " Paint    Spray    Set Thickness");
  // Three cells, x 100-165, 165-235 and 235-370, each drawn from where the
  // previous outline ended.
  s.box(100, 7, 370, 32, 14);
  s.box(370, 32, 235, 7, 14);
  s.box(235, 7, 165, 32, 14);
  program.app.optionSlots = {
      {{"PAINT", 100, 7, 165, 32}, {"SPRAY", 165, 7, 235, 32}, {"THICKNESS", 235, 7, 370, 32}, {}}};
  program.app.tool = kToolPaint;
}

void openFillBox(Program& program) {
  Screen& s = program.screen;
  drawMenu(program, "SHOW", "Set filler :-  ON   OFF");
  s.line(225, 7, 225, 32, 14);
  s.line(265, 7, 265, 32, 14);
  s.line(300, 7, 300, 32, 14);
  // Slots 3 and 4 keep what an earlier box or menu bound there.
  program.app.optionSlots[0] = {"FILLON", 225, 7, 265, 32};
  program.app.optionSlots[1] = {"FILLOFF", 265, 7, 300, 32};
}

void openTitleBox(Program& program, const std::string& title, float tool) {
  drawMenu(program, "SHOW", title);
  program.app.tool = tool;
}

}  // namespace kolvex
