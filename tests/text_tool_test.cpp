// The Text tool, its "TYPE" prompt in the menu strip, where typed text lands,
// and the thickness setting of the Paint box.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::at;
using test::countColour;
using test::press;
using test::pressButton;
using test::run;
using test::textMismatches;

// Picks Text from the left panel, then presses on the canvas at (x, y) and
// answers the prompt with `text` and Enter.
std::string placeText(int x, int y, const std::string& text) {
  std::string typed = text.empty() ? "" : "type " + text + "\n";
  return pressButton("TEXT") + "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\n" +
         typed + "key Enter\nup\n";
}

TEST(TextTool, PanelPressSelectsTextAndShowsItsTitle) {
  RunOutcome r = run(pressButton("TEXT"));
  EXPECT_EQ(r.app.tool, 7);
  EXPECT_EQ(textMismatches(r, 2, 15, " Text tool...", 15, 8), 0);
  // The FILE menu's slots stay bound under the title.
  EXPECT_EQ(r.app.optionSlots[0].command, "EXIT");
}

TEST(TextTool, PromptIsShownOnTheBlackStripWhileItWaits) {
  RunOutcome r = run(pressButton("TEXT") + "move 300 200\ndown\ntype ab\n");
  EXPECT_EQ(textMismatches(r, 2, 15, "TYPE? ab", 7, 0), 0);
  EXPECT_EQ(countColour(r, 101, 8, 111, 31, 0), 11 * 24);
  EXPECT_EQ(countColour(r, 176, 8, 634, 31, 0), 459 * 24);
  // Nothing is placed on the canvas before Enter.
  EXPECT_EQ(countColour(r, 57, 34, 634, 428, 0), 578 * 395);
}

// Rows are y / 19.2 + 2 and columns x / 8, rounded with halves to even.
TEST(TextTool, TextLandsAtTheRowAndColumnOfThePress) {
  struct Case {
    int x, y, row, column;
  } cases[] = {
      {57, 34, 4, 7},      // the top-left corner: pixel (48,48), over the panel's edge
      {634, 428, 24, 79},  // the bottom-right corner
      {60, 200, 12, 8},   {68, 200, 12, 8},   {76, 200, 12, 10},  // 7.5, 8.5, 9.5
      {300, 144, 9, 38},  {300, 336, 19, 38},                     // just below the ties
  };
  for (const Case& c : cases) {
    RunOutcome r = run(placeText(c.x, c.y, "Hi"));
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(textMismatches(r, c.row, c.column, "Hi", 15, 0), 0);
    // Nothing lands in the rows above and below.
    int top = 16 * (c.row - 1), left = 8 * (c.column - 1);
    EXPECT_EQ(countColour(r, left, top - 16, left + 15, top - 1, 15), 0);
    EXPECT_EQ(countColour(r, left, top + 16, left + 15, top + 31, 15), 0);
    EXPECT_EQ(r.app.tool, 7);
    EXPECT_EQ(r.textColour, 7);
    EXPECT_EQ(textMismatches(r, 2, 15, " Text tool...", 15, 8), 0);
  }
}

TEST(TextTool, LongTextWrapsToColumnOneOfTheNextRow) {
  RunOutcome r = run(placeText(634, 428, "Hi!?"));
  EXPECT_EQ(textMismatches(r, 24, 79, "Hi!?", 15, 0), 0);
  EXPECT_EQ(textMismatches(r, 25, 1, "!?", 15, 0), 0);
}

TEST(TextTool, EnterAlonePlacesNothingAndRedrawsTheTitle) {
  RunOutcome r = run(placeText(300, 200, ""));
  EXPECT_EQ(countColour(r, 57, 34, 634, 428, 0), 578 * 395);
  EXPECT_EQ(textMismatches(r, 2, 15, " Text tool...", 15, 8), 0);
  EXPECT_EQ(countColour(r, 216, 8, 634, 31, 8), 419 * 24);
  EXPECT_EQ(r.textColour, 7);
}

// Text in colour 0 is invisible but its cells still erase the picture.
TEST(TextTool, CellsOverwriteThePictureWhole) {
  // A white dab at (200,190) first (the start-up tool acts as Paint), then
  // black text at the same press: row 12, column 25, the cell (192,176)-(199,191).
  RunOutcome r = run(press(200, 190) + pressButton("BLACK") + placeText(200, 190, "A"));
  EXPECT_EQ(r.app.colour, 0);
  EXPECT_EQ(countColour(r, 192, 176, 199, 191, 0), 8 * 16);
  EXPECT_EQ(at(r, 200, 190), 15);  // the dab beside the cell is kept
  EXPECT_EQ(at(r, 198, 195), 15);
}

// The Set Thickness cell asks for the brush radius in the strip; a whole
// number 1-25 after rounding is taken. Any other number is not dropped
// unseen: the strip says so and asks again, and a blank answer leaves the
// radius as it was.
TEST(TextToolThickness, AnswersSetTheRadiusOnlyWithinOneToTwentyFive) {
  struct Case {
    const char* answer;
    float radius;
    bool asksAgain;
  } cases[] = {{"10", 10, false}, {"1", 1, false},   {"25", 25, false}, {"3.5", 4, false},
               {"2.5", 2, false}, {"0.4", 5, true},  {"0", 5, true},    {"-4", 5, true},
               {"26", 5, true},   {"25.5", 5, true}, {"", 5, false},    {"1e1", 10, false},
               {"   ", 5, false}, {"1e30", 5, true}, {"-1e30", 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.answer + "'");
    std::string typed = *c.answer ? std::string("type ") + c.answer + "\n" : "";
    const std::string asked = pressButton("PAINT") + "move 300 20\ndown\n" + typed + "key Enter\n";
    if (c.asksAgain) {
      const RunOutcome again = run(asked);
      EXPECT_EQ(textMismatches(again, 2, 15, "Outside 1-25.  Thickness 1-25 (now 5)? ", 7, 0), 0);
      EXPECT_EQ(again.app.brushRadius, 5);
    }
    // A blank answer to the question asked again ends it.
    RunOutcome r = run(asked + (c.asksAgain ? "key Enter\n" : "") + "up\n");
    EXPECT_EQ(r.app.brushRadius, c.radius);
    // The Paint box is back, with its slots.
    EXPECT_EQ(r.app.tool, 1);
    EXPECT_EQ(r.app.optionSlots[2].command, "THICKNESS");
    EXPECT_EQ(textMismatches(r, 2, 34, "Set Thickness", 15, 8), 0);
  }
}

