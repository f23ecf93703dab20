#include "tools/thickness.h"

#include <cstdint>
#include <vector>

#include "machine/line_input.h"
#include "machine/numbers.h"
#include "program/layout.h"
#include "tools/option_boxes.h"

namespace kolvex {

// The prompt borrows the menu strip: what it showed (the Paint box, or the
// Fill box whose OFF press fired this cell's slot too) is put back as it was
// afterwards, and the tool and the option slots are left alone.
void thicknessCommand(Program& program) {
  Screen& s = program.screen;
  const ScreenRect& strip = kMenuStrip;
  std::vector<std::int32_t> shown((imageBlockBytes(strip.width(), strip.height()) + 3) / 4);
  s.copyOut(strip.x1, strip.y1, strip.x2, strip.y2, shown);
  promptInStrip(program);
  const long radius = roundHalfEven(inputNumber(program.machine, "Thickness 1-25", kStripArea));
  if (radius >= 1 && radius <= 25) program.app.brushRadius = static_cast<float>(radius);
  s.put(strip.x1, strip.y1, shown, PutAction::Pset);
}

}  // namespace kolvex
