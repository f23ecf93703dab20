#include "ui/widgets.h"

#include "machine/numbers.h"

namespace kolvex {

void drawBar(Program& program, float length, float x, float y, const std::string& mode) {
  Screen& s = program.screen;
  s.box(x, y, x + 100.0f, y + 20.0f, 15);
  s.fillBox(x + 1.0f, y + 1.0f, x + length + 1.0f, y + 19.0f, 14);
  if (mode == "end") s.fillBox(x, y, x + 100.0f, y + 20.0f, 0);
}

void setDacColour(Program& program, float index, float red, float green, float blue) {
  // Only the low byte of each rounded value reaches the DAC ports. The
  // screen keeps the 16 registers the 16-colour mode shows and the DAC takes
  // 6 bits per level, so the index is taken modulo 16 and each level modulo
  // 64. The program's callers stay within 0-15 and 0-63; a legacy picture
  // file's levels may be anything a single-precision number holds.
  program.screen.setDac(roundedLowByte(index) & 15, roundedLowByte(red) & 63,
                        roundedLowByte(green) & 63, roundedLowByte(blue) & 63);
}

}  // namespace kolvex
