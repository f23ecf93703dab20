// Runs the program headless from a script and keeps what the run left:
// the way tests, the command line and tools drive a whole run.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "hosts/headless/headless_host.h"
#include "machine/screen.h"
#include "program/app_state.h"
#include "program/program.h"

namespace kolvex {

class LiveFile;

struct RunOutcome {
  int status = 0;             // the exit status the program would end with
  Screen::Snapshot screen{};  // the screen at the end
  AppState app;               // the state record at the end
  int textColour = 0, cursorRow = 1, cursorColumn = 1;
  std::string stateJson;                // what --state writes
  std::vector<std::string> shotErrors;  // the script's shots that could not be written
  PictureStatus pictureStatus;          // the title's status at the end
  std::vector<std::string> notes;       // what the title said for a moment (Host::showNote)
  std::size_t undoSteps = 0;            // the steps the history held at the end
  std::size_t undoBytes = 0;            // and the memory they took
  // The picture as the run left it, when it was not kept (changed since it
  // was last saved or loaded whole); null when kept.
  std::shared_ptr<const ScreenImage> unsavedPicture;
  // A bad line that the run itself reached (in a script read only as the
  // run goes, or one that grew after it was checked): the run ended there as
  // at the script's end, its outputs made, and the caller reports the line.
  std::optional<ScriptError> scriptError;
};

// Runs the script `scriptText` (throws ScriptError on a bad line); with
// `openFile`, that picture is loaded right after start-up (`kolvex FILE`).
RunOutcome runScript(std::string_view scriptText, const HeadlessOptions& options = {},
                     const std::optional<std::string>& openFile = std::nullopt);

// The same for a script read from `script`. A stream that can go back to its
// start is read once to its end to check every line (a bad one throws
// ScriptError before the run starts; a stream that cannot be read throws
// std::ios_base::failure), then again line by line as the run goes. One
// that cannot (a pipe) is read only as the run goes: a bad first line
// throws, a later one ends the run there (RunOutcome::scriptError), and its
// `date` line counts only as its first command. Either way the run keeps no
// more of the script than the line being read. With `live`, the live file
// keeps the picture while the run goes (stopped, not removed, at its end).
RunOutcome runScript(std::istream& script, const HeadlessOptions& options = {},
                     const std::optional<std::string>& openFile = std::nullopt,
                     LiveFile* live = nullptr);

}  // namespace kolvex
