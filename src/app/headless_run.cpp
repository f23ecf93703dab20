#include "app/headless_run.h"

#include <ios>
#include <memory>
#include <sstream>

#include "app/png_image.h"
#include "app/run_with_png.h"
#include "app/state_json.h"
#include "files/file_commands.h"
#include "machine/machine.h"
#include "program/program.h"

namespace kolvex {

RunOutcome runScript(std::string_view scriptText, const HeadlessOptions& options,
                     const std::optional<std::string>& openFile) {
  std::istringstream in{std::string(scriptText)};
  return runScript(in, options, openFile);
}

RunOutcome runScript(std::istream& script, const HeadlessOptions& options,
                     const std::optional<std::string>& openFile) {
  const ScriptSummary summary = checkScript(script);
  if (script.bad()) throw std::ios_base::failure("the script cannot be read");
  script.clear();
  if (!script.seekg(0)) throw std::ios_base::failure("the script cannot be read again");
  ScriptReader reader(script);
  HeadlessOptions withShots = options;
  if (!withShots.writeShot) withShots.writeShot = writeScreenPng;
  HeadlessHost host([&reader] { return reader.next(); }, summary.date, withShots);
  Machine machine(host);
  auto owned = std::make_unique<Program>(machine);
  Program& program = *owned;
  RunOutcome out;
  Session session(program);
  out.status = runWithPngReader(program, session, openFile);
  machine.files.abandonAll();  // a save cut short never replaces a file
  // The screen as the program left it goes to the shots still waiting.
  machine.present();
  host.finish();
  out.shotErrors = host.shotErrors();
  out.screen = machine.screen.snapshot();
  out.app = program.app;
  out.textColour = machine.screen.textColour();
  out.cursorRow = machine.screen.cursorRow();
  out.cursorColumn = machine.screen.cursorColumn();
  out.stateJson = stateJson(program);
  out.pictureStatus = session.status();
  out.undoSteps = session.history().steps();
  out.undoBytes = session.history().bytes();
  if (session.begun() && !session.pictureKept())
    out.unsavedPicture = std::make_shared<ScreenImage>(session.picture());
  return out;
}

}  // namespace kolvex
