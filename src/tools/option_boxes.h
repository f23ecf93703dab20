// The option boxes that tools open in the menu bar.
#pragma once

#include <string>

#include "machine/line_input.h"
#include "program/program.h"

namespace kolvex {

// Answers typed in the menu strip stay in its row 2, up to column 79 (the
// cells inside kMenuStrip): a mistyped answer never writes over the canvas
// below or scrolls the screen.
inline constexpr InputArea kStripArea{2, 79};

// Clears the menu strip and puts the cursor where its titles start, ready
// for a prompt. The prompt is left on the black strip (no top-bar tint).
void promptInStrip(Program& program);

void openPaintBox(Program& program);  // three cells and slots 1-4, tool := 1
void openFillBox(Program& program);   // ON and OFF cells, slots 1 and 2
// Title-only boxes: Box, Circle, Draw, Line (title first, then the tool code).
void openTitleBox(Program& program, const std::string& title, float tool);

}  // namespace kolvex
