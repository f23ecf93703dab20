// The run: start-up and the main loop under the one catch of the error end
// and the mouse stops, and the exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "program/program.h"

namespace kolvex {

class Session;

// Runs start-up and the main loop; the one place that catches the error
// end and the mouse stops. Returns the exit status: 0 after Esc, EXIT, a
// closed window or a used-up script; the error number after an error end;
// 1 after a mouse stop. The run has a session of its own (undo, redo and
// opening for the host, the picture's status for its title).
int runProgram(Program& program);
// The same with the caller's session, which tells afterwards whether the
// picture was kept; with `openFile`, that file is opened right after
// start-up (Session::open, as `kolvex FILE`). The session's end() is called
// however the run ends, before an error's message is shown.
int runProgram(Program& program, Session& session,
               const std::optional<std::string>& openFile = std::nullopt);
// The same with another body in place of start-up and the main loop.
int runProgram(Program& program, const std::function<void(Program&)>& body);

}  // namespace kolvex
