// The desktop host: an SDL2 window showing the screen.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace kolvex {

struct DesktopOptions {
  int scale = 0;  // 0: the largest whole factor that fits the desktop
  bool fullscreen = false;
  std::optional<Date> date;
  std::optional<double> clock;
};

// Opens the window; throws std::runtime_error when no display can be opened.
std::unique_ptr<Machine> makeDesktopMachine(const DesktopOptions& options);

}  // namespace kolvex
