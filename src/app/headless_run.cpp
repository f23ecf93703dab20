#include "app/headless_run.h"

#include <ios>
#include <memory>
#include <sstream>

#include "app/live_file.h"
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
                     const std::optional<std::string>& openFile, LiveFile* live) {
  const bool again = script.tellg() != std::streampos(-1);
  std::optional<Date> scriptDate;
  std::optional<ScriptLine> first;
  if (again) {
    scriptDate = checkScript(script).date;
    if (script.bad()) throw std::ios_base::failure("the script cannot be read");
    script.clear();
    if (!script.seekg(0)) throw std::ios_base::failure("the script cannot be read again");
  }
  ScriptReader reader(script);
  if (!again) {
    // The date is taken at start-up, before the run reads anything: only a
    // first command can give it.
    first = reader.next();
    if (first && first->kind == ScriptLine::Kind::Date) scriptDate = first->date;
  }
  RunOutcome out;
  // A bad line the run reaches ends the script there; the run ends as it
  // ends at the script's end, with its shots and outputs.
  auto next = [&, given = first.has_value()]() mutable -> std::optional<ScriptLine> {
    if (out.scriptError) return std::nullopt;
    if (given) {
      given = false;
      return std::move(first);
    }
    try {
      std::optional<ScriptLine> line = reader.next();
      if (!again && line && line->kind == ScriptLine::Kind::Date)
        throw ScriptError(line->lineNumber,
                          "a script read from a pipe takes a 'date' line only as its first "
                          "command");
      return line;
    } catch (const ScriptError& e) {
      out.scriptError = e;
      return std::nullopt;
    }
  };
  HeadlessOptions withShots = options;
  if (!withShots.writeShot) withShots.writeShot = writeScreenPng;
  HeadlessHost host(next, scriptDate, withShots);
  Machine machine(host);
  auto owned = std::make_unique<Program>(machine);
  Program& program = *owned;
  Session session(program);
  // The live file stops watching before the session goes, however the run
  // ends (an exception too).
  struct StopWatching {
    LiveFile* live;
    ~StopWatching() {
      if (live) live->stop();
    }
  } stopWatching{live};
  if (live) live->watch(session);
  out.status = runWithPngReader(program, session, openFile);
  if (live) live->stop();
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
  out.notes = host.notes();
  out.undoSteps = session.history().steps();
  out.undoBytes = session.history().bytes();
  if (session.begun() && !session.pictureKept())
    out.unsavedPicture = std::make_shared<ScreenImage>(session.picture());
  return out;
}

}  // namespace kolvex
