// The tools: for each, its code in AppState::tool, the command that selects
// and runs it, and its routine. canvasPress() finds the current tool's
// routine here, and the dispatcher takes the tools' commands from here.
//
// A new tool: its routine in a file of its own (declared in canvas_tools.h),
// its row here, and its command's place in the dispatcher's list (a check
// there fails until it has one).
#pragma once

#include <array>

#include "program/app_state.h"
#include "program/program.h"
#include "tools/canvas_tools.h"

namespace kolvex {

struct ToolRow {
  ToolCode code;
  const char* command;  // nullptr: no command selects it
  void (*run)(Program&);
};

// Compared in this order. No command sets code 4 or anything above 8.
inline constexpr std::array<ToolRow, 8> kTools = {{
    {kToolInitial, nullptr, paintAction},  // the start-up tool draws like Paint
    {kToolPaint, "PAINT", paintAction},
    {kToolBox, "BOX", boxAction},
    {kToolCircle, "CIRCLE", circleAction},
    {kToolDraw, "DRAW", drawAction},
    {kToolLine, "LINE", lineAction},
    {kToolText, "TEXT", textAction},
    {kToolSpray, "SPRAY", sprayAction},
}};

// The row of the tool with `code` (one that is in the table).
constexpr const ToolRow& toolRow(ToolCode code) {
  for (const ToolRow& row : kTools)
    if (row.code == code) return row;
  throw "no such tool";  // in a constant expression: a compile error
}

}  // namespace kolvex
