// The brush thickness: the radius of Paint's dab.
#pragma once

#include "program/program.h"

namespace kolvex {

// "THICKNESS": asks for the brush radius in the menu strip; 1 to 25 is
// taken, anything else leaves it as it was. Then the Paint box again.
void thicknessCommand(Program& program);

}  // namespace kolvex
