// The menu bar: its frame, the FILE and EDIT menus and one-line titles.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

// The menu bar's inner strip right of the FILE and EDIT titles, which "SHOW"
// and the prompts there clear (corners included).
struct MenuStrip {
  static constexpr int x1 = 101, y1 = 8, x2 = 634, y2 = 31;
};

// "DEFAULT", "FILE", "EDIT" or "SHOW" (prints `title`); anything else: error 39.
void drawMenu(Program& program, const std::string& name, const std::string& title);

}  // namespace kolvex
