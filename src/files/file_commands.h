// The FILE and EDIT menu commands: Save as, Load, New, Background, Exit.
#pragma once

#include "core/dispatch.h"
#include "core/program.h"

namespace kolvex {

void saveAsCommand(Program& program, DispatchScratch& scratch);
void loadCommand(Program& program, DispatchScratch& scratch);
void newCommand(Program& program);
void backgroundCommand(Program& program);
[[noreturn]] void exitCommand(Program& program);

}  // namespace kolvex
