#include "ui/panels.h"

#include <array>
#include <cstdint>

#include "machine/errors.h"

namespace kolvex {

namespace {

// The tool panel down the left edge: labels, cell dividers, the colour grid,
// then a grey tile OR-ed over the tool cells.
void drawLeftPanel(Program& program, std::array<std::int32_t, 51>& tileBlock) {
  Screen& s = program.screen;
  s.setTextColour(2);
  s.fillBox(5, 20, 10, 30, 8);
  // An 8 x 13 tile: a 6 x 11 grey box inside a black rim (the screen is clear).
  s.copyOut(4, 19, 11, 31, tileBlock);

  struct Label {
    float row;
    const char* text;
  };
  static constexpr std::array<Label, 7> kLabels = {{{5, "Paint"},
                                                    {8, "Box"},
                                                    {10, "Circle"},
                                                    {13, "Fill"},
                                                    {16, "Draw"},
                                                    {18, "Line"},
                                                    {20, "Text"}}};
  for (const Label& label : kLabels) {
    s.locate(label.row, 2);
    s.print(label.text, true);
  }

  s.box(5, 20, 55, 460, 14);
  for (float y = 60; y <= 340; y += 40) s.line(5, y, 55, y, 14);
  for (float y = 360; y <= 440; y += 20) s.line(5, y, 55, y, 14);
  s.line(30, 360, 30, 460, 14);

  // The colour grid: 1 to 5 down the right column; 6, 15, 8, 14, 10 down the
  // left one (7 and 9 are swapped for 15 and 14 while their cell is filled).
  float right = 0;
  float left = 5;
  for (float y = 362; y <= 458; y += 20) {
    right += 1;
    left += 1;
    s.floodFill(32, y, right, 14);
    if (left == 7) left = 15;
    if (left == 9) left = 14;
    s.floodFill(7, y, left, 14);
    if (left == 15) left = 7;
    if (left == 14) left = 9;
  }

  // The intensity bit over x 6-56, y 21-341: grey cells, light-green labels.
  for (float x = 5; x <= 50; x += 5)
    for (float y = 20; y <= 330; y += 5) s.put(x, y, tileBlock, PutAction::Or);
}

// The strip along the foot of the screen: the date and three colour cells.
void drawBottomStrip(Program& program, std::array<std::int32_t, 51>& tileBlock) {
  Screen& s = program.screen;
  s.fillBox(55, 430, 65, 440, 8);
  s.copyOut(55, 430, 65, 440, tileBlock);  // 11 x 11, grey throughout
  s.line(55, 430, 635, 430, 14);
  s.setTextColour(7);
  s.locate(28, 20);
  s.print(program.app.dateText, true);

  // The intensity bit over (55,430)-(635,460): grey strip, white date.
  for (float x = 55; x <= 625; x += 5)
    for (float y = 430; y <= 450; y += 5) s.put(x, y, tileBlock, PutAction::Or);

  for (float x = 55; x <= 115; x += 20) s.line(x, 430, x, 460, 14);
  s.fillBox(56, 431, 74, 459, 0);
  s.fillBox(76, 431, 94, 459, 12);
  s.fillBox(96, 431, 114, 459, 11);
  s.box(55, 430, 635, 460, 14);
}

}  // namespace

void drawPanel(Program& program, const std::string& name) {
  // The tile that is stamped over a panel; 51 elements hold the largest one.
  std::array<std::int32_t, 51> tileBlock{};
  if (name == "LEFT") {
    drawLeftPanel(program, tileBlock);
  } else if (name == "DOWN") {
    drawBottomStrip(program, tileBlock);
  } else if (name == "TOP") {
    return;
  } else {
    raiseError(kCaseElseExpected, "drawPanel");
  }
}

}  // namespace kolvex
