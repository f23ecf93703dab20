// The left tool panel and the bottom strip.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

// "LEFT", "DOWN" or "TOP" (draws nothing); anything else: error 39.
void drawPanel(Program& program, const std::string& name);

}  // namespace kolvex
