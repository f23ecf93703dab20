// The menu bar: its frame, the FILE and EDIT menus and one-line titles.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

// "DEFAULT", "FILE", "EDIT" or "SHOW" (prints `title`); anything else: error 39.
void drawMenu(Program& program, const std::string& name, const std::string& title);

}  // namespace kolvex
