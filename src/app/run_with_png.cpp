/*
 * Gives the session its image reader first, since `openFile` goes straight into the run that
 * follows.
 */
#include "app/run_with_png.h"

#include "app/convert.h"
#include "core/run_program.h"

namespace kolvex {

int runWithPngReader(Program& program, Session& session,
                     const std::optional<std::string>& openFile) {
  session.setImageReader(readImageForCanvas);
  return runProgram(program, session, openFile);
}

}  // namespace kolvex
