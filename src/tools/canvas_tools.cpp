// Placeholder: being written.
#include "tools/canvas_tools.h"

namespace kolvex {

void canvasPress(Program&) {}
void paintAction(Program&) {}
void sprayAction(Program&) {}
// Both references stay as the caller set them, so a caller must initialise its anchors first.
void dragPoll(Program&, float&, float&) {}
void boxAction(Program&) {}
void circleAction(Program&) {}
void drawAction(Program&) {}
void lineAction(Program&) {}

}  // namespace kolvex
