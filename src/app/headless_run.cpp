#include "app/headless_run.h"

#include <memory>

#include "core/program.h"
#include "core/start_up.h"
#include "core/state_json.h"
#include "platform/platform.h"

namespace kolvex {

RunOutcome runScript(std::string_view scriptText, const HeadlessOptions& options) {
  HeadlessMachine machine(parseScript(scriptText), options);
  Platform platform(machine);
  auto owned = std::make_unique<Program>(platform);
  Program& program = *owned;
  RunOutcome out;
  out.status = runProgram(program);
  platform.files.abandonAll();  // a save cut short never replaces a file
  // The screen as the program left it goes to the shots still waiting.
  platform.present();
  machine.finish();
  out.shotErrors = machine.shotErrors();
  out.screen = platform.screen.snapshot();
  out.app = program.app;
  out.textColour = platform.screen.textColour();
  out.cursorRow = platform.screen.cursorRow();
  out.cursorColumn = platform.screen.cursorColumn();
  out.stateJson = stateJson(program);
  return out;
}

}  // namespace kolvex
