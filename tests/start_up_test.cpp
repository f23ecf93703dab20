// Start-up, the main loop's hit rule and the error end, through the headless host.
#include <gtest/gtest.h>

#include "core/dispatch.h"
#include "core/run_program.h"
#include "core/start_up.h"
#include "hosts/headless/headless_host.h"
#include "machine/errors.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::at;
using test::run;

// A press of the left button (or `buttons`) at (x, y), held for one read.
std::string press(int x, int y, const char* button = "") {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown " + button + "\nup " +
         button + "\n";
}

TEST(StartUp, LeavesTheStateRecordAsItsStepsSay) {
  RunOutcome r = run("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.app.tool, 0);
  EXPECT_EQ(r.app.colour, 15);
  EXPECT_EQ(r.app.brushRadius, 5);
  EXPECT_EQ(r.app.filler, 0);
  EXPECT_EQ(r.app.dateText, "01-02-2027");
  const char* fileMenu[] = {"EXIT", "SAVEAS", "LOAD", "NEW"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.app.optionSlots[i].command, fileMenu[i]);
  // The top bar image holds the empty bar: 629 x 24, every pixel colour 8
  // (plane 3 set, planes 0-2 clear).
  EXPECT_EQ(r.app.topBarImage[0], 629 | (24 << 16));
  // The canvas frame and the empty canvas.
  EXPECT_EQ(at(r, 56, 33), 14);
  EXPECT_EQ(at(r, 635, 429), 14);
  EXPECT_EQ(at(r, 300, 200), 0);
}

TEST(StartUp, DateIsMonthDayYear) {
  EXPECT_EQ(formatDate({2026, 12, 30}), "12-30-2026");
  EXPECT_EQ(formatDate({1999, 3, 7}), "03-07-1999");
}

// The hit rule is strict on all four edges and needs the left button alone.
// RED is (30,420)-(55,440); every other press below lands on an edge or
// carries the wrong button state, so the colour stays 15.
TEST(MainLoop, HitRuleIsStrictAndNeedsTheLeftButtonAlone) {
  struct Case {
    int x, y;
    const char* button;
    float colour;
  } cases[] = {
      {42, 430, "", 4},  {31, 421, "", 4},  {54, 439, "", 4},       {30, 430, "", 15},
      {42, 420, "", 15}, {42, 440, "", 15}, {42, 430, "right", 15}, {42, 430, "middle", 15},
  };
  for (const Case& c : cases) {
    RunOutcome r = run(press(c.x, c.y, c.button));
    EXPECT_EQ(r.app.colour, c.colour) << c.x << "," << c.y << " " << c.button;
  }
  // Left and right together (state 3) press nothing.
  RunOutcome both = run("move 42 430\ndown right\ndown left\nup left\nup right\n");
  EXPECT_EQ(both.app.colour, 15);
}

TEST(MainLoop, EveryColourButtonSetsItsColourAndTheSwatch) {
  struct Case {
    int x, y;
    float colour;
  } cases[] = {{42, 370, 1}, {42, 390, 2},  {42, 410, 3},  {42, 430, 4},  {42, 450, 5},
               {17, 370, 6}, {17, 390, 15}, {17, 410, 8},  {17, 430, 14}, {17, 450, 10},
               {65, 445, 0}, {85, 445, 12}, {105, 445, 11}};
  for (const Case& c : cases) {
    RunOutcome r = run(press(c.x, c.y));
    EXPECT_EQ(r.app.colour, c.colour) << c.x << "," << c.y;
    EXPECT_EQ(test::countColour(r, 6, 341, 54, 359, static_cast<int>(c.colour)), 49 * 19);
  }
}

TEST(MainLoop, EscEndsThePassBeforeItsMouseRead) {
  RunOutcome r =
      run(test::moveToButton("RED") + "down\nkey Esc\n" + test::moveToButton("BLUE") + "up\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.app.colour, 4);  // RED fired on the pass that read the press
  const test::Point red = test::buttonCentre("RED");
  EXPECT_EQ(r.app.mouse.x, red.x);
  EXPECT_EQ(r.app.mouse.y, red.y);  // the move after Esc was never read
}

TEST(MainLoop, OtherKeysAreDropped) {
  RunOutcome r = run("key a\nkey F1\nkey Enter\n" + test::pressButton("RED"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.app.colour, 4);
}

TEST(MainLoop, HeldButtonRepeatsItsCommandEveryPass) {
  // Eight reads with the button held on BLUE: the swatch is refilled each
  // pass; the colour ends at 1 and nothing else changes.
  RunOutcome r = run(test::moveToButton("BLUE") + "down\npoll 7\nup\n");
  EXPECT_EQ(r.app.colour, 1);
  EXPECT_EQ(r.app.tool, 0);
}

TEST(MainLoop, FileSlotsAreLiveUnderTheWelcomeLine) {
  // EXIT's slot is (320,7)-(365,32): the press ends the run at once, so the
  // later press on RED is never read.
  RunOutcome r = run(press(340, 20) + test::pressButton("RED"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.app.colour, 15);
}

TEST(Dispatch, UnknownNamesEndWithCaseElseExpected) {
  for (const char* name : {"paint", "PAINT ", "", "COLOUR"}) {
    HeadlessHost host({}, {});
    Machine machine(host);
    Program program(machine);
    int status = runProgram(program, [&](Program& p) {
      startUp(p);
      p.app.colour = 3;
      dispatchCommand(p, name);
    });
    EXPECT_EQ(status, 39) << name;
    EXPECT_EQ(program.app.colour, 3) << "nothing of the command is carried out";
    // The message and the key prompt went onto the screen below the cursor's
    // line: compare with the same lines printed on a fresh screen.
    const std::string lines[] = {"CASE ELSE expected in module KOLVEX2  at address dispatchCommand",
                                 "Hit any key to return to system"};
    Screen expected;
    expected.setMode(12);
    for (const std::string& line : lines) expected.print(line, true);
    int row = machine.screen.cursorRow() - 2;  // where the message started
    ASSERT_GE(row, 1);
    for (int l = 0; l < 2; ++l)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < static_cast<int>(lines[l].size()) * 8; ++x)
          ASSERT_EQ(machine.screen.pixel(x, (row - 1 + l) * 16 + y) != 0,
                    expected.pixel(x, l * 16 + y) != 0)
              << name << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace kolvex