// Asked again, the question still fits its one row, and a number taken then
// counts as at the first time.
TEST(TextToolThickness, AnAnswerAfterTheNoteIsTaken) {
  const std::string asked = pressButton("PAINT") + "move 300 20\ndown\n";
  const RunOutcome r =
      run(asked + "type 99\nkey Enter\ntype 0\nkey Enter\ntype 7\nkey Enter\nup\n");
  EXPECT_EQ(r.app.brushRadius, 7);
  EXPECT_EQ(textMismatches(r, 2, 34, "Set Thickness", 15, 8), 0);
  // Not a number: the line input's own "Redo from start", then the question.
  const RunOutcome redo = run(asked + "type x\nkey Enter\n");
  EXPECT_EQ(textMismatches(redo, 2, 15, "Redo from start Thickness 1-25 (now 5)? ", 7, 0), 0);
}

// The prompt borrows the strip and gives it back: the tool, the option
// slots and whatever the strip showed stay as they were. Slot 3 stays bound
// to THICKNESS under the Fill box, so a press on ON or OFF asks too.
TEST(TextToolThickness, KeepsTheToolTheStripAndTheSlots) {
  const std::string paintBox = press(30, 80), spray = press(200, 20), fillBox = press(30, 200);
  struct Case {
    const char* what;
    std::string setUp;
    int x;  // of the press that fires THICKNESS
    float tool, filler;
  } cases[] = {
      {"the Paint box, Paint chosen", paintBox, 300, 1, 0},
      {"the Paint box, Spray chosen", paintBox + spray, 300, 8, 0},
      {"the Fill box after Spray, through OFF", paintBox + spray + fillBox, 280, 8, 0},
      {"the Fill box after Paint, through ON", paintBox + fillBox, 250, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome before = run(c.setUp);
    const RunOutcome after =
        run(c.setUp + "move " + std::to_string(c.x) + " 20\ndown\ntype 9\nkey Enter\nup\n");
    EXPECT_EQ(after.app.brushRadius, 9);
    EXPECT_EQ(after.app.tool, c.tool);
    EXPECT_EQ(before.app.tool, c.tool);
    EXPECT_EQ(after.app.filler, c.filler);
    EXPECT_TRUE(test::sameScreen(after, before));
    for (std::size_t i = 0; i < 4; ++i) {
      const OptionSlot &was = before.app.optionSlots[i], &is = after.app.optionSlots[i];
      EXPECT_EQ(is.command, was.command) << "slot " << i + 1;
      EXPECT_EQ((std::array{is.x1, is.y1, is.x2, is.y2}),
                (std::array{was.x1, was.y1, was.x2, was.y2}))
          << "slot " << i + 1;
    }
    EXPECT_EQ(after.app.optionSlots[2].command, "THICKNESS");
  }
}

TEST(TextToolThickness, PromptIsShownOnTheBlackStrip) {
  RunOutcome r = run(pressButton("PAINT") + "move 300 20\ndown\ntype 12\n");
  EXPECT_EQ(textMismatches(r, 2, 15, "Thickness 1-25 (now 5)? 12", 7, 0), 0);
  EXPECT_EQ(countColour(r, 101, 8, 111, 31, 0), 11 * 24);
  EXPECT_EQ(countColour(r, 320, 8, 634, 31, 0), 315 * 24);
  EXPECT_EQ(r.app.brushRadius, 5);
  // The question tells the radius it would change.
  const RunOutcome nine = run(pressButton("PAINT") + "move 300 20\ndown\ntype 9\nkey Enter\nup\n" +
                              "move 300 20\ndown\n");
  EXPECT_EQ(textMismatches(nine, 2, 15, "Thickness 1-25 (now 9)? ", 7, 0), 0);
}

// The next dab on the canvas has the new radius.
TEST(TextToolThickness, NextDabUsesTheNewRadius) {
  for (int radius : {5, 12}) {
    std::string setRadius = radius == 5 ? pressButton("PAINT")
                                        : pressButton("PAINT") + "move 300 20\ndown\ntype " +
                                              std::to_string(radius) + "\nkey Enter\nup\n";
    RunOutcome r = run(setRadius + press(300, 200));
    SCOPED_TRACE(radius);
    EXPECT_EQ(at(r, 300, 200), 15);
    EXPECT_EQ(at(r, 300 + radius, 200), 15);
    EXPECT_EQ(at(r, 300 - radius, 200), 15);
    EXPECT_EQ(at(r, 300, 200 + radius), 15);
    EXPECT_EQ(at(r, 300, 200 - radius), 15);
    EXPECT_EQ(at(r, 300 + radius + 1, 200), 0);
    EXPECT_EQ(at(r, 300, 200 - radius - 1), 0);
    EXPECT_EQ(
        countColour(r, 300 - radius - 1, 200 - radius - 1, 300 + radius + 1, 200 + radius + 1, 15),
        countColour(r, 57, 34, 634, 428, 15));
  }
}

}  // namespace
}  // namespace kolvex
