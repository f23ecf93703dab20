// The command dispatcher: carries out one named command.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

// Runs the command named `command` to its end. An unknown name: error 39.
void dispatchCommand(Program& program, const std::string& command);

// Sets the current colour and fills the colour swatch (kColourSwatch).
void selectColour(Program& program, float colour);

}  // namespace kolvex
