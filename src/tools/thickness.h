// The brush thickness: the radius of Paint's dab.
#pragma once

#include "program/program.h"

namespace kolvex {

// "THICKNESS": asks for the brush radius in the menu strip, telling the
// radius now; 1 to 25 is taken, another number is noted in the strip and
// asked again, a blank answer leaves the radius as it was. Then the strip
// as it was.
void thicknessCommand(Program& program);

}  // namespace kolvex
