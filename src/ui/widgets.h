// Two small drawing helpers: the progress bar and the palette write.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

// One frame of the progress bar at (x, y); mode "end" erases it.
void drawBar(Program& program, float length, float x, float y, const std::string& mode);

// Writes DAC register `index` (rounded, low byte) with the three levels.
void setDacColour(Program& program, float index, float red, float green, float blue);

}  // namespace kolvex
