// The mouse commands: "get", "show", "hide", "position", "area", "coord".
#pragma once

#include <cstdint>
#include <string>

#include "program/program.h"

namespace kolvex {

// Carries out `command` with its four variables (by reference). Any other
// command stops the program with "Error - Wrong mouse command".
void mouseCommand(Program& program, const std::string& command, std::int16_t& first,
                  std::int16_t& second, std::int16_t& third, std::int16_t& fourth);

// The common call: `command` with four variables holding 0.
void mouseCommand(Program& program, const std::string& command);

// Hides the pointer, runs `draw`, and shows the pointer again. Only a
// normal return shows it: an error end or a stop inside `draw` leaves the
// screen as it then is.
template <typename Draw>
void withPointerHidden(Program& program, Draw&& draw) {
  mouseCommand(program, "hide");
  draw();
  mouseCommand(program, "show");
}

}  // namespace kolvex
