// The desktop host: an SDL2 window showing the screen.
//
// The window is titled "Kolvex 2.0", then as showPictureStatus says, and
// shows the 640 x 480 screen scaled by a whole factor, nearest-neighbour,
// centred with black bars when the window has another shape; Alt+Enter
// switches between window and full screen. The driver's pointer is drawn
// over the screen as an arrow; the desktop's own cursor is hidden over the
// window. Closing the window ends the run as EXIT does (ProgramEnd with
// status 0 from the next read); so do SIGINT, SIGTERM, SIGHUP and SIGQUIT once
// catchEndSignals() is in place.
//
// Ctrl+Z (undo), Ctrl+Y and Ctrl+Shift+Z (redo), Ctrl+S (save) and a file
// dropped on the window (open) are the host's own: they never reach the
// program's keyboard buffer, and become requests for the main loop
// (takeRequest). While a dialogue waits for typing or a key they do
// nothing. A note (showNote) is the title for two seconds (noteTitle).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/host.h"

namespace kolvex {

struct DesktopOptions {
  int scale = 0;                // 0: the largest whole factor that fits the desktop (at least 1);
                                // a larger one than fits is lowered to that, with a line on stderr
  bool fullscreen = false;      // start in desktop full screen
  std::optional<Date> date;     // --date; else today's local date
  std::optional<double> clock;  // --clock; else the local time of day
  // Called when the connection to an X display is lost, from inside the
  // display library, which ends the process (status 1) right after: what
  // must be kept is kept here. Never called from a signal handler.
  void (*displayLost)() = nullptr;
};

// Opens the window; throws std::runtime_error (with SDL's message) when no
// display, window or renderer can be had.
std::unique_ptr<Host> makeDesktopHost(const DesktopOptions& options);

}  // namespace kolvex
