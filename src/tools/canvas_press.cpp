// A press on the canvas: the current tool's routine does the work.
#include <array>

#include "tools/canvas_tools.h"
#include "tools/text_tool.h"

namespace kolvex {

namespace {

struct ToolRoutine {
  ToolCode code;
  void (*run)(Program&);
};

// Compared in this order. No command sets code 4 or anything above 8.
constexpr std::array<ToolRoutine, 8> kToolRoutines = {{
    {kToolInitial, paintAction},  // the start-up tool draws like Paint
    {kToolPaint, paintAction},
    {kToolBox, boxAction},
    {kToolCircle, circleAction},
    {kToolDraw, drawAction},
    {kToolLine, lineAction},
    {kToolText, textAction},
    {kToolSpray, sprayAction},
}};

}  // namespace

void canvasPress(Program& program) {
  const float tool = program.app.tool;
  for (const ToolRoutine& t : kToolRoutines) {
    if (tool == static_cast<float>(t.code)) {
      t.run(program);
      return;
    }
  }
}

}  // namespace kolvex
