// Placeholder: being written.
#include "platform/sdl/sdl_machine.h"
#include <stdexcept>

namespace kolvex {

std::unique_ptr<Machine> makeDesktopMachine(const DesktopOptions&) {
  throw std::runtime_error("no desktop yet");
}

}  // namespace kolvex
