// What each tool does on the canvas. Each routine opens its option box when
// the pointer is off the canvas and draws when it comes from a press on the
// canvas; tools/tool_registry.h says which routine belongs to which tool.
#pragma once

#include "program/program.h"

namespace kolvex {

void canvasPress(Program& program);  // runs the current tool's routine
void paintAction(Program& program);  // one brush dab
void sprayAction(Program& program);  // one random dot
void boxAction(Program& program);
void circleAction(Program& program);
void drawAction(Program& program);  // freehand stroke
void lineAction(Program& program);
void textAction(Program& program);  // types a line where the canvas was pressed

// The drag of Box, Circle and Line: polls until released.
void dragPoll(Program& program, float& anchorX, float& anchorY);

}  // namespace kolvex
