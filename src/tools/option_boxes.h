// The option boxes that tools open in the menu bar.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

void openPaintBox(Program& program);  // three cells and slots 1-4, tool := 1
void openFillBox(Program& program);   // ON and OFF cells, slots 1 and 2
// Title-only boxes: Box, Circle, Draw, Line (title first, then the tool code).
void openTitleBox(Program& program, const std::string& title, float tool);

}  // namespace kolvex
