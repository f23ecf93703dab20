// The Text tool, the filler switch and the thickness setting.
#pragma once

#include "program/program.h"

namespace kolvex {

void textAction(Program& program);
void fillCommand(Program& program);       // "FILL": the Fill option box
void fillOnCommand(Program& program);     // "FILLON"
void fillOffCommand(Program& program);    // "FILLOFF"
void thicknessCommand(Program& program);  // "THICKNESS": asks for the brush radius

}  // namespace kolvex
