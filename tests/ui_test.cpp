// The screen furniture: the panels, the menu bar with its menus, the option
// boxes and the two small widgets, on the start-up screen and after presses.
#include <gtest/gtest.h>

#include <string>

#include "core/start_up.h"
#include "hosts/headless/headless_host.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "program/program.h"
#include "support/script_text.h"
#include "support/test_support.h"
#include "tools/option_boxes.h"
#include "ui/menus.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace kolvex {
namespace {

using test::at;
using test::countColour;
using test::press;
using test::pressButton;
using test::run;
using test::textMismatches;

// The Paint box's three words, each inside its cell (the cell walls cross
// the blanks between them).
int paintBoxTitleMismatches(const RunOutcome& r) {
  return textMismatches(r, 2, 15, " Paint", 15, 8) + textMismatches(r, 2, 25, "Spray", 15, 8) +
         textMismatches(r, 2, 34, "Set Thickness", 15, 8);
}

// The four slots as the FILE menu binds them.
void expectFileSlots(const AppState& app) {
  const OptionSlot want[4] = {{"EXIT", 320, 7, 365, 32},
                              {"SAVEAS", 250, 7, 320, 32},
                              {"LOAD", 200, 7, 250, 32},
                              {"NEW", 150, 7, 200, 32}};
  for (int i = 0; i < 4; ++i) {
    const OptionSlot& s = app.optionSlots[i];
    EXPECT_EQ(s.command, want[i].command) << "slot " << i + 1;
    EXPECT_EQ(s.x1, want[i].x1) << "slot " << i + 1;
    EXPECT_EQ(s.y1, want[i].y1) << "slot " << i + 1;
    EXPECT_EQ(s.x2, want[i].x2) << "slot " << i + 1;
    EXPECT_EQ(s.y2, want[i].y2) << "slot " << i + 1;
  }
}

void expectSlot(const OptionSlot& s, const OptionSlot& want) {
  EXPECT_EQ(s.command, want.command);
  EXPECT_EQ(s.x1, want.x1);
  EXPECT_EQ(s.y1, want.y1);
  EXPECT_EQ(s.x2, want.x2);
  EXPECT_EQ(s.y2, want.y2);
}

// How many pixels of the rectangle (corners inclusive) have `colour`.
int countOn(const Screen& s, int x1, int y1, int x2, int y2, int colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += s.pixel(x, y) == colour;
  return n;
}

// A program on a headless host with no script, for direct calls.
struct Bench {
  Bench() { program.screen.setMode(12); }
  HeadlessHost host{parseScript(""), HeadlessOptions{}};
  Machine machine{host};
  Program program{machine};
};

// ---------------------------------------------------------------- start-up

TEST(UiStartUp, FramesAndDividersAreYellow) {
  RunOutcome r = run("");
  struct Point {
    int x, y;
  } yellow[] = {// top bar outline and its two dividers
                {5, 7},
                {635, 7},
                {5, 32},
                {635, 32},
                {300, 7},
                {300, 32},
                {5, 20},
                {635, 20},
                {50, 7},
                {50, 20},
                {50, 32},
                {100, 7},
                {100, 20},
                {100, 32},
                // left panel frame and its dividers
                {5, 200},
                {55, 200},
                {5, 460},
                {30, 460},
                {55, 460},
                {20, 60},
                {20, 100},
                {20, 140},
                {20, 180},
                {20, 220},
                {20, 260},
                {20, 300},
                {20, 340},
                {20, 360},
                {20, 380},
                {20, 400},
                {20, 420},
                {20, 440},
                {30, 370},
                {30, 450},
                // canvas frame
                {56, 33},
                {635, 33},
                {56, 429},
                {635, 429},
                {300, 33},
                {300, 429},
                {56, 200},
                {635, 200},
                // bottom strip outline and swatch dividers
                {300, 430},
                {300, 460},
                {635, 445},
                {55, 445},
                {75, 445},
                {95, 445},
                {115, 445}};
  for (Point p : yellow) EXPECT_EQ(at(r, p.x, p.y), 14) << p.x << "," << p.y;
  // The layout's empty margins stay black.
  EXPECT_EQ(countColour(r, 0, 0, 639, 6, 0), 640 * 7);
  EXPECT_EQ(countColour(r, 0, 461, 639, 479, 0), 640 * 19);
  EXPECT_EQ(countColour(r, 0, 0, 4, 479, 0), 5 * 480);
  EXPECT_EQ(countColour(r, 636, 0, 639, 479, 0), 4 * 480);
}

TEST(UiStartUp, ColourGridMatchesItsTable) {
  RunOutcome r = run("");
  struct Cell {
    int x1, y1, colour;
  } cells[] = {{5, 360, 6},  {5, 380, 15}, {5, 400, 8},  {5, 420, 14}, {5, 440, 10},
               {30, 360, 1}, {30, 380, 2}, {30, 400, 3}, {30, 420, 4}, {30, 440, 5}};
  for (Cell c : cells) {
    // The whole inside of the cell, and nothing of its yellow rim.
    EXPECT_EQ(countColour(r, c.x1 + 1, c.y1 + 1, c.x1 + 24, c.y1 + 19, c.colour), 24 * 19)
        << c.x1 << "," << c.y1;
    EXPECT_EQ(at(r, c.x1, c.y1 + 10), 14);
  }
}

TEST(UiStartUp, BottomStripHasItsSwatchesAndTheDateInWhite) {
  RunOutcome r = run("");
  EXPECT_EQ(countColour(r, 56, 431, 74, 459, 0), 19 * 29);
  EXPECT_EQ(countColour(r, 76, 431, 94, 459, 12), 19 * 29);
  EXPECT_EQ(countColour(r, 96, 431, 114, 459, 11), 19 * 29);
  // The date, printed in light grey before the stamping, comes out white on
  // dark grey; the rest of the strip is dark grey.
  EXPECT_EQ(textMismatches(r, 28, 20, "01-02-2027", 15, 8), 0);
  EXPECT_EQ(countColour(r, 116, 431, 151, 459, 8), 36 * 29);
  EXPECT_EQ(countColour(r, 232, 431, 634, 459, 8), 403 * 29);
  EXPECT_EQ(countColour(r, 152, 431, 231, 431, 8), 80);
  EXPECT_EQ(countColour(r, 152, 448, 231, 459, 8), 80 * 12);
}

TEST(UiStartUp, ToolCellsAreDarkGreyWithLightGreenLabels) {
  RunOutcome r = run("");
  struct Label {
    int row;
    const char* text;
  } labels[] = {{5, "Paint"}, {8, "Box"},   {10, "Circle"}, {13, "Fill"},
                {16, "Draw"}, {18, "Line"}, {20, "Text"}};
  // x = 55 is the panel's frame, drawn over the last cell of "Circle".
  for (Label l : labels) EXPECT_EQ(textMismatches(r, l.row, 2, l.text, 10, 8, 54), 0) << l.text;
  // The cells hold nothing but dark grey, the labels and the dividers.
  int other = 0;
  for (int y = 33; y <= 339; ++y)
    for (int x = 6; x <= 54; ++x) {
      int c = at(r, x, y);
      other += c != 8 && c != 10 && !(c == 14 && y % 40 == 20);
    }
  EXPECT_EQ(other, 0);
  EXPECT_EQ(countColour(r, 6, 33, 54, 59, 8), 49 * 27);  // the empty top cell
  // The stamps reach y = 341 and x = 56 but no further: the swatch below
  // and the canvas beside stay black.
  EXPECT_EQ(countColour(r, 6, 341, 54, 341, 8), 49);
  EXPECT_EQ(countColour(r, 6, 342, 54, 359, 0), 49 * 18);
  EXPECT_EQ(countColour(r, 57, 34, 57, 428, 0), 395);
}

TEST(UiStartUp, MenuBarShowsTitlesAndWelcomeLineWithSlateGrey) {
  RunOutcome r = run("");
  EXPECT_EQ(textMismatches(r, 2, 2, "FILE", 15, 8), 0);
  EXPECT_EQ(textMismatches(r, 2, 8, "EDIT", 15, 8), 0);
  const std::string welcome = "      Welcome to Kolvex 2.0 - Quorvel Danti";
  EXPECT_EQ(textMismatches(r, 2, 15, welcome, 15, 8), 0);
  // The rest of the bar's inside is the colour 8 of the top bar.
  EXPECT_EQ(countColour(r, 6, 8, 49, 15, 8), 44 * 8);
  EXPECT_EQ(countColour(r, 101, 8, 634, 15, 8), 534 * 8);
  EXPECT_EQ(countColour(r, 456, 16, 634, 31, 8), 179 * 16);
  EXPECT_EQ(countColour(r, 101, 16, 111, 31, 8), 11 * 16);
  // Colour 8 is retinted; the other registers keep the standard palette.
  EXPECT_EQ(r.screen.palette[8], (Rgb6{20, 25, 35}));
  EXPECT_EQ(r.screen.palette[7], (Rgb6{42, 42, 42}));
  EXPECT_EQ(r.screen.palette[6], (Rgb6{42, 21, 0}));
  EXPECT_EQ(r.screen.palette[14], (Rgb6{63, 63, 21}));
  // The welcome line leaves the FILE menu's slots bound.
  expectFileSlots(r.app);
  EXPECT_EQ(r.textColour, 7);
}

// ------------------------------------------------------------------ panels

TEST(UiPanel, TextColourIsLeftAsTheLastPanelSetIt) {
  Bench b;
  Screen& s = b.program.screen;
  s.setTextColour(4);
  s.pset(300, 300, 9);
  Screen::Snapshot before = s.snapshot();
  drawPanel(b.program, "TOP");
  Screen::Snapshot after = s.snapshot();
  EXPECT_EQ(before.pixels, after.pixels);
  EXPECT_EQ(after.textColour, 4);
  drawPanel(b.program, "LEFT");
  EXPECT_EQ(s.textColour(), 2);
  drawPanel(b.program, "DOWN");
  EXPECT_EQ(s.textColour(), 7);
}

TEST(UiPanel, UnknownNamesEndWithCaseElseAndDrawNothing) {
  for (const char* name : {"left", "LEFT ", "", "TOPS", "DEFAULT"}) {
    Bench b;
    try {
      drawPanel(b.program, name);
      ADD_FAILURE() << "no error for '" << name << "'";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, 39) << name;
      EXPECT_EQ(e.where, "drawPanel");
    }
    EXPECT_EQ(countOn(b.program.screen, 0, 0, 639, 479, 0), 640 * 480);
  }
}

