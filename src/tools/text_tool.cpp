// Placeholder: being written.
#include "tools/text_tool.h"

namespace kolvex {

void textAction(Program&) {}
void fillCommand(Program&) {}
void fillOnCommand(Program&) {}
void fillOffCommand(Program&) {}
void thicknessCommand(Program&) {}

}  // namespace kolvex
