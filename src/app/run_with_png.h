// The run the command line starts, in the window and headless alike: the
// session reads images (PNG, JPEG, GIF, WebP) as `kolvex convert` does.
#pragma once

#include <optional>
#include <string>

#include "core/session.h"
#include "program/program.h"

namespace kolvex {

// runProgram() with the session's image reader set to readImageForCanvas,
// so that `openFile` (if any), a dropped file and the host's open request
// take an image as convert reads it; `openFile` is opened right after start-up as
// Load would open it with that name typed. Returns the exit status.
int runWithPngReader(Program& program, Session& session,
                     const std::optional<std::string>& openFile);

}  // namespace kolvex
