// A run of the program: its state record, the mouse routine's code area and
// the platform it draws on. Every routine of the program takes it.
#pragma once

#include <array>
#include <cstdint>

#include "core/app_state.h"
#include "platform/platform.h"

namespace kolvex {

struct Program {
  explicit Program(Platform& platform) : platform(platform), screen(platform.screen) {}

  Platform& platform;
  Screen& screen;
  AppState app;
  std::array<std::uint8_t, 53> mouseCodeArea{};
};

}  // namespace kolvex
