// The gateway to the mouse driver: the stored routine and its call.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "program/program.h"

namespace kolvex {

// The routine, as three lines of two-digit hexadecimal items.
extern const std::array<std::string_view, 3> kMouseRoutineText;

// Stores the 53 bytes of the routine in program.mouseCodeArea.
void loadMouseRoutine(Program& program);

// Calls the driver with ax, bx, cx, dx and writes the registers back. With
// no routine installed (first word 0) the program stops with a MouseStop.
void callMouseDriver(Program& program, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                     std::int16_t& dx);

}  // namespace kolvex
