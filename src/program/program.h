// A run of the program: its state record, the mouse routine's code area and
// the machine it draws on. Every routine of the program takes it.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "program/app_state.h"

namespace kolvex {

struct Program {
  explicit Program(Machine& machine) : machine(machine), screen(machine.screen) {}

  Machine& machine;
  Screen& screen;
  AppState app;
  std::array<std::uint8_t, 53> mouseCodeArea{};
};

}  // namespace kolvex
