// Placeholder: being written.
#include "files/file_commands.h"
#include "platform/errors.h"

namespace kolvex {

void saveAsCommand(Program&, DispatchScratch&) {}
void loadCommand(Program&, DispatchScratch&) {}
void newCommand(Program&) {}
void backgroundCommand(Program&) {}
void exitCommand(Program&) {
  throw ProgramEnd{0};
}

}  // namespace kolvex
