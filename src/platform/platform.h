// The platform a run uses: the machine's host, the screen, the mouse driver
// stand-in and the file channels, with the input reads that present the
// screen before they look at the host.
#pragma once

#include <string>

#include "platform/file_channels.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/screen.h"

namespace kolvex {

class Platform {
 public:
  explicit Platform(Machine& machine) : machine(machine), mouse(*this) {}
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Hands the current frame to the host.
  void present();
  // One waiting key or "" (presents first).
  std::string readKey();
  // Waits for a key (presents first).
  std::string waitKey();

  Machine& machine;
  Screen screen;
  MouseDriver mouse;
  FileChannels files;
};

}  // namespace kolvex
