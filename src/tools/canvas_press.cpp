// A press on the canvas: the current tool's routine does the work.
#include "tools/canvas_tools.h"
#include "tools/tool_registry.h"

namespace kolvex {

void canvasPress(Program& program) {
  const float tool = program.app.tool;
  for (const ToolRow& t : kTools) {
    if (tool == static_cast<float>(t.code)) {
      t.run(program);
      return;
    }
  }
}

}  // namespace kolvex
