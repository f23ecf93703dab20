// The command dispatcher: carries out one named command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/program.h"

namespace kolvex {

// The dispatcher's two scratch image arrays of 16-bit elements 0..15000,
// sized by the file dialogues while they run and released on every return.
struct DispatchScratch {
  std::vector<std::int16_t> left, right;
};

// Runs the command named `command` to its end. An unknown name: error 39.
void dispatchCommand(Program& program, const std::string& command);

// Sets the current colour and fills the colour swatch (6,341)-(54,359).
void selectColour(Program& program, float colour);

}  // namespace kolvex
