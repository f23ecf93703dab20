// The filler switch: whether Box and Circle fill what they draw.
#pragma once

#include "program/program.h"

namespace kolvex {

void fillCommand(Program& program);     // "FILL": the Fill option box
void fillOnCommand(Program& program);   // "FILLON"
void fillOffCommand(Program& program);  // "FILLOFF"

}  // namespace kolvex
