#include "app/headless_run.h"

#include "core/program.h"
#include "core/start_up.h"
#include "core/state_json.h"
#include "platform/platform.h"

namespace kolvex {

RunOutcome runScript(std::string_view scriptText, const HeadlessOptions& options) {
  HeadlessMachine machine(parseScript(scriptText), options);
  Platform platform(machine);
  Program program(platform);
  RunOutcome out;
  out.status = runProgram(program);
  platform.files.abandonAll();  // a save cut short never replaces a file
  out.screen = platform.screen.snapshot();
  out.app = program.app;
  out.textColour = platform.screen.textColour();
  out.cursorRow = platform.screen.cursorRow();
  out.cursorColumn = platform.screen.cursorColumn();
  out.stateJson = stateJson(program);
  return out;
}

}  // namespace kolvex
