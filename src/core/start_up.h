// Start-up: the screen and the state record as the first pass finds them.
#pragma once

#include "program/program.h"

namespace kolvex {

// Prepares the screen and the state record.
void startUp(Program& program);

}  // namespace kolvex