// ------------------------------------------------------------------- menus

TEST(UiMenu, UnknownNamesEndWithCaseElse) {
  for (const char* name : {"file", "FILE ", "", "MENU", "LEFT"}) {
    Bench b;
    try {
      drawMenu(b.program, name, "title");
      ADD_FAILURE() << "no error for '" << name << "'";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, 39) << name;
      EXPECT_EQ(e.where, "drawMenu");
    }
  }
}

TEST(UiMenu, EditMenuBindsOneSlotAndEmptiesTheOthers) {
  // EDIT, then a press where FILE's EXIT was: nothing ends, the run goes on
  // to pick blue.
  RunOutcome r = run(pressButton("EDIT") + press(340, 20) + pressButton("BLUE"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.app.colour, 1);
  expectSlot(r.app.optionSlots[0], {"BACKGROUND", 140, 7, 245, 32});
  for (int i = 1; i < 4; ++i) expectSlot(r.app.optionSlots[i], {});
  EXPECT_EQ(textMismatches(r, 2, 20, "Background", 15, 8), 0);
  EXPECT_EQ(textMismatches(r, 2, 36, "Present color is set to background", 15, 8), 0);
  for (int y : {7, 20, 32}) {
    EXPECT_EQ(at(r, 140, y), 14);
    EXPECT_EQ(at(r, 245, y), 14);
  }
  // Nothing of the welcome line is left past the menu's text.
  EXPECT_EQ(countColour(r, 560, 8, 634, 31, 8), 75 * 24);
}

TEST(UiMenu, FileMenuRedrawsTheStripAndRebindsItsSlots) {
  RunOutcome r = run(pressButton("EDIT") + pressButton("FILE"));
  expectFileSlots(r.app);
  struct Word {
    int column;
    const char* text;
  } words[] = {{21, "NEW"}, {27, "LOAD"}, {33, "SAVEAS"}, {42, "EXIT"}};
  for (Word w : words) EXPECT_EQ(textMismatches(r, 2, w.column, w.text, 15, 8), 0) << w.text;
  for (int x : {150, 200, 250, 320, 365})
    for (int y : {7, 8, 20, 31, 32}) EXPECT_EQ(at(r, x, y), 14) << x << "," << y;
  // The EDIT menu's text is gone: the strip past EXIT is plain colour 8.
  EXPECT_EQ(countColour(r, 366, 8, 634, 31, 8), 269 * 24);
  EXPECT_EQ(countColour(r, 101, 8, 149, 31, 8), 49 * 24);
  EXPECT_EQ(at(r, 140, 20), 8);
}

TEST(UiMenu, ShowPrintsTheTitleVerbatimAndLeavesTheSlots) {
  Bench b;
  startUp(b.program);
  b.program.app.optionSlots[3] = {"PAINT", 1, 2, 3, 4};
  const auto slots = b.program.app.optionSlots;
  const std::string title = "a,b \"q\"  ~ 12";
  b.program.screen.setTextColour(2);
  drawMenu(b.program, "SHOW", title);
  Screen::Snapshot snap = b.program.screen.snapshot();
  EXPECT_EQ(textMismatches(snap.pixels.data(), 2, 15, title, 10, 8), 0);
  EXPECT_EQ(snap.textColour, 2);
  for (int i = 0; i < 4; ++i) expectSlot(b.program.app.optionSlots[i], slots[i]);
  // The old welcome line is cleared beyond the new title.
  int stray = 0;
  for (int y = 8; y <= 31; ++y)
    for (int x = 112 + 8 * static_cast<int>(title.size()); x <= 634; ++x)
      stray += snap.pixels[y * 640 + x] != 8;
  EXPECT_EQ(stray, 0);
}

// ------------------------------------------------------------- option boxes

TEST(UiOptionBox, PaintBoxDrawsThreeCellsAndBindsFourSlots) {
  RunOutcome r = run(pressButton("PAINT"));
  EXPECT_EQ(r.app.tool, 1);
  EXPECT_EQ(paintBoxTitleMismatches(r), 0);
  for (int x : {100, 165, 235, 370})
    for (int y : {7, 20, 32}) EXPECT_EQ(at(r, x, y), 14) << x << "," << y;
  for (int x : {130, 200, 300}) {
    EXPECT_EQ(at(r, x, 7), 14);
    EXPECT_EQ(at(r, x, 32), 14);
  }
  EXPECT_EQ(at(r, 371, 20), 8);
  expectSlot(r.app.optionSlots[0], {"PAINT", 100, 7, 165, 32});
  expectSlot(r.app.optionSlots[1], {"SPRAY", 165, 7, 235, 32});
  expectSlot(r.app.optionSlots[2], {"THICKNESS", 235, 7, 370, 32});
  expectSlot(r.app.optionSlots[3], {});
}

TEST(UiOptionBox, FillBoxBindsTwoSlotsAndKeepsTheOthers) {
  RunOutcome r = run(pressButton("FILL"));
  EXPECT_EQ(r.app.tool, 0);
  EXPECT_EQ(textMismatches(r, 2, 15, "Set filler :-  ON   OFF", 15, 8, 224), 0);
  EXPECT_EQ(textMismatches(r, 2, 30, "ON", 15, 8), 0);
  EXPECT_EQ(textMismatches(r, 2, 35, "OFF", 15, 8), 0);
  for (int x : {225, 265, 300})
    for (int y : {7, 20, 32}) EXPECT_EQ(at(r, x, y), 14) << x << "," << y;
  expectSlot(r.app.optionSlots[0], {"FILLON", 225, 7, 265, 32});
  expectSlot(r.app.optionSlots[1], {"FILLOFF", 265, 7, 300, 32});
  expectSlot(r.app.optionSlots[2], {"LOAD", 200, 7, 250, 32});
  expectSlot(r.app.optionSlots[3], {"NEW", 150, 7, 200, 32});
}

// The Paint box's cells stay live under the Box title; a press exactly on a
// divider fires neither neighbour.
TEST(UiOptionBox, PaintCellsStayLiveUnderALaterTitle) {
  struct Case {
    int x;
    float tool;
  } cases[] = {{120, 1}, {200, 8}, {165, 2}, {100, 2}, {235, 2}};
  for (Case c : cases) {
    RunOutcome r = run(pressButton("PAINT") + pressButton("BOX") + press(c.x, 20));
    EXPECT_EQ(r.app.tool, c.tool) << "x " << c.x;
    if (c.tool == 2) {
      EXPECT_EQ(textMismatches(r, 2, 15, " Box...", 15, 8), 0) << "x " << c.x;
    }
  }
  // PAINT from slot 1 reopens the Paint box over the Box title.
  RunOutcome r = run(pressButton("PAINT") + pressButton("BOX") + press(120, 20));
  EXPECT_EQ(paintBoxTitleMismatches(r), 0);
}

// After Paint, the Fill box rebinds slots 1 and 2 only: a press on OFF fires
// slot 2 and, in the same pass, slot 3's THICKNESS, which asks for a number.
TEST(UiOptionBox, FillAfterPaintFiresOffAndThicknessInOnePass) {
  const std::string setUp = pressButton("PAINT") + pressButton("FILL") + press(230, 20);
  RunOutcome on = run(setUp);
  EXPECT_EQ(on.app.filler, 1);

  RunOutcome waiting = run(setUp + "move 280 20\ndown\n");
  EXPECT_EQ(waiting.app.filler, 0);
  EXPECT_EQ(textMismatches(waiting, 2, 15, "Thickness 1-25 (now 5)? ", 7, 0), 0);
  EXPECT_EQ(countColour(waiting, 312, 8, 634, 31, 0), 323 * 24);  // a black strip

  RunOutcome answered = run(setUp + "move 280 20\ndown\ntype 9\nkey Enter\nup\n");
  EXPECT_EQ(answered.app.filler, 0);
  EXPECT_EQ(answered.app.brushRadius, 9);
  EXPECT_EQ(answered.app.tool, 1);
  EXPECT_EQ(answered.app.optionSlots[2].command, "THICKNESS");
  // The Fill box is back as the prompt found it.
  EXPECT_TRUE(test::sameScreen(answered, run(setUp)));
  EXPECT_EQ(answered.app.optionSlots[0].command, "FILLON");
}

TEST(UiOptionBox, TitleBoxShowsTheTitleThenSetsTheTool) {
  Bench b;
  startUp(b.program);
  openTitleBox(b.program, " Circle...", 3);
  EXPECT_EQ(b.program.app.tool, 3);
  EXPECT_EQ(textMismatches(b.program.screen.snapshot().pixels.data(), 2, 15, " Circle...", 15, 8),
            0);
  expectFileSlots(b.program.app);
}

// ----------------------------------------------------------------- widgets

TEST(UiWidget, DrawBarEdgeCases) {
  {
    Bench b;
    drawBar(b.program, 0, 10, 400, "");
    Screen& s = b.program.screen;
    for (int x : {10, 60, 110}) {
      EXPECT_EQ(s.pixel(x, 400), 15);
      EXPECT_EQ(s.pixel(x, 420), 15);
    }
    EXPECT_EQ(s.pixel(10, 410), 15);
    EXPECT_EQ(s.pixel(110, 410), 15);
    // A one-pixel yellow column at x + 1, nothing beside it.
    for (int y = 401; y <= 419; ++y) EXPECT_EQ(s.pixel(11, y), 14) << y;
    EXPECT_EQ(s.pixel(12, 410), 0);
    EXPECT_EQ(s.pixel(11, 400), 15);
  }
  {
    Bench b;
    drawBar(b.program, 99, 10, 400, "");
    Screen& s = b.program.screen;
    // The fill reaches x + 100, over the frame's right edge.
    for (int x : {11, 60, 110}) EXPECT_EQ(s.pixel(x, 410), 14) << x;
    EXPECT_EQ(s.pixel(110, 400), 15);
    EXPECT_EQ(s.pixel(111, 410), 0);
  }
  {
    Bench b;
    drawBar(b.program, 80, 10, 400, "");
    drawBar(b.program, 20, 10, 400, "");  // a shorter bar leaves the longer fill
    EXPECT_EQ(b.program.screen.pixel(70, 410), 14);
    drawBar(b.program, 30, 10, 400, "end");
    EXPECT_EQ(countOn(b.program.screen, 0, 380, 639, 479, 0), 640 * 100);
  }
}

TEST(UiWidget, SetDacColourRoundsAndTakesTheLowByte) {
  struct Case {
    float index, red, green, blue;
    int register_;
    Rgb6 want;
  } cases[] = {
      {8, 20, 25, 35, 8, {20, 25, 35}},
      {12.5f, 20.5f, 21.5f, 63.4f, 12, {20, 22, 63}},
      {264, 84, 256 + 7, 63, 8, {20, 7, 63}},
  };
  for (const Case& c : cases) {
    Bench b;
    Screen& s = b.program.screen;
    s.pset(1, 1, c.register_);
    setDacColour(b.program, c.index, c.red, c.green, c.blue);
    EXPECT_EQ(s.dac(c.register_), c.want) << c.index;
    EXPECT_EQ(s.pixel(1, 1), c.register_);    // the pixel keeps its colour number
    EXPECT_EQ(s.dac(7), (Rgb6{42, 42, 42}));  // the other registers stay
  }
}

}  // namespace
}  // namespace kolvex
