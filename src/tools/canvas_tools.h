// What each tool does on the canvas, and how a tool becomes current.
// Each routine opens its option box when the pointer is off the canvas and
// draws when it comes from a press on the canvas.
#pragma once

#include "program/program.h"

namespace kolvex {

void canvasPress(Program& program);                               // runs the current tool's routine
void paintAction(Program& program);                               // one brush dab
void sprayAction(Program& program);                               // one random dot
void dragPoll(Program& program, float& anchorX, float& anchorY);  // polls until released
void boxAction(Program& program);
void circleAction(Program& program);
void drawAction(Program& program);  // freehand stroke
void lineAction(Program& program);

}  // namespace kolvex
