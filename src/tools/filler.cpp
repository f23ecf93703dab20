/*
 * Opens the Fill box and sets app.filler; boxAction and circleAction fill only when it equals 1.
 */
#include "tools/filler.h"

#include "tools/option_boxes.h"

namespace kolvex {

void fillCommand(Program& program) {
  openFillBox(program);
}

void fillOnCommand(Program& program) {
  program.app.filler = 1;
}

void fillOffCommand(Program& program) {
  program.app.filler = 0;
}

}  // namespace kolvex
