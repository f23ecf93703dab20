#include "tools/thickness.h"

#include "machine/line_input.h"
#include "machine/numbers.h"
#include "tools/option_boxes.h"

namespace kolvex {

void thicknessCommand(Program& program) {
  promptInStrip(program);
  const long radius = roundHalfEven(inputNumber(program.machine, "Thickness 1-25", kStripArea));
  if (radius >= 1 && radius <= 25) program.app.brushRadius = static_cast<float>(radius);
  openPaintBox(program);
}

}  // namespace kolvex
