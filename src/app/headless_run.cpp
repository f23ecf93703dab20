#include "app/headless_run.h"

#include <memory>

#include "core/program.h"
#include "core/start_up.h"
#include "core/state_json.h"
#include "files/file_commands.h"
#include "platform/platform.h"

namespace kolvex {

int runProgramOpening(Program& program, const std::optional<std::string>& openFile) {
  if (!openFile) return runProgram(program);
  return runProgram(program, [&](Program& p) {
    startUp(p);
    openPicture(p, *openFile);
    mainLoop(p);
  });
}

RunOutcome runScript(std::string_view scriptText, const HeadlessOptions& options,
                     const std::optional<std::string>& openFile) {
  HeadlessMachine machine(parseScript(scriptText), options);
  Platform platform(machine);
  auto owned = std::make_unique<Program>(platform);
  Program& program = *owned;
  RunOutcome out;
  out.status = runProgramOpening(program, openFile);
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
