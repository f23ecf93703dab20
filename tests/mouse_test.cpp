// The mouse routine's code area, the gateway and the mouse commands.
#include <gtest/gtest.h>

#include "core/run_program.h"
#include "machine/errors.h"
#include "mouse/mouse_commands.h"
#include "mouse/mouse_gateway.h"
#include "program/program.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

struct MouseFixture : ::testing::Test {
  test::FakeHost host;
  Machine machine{host};
  Program program{machine};
};

TEST_F(MouseFixture, RoutineBytesComeFromTheHexLines) {
  loadMouseRoutine(program);
  auto& code = program.mouseCodeArea;
  EXPECT_EQ(code[0], 0x55);
  EXPECT_EQ(code[25], 0xCD);  // "cd" reads as 205
  EXPECT_EQ(code[26], 0x21);  // stored as INT 21h until the first call
  EXPECT_EQ(code[50], 0xCA);
  EXPECT_EQ(code[52], 0x00);
  EXPECT_EQ(code[47], 0x5F);
  mouseCommand(program, "show");
  EXPECT_EQ(code[26], 0x33);
  code[26] = 0x21;
  mouseCommand(program, "hide");
  EXPECT_EQ(code[26], 0x33);  // patched again before every call
}

TEST_F(MouseFixture, CallWithoutRoutineStops) {
  try {
    mouseCommand(program, "get");
    FAIL();
  } catch (const MouseStop& stop) {
    EXPECT_EQ(stop.message, "Mouse error, program stopped");
  }
  EXPECT_EQ(host.pointerReads, 0);
}

TEST_F(MouseFixture, WrongCommandStopsWithoutReachingTheDriver) {
  for (const char* bad : {"GET", "Show", "", "get "}) {
    try {
      mouseCommand(program, bad);  // even without the routine installed
      FAIL() << bad;
    } catch (const MouseStop& stop) {
      EXPECT_EQ(stop.message, "Error - Wrong mouse command");
    }
  }
}

// Both stops end the run with status 1 on the text screen: an empty line,
// then the message.
TEST(MouseStop, EndsTheRunWithStatusOneOnTheTextScreen) {
  struct Case {
    bool installed;
    const char* command;
    const char* message;
  } cases[] = {{false, "show", "Mouse error, program stopped"},
               {true, "Get", "Error - Wrong mouse command"}};
  for (const Case& c : cases) {
    test::FakeHost host;
    Machine machine(host);
    Program program(machine);
    const int status = runProgram(program, [&](Program& p) {
      p.screen.setMode(12);
      p.screen.fillBox(0, 0, 639, 479, 4);
      if (c.installed) loadMouseRoutine(p);
      mouseCommand(p, c.command);
    });
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_EQ(machine.screen.mode(), 0);
    Screen expected;
    expected.setMode(0);
    expected.print("", true);
    expected.print(c.message, true);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(machine.screen.pixel(x, y), expected.pixel(x, y))
            << c.message << " " << x << "," << y;
  }
}

TEST_F(MouseFixture, GetStoresTheStateAndLeavesItsArgumentsAlone) {
  loadMouseRoutine(program);
  host.samples = {{100, 25, 3}, {700, -4, 2}};
  std::int16_t a = 7, b = 8, c = 9, d = 10;
  mouseCommand(program, "get", a, b, c, d);
  EXPECT_EQ(program.app.mouse.x, 100);
  EXPECT_EQ(program.app.mouse.y, 25);
  EXPECT_EQ(program.app.mouse.buttons, 3);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 9);
  EXPECT_EQ(d, 10);
  mouseCommand(program, "get");  // clamped into the driver's range
  EXPECT_EQ(program.app.mouse.x, 639);
  EXPECT_EQ(program.app.mouse.y, 0);
}

TEST_F(MouseFixture, ShowHideCountLikeTheDriver) {
  loadMouseRoutine(program);
  EXPECT_FALSE(machine.mouse.shown());
  mouseCommand(program, "show");
  EXPECT_TRUE(machine.mouse.shown());
  mouseCommand(program, "show");  // no further than shown
  mouseCommand(program, "hide");
  EXPECT_FALSE(machine.mouse.shown());
  mouseCommand(program, "hide");
  mouseCommand(program, "show");
  EXPECT_FALSE(machine.mouse.shown());
  mouseCommand(program, "show");
  EXPECT_TRUE(machine.mouse.shown());
}

TEST_F(MouseFixture, PositionAndAreaReachTheDriver) {
  loadMouseRoutine(program);
  std::int16_t x = 300, y = 200, z = 0, w = 0;
  const int warps = host.warps;
  mouseCommand(program, "position", x, y, z, w);
  EXPECT_EQ(host.warps, warps + 1);
  EXPECT_EQ(host.pointer.x, 300);
  EXPECT_EQ(host.pointer.y, 200);
  std::int16_t x1 = 500, x2 = 100, y1 = 50, y2 = 60;  // reversed x: the driver swaps
  mouseCommand(program, "area", x1, x2, y1, y2);
  EXPECT_EQ(x1, 500);  // the registers come back as the driver left them
  EXPECT_EQ(machine.mouse.range().minX, 100);
  EXPECT_EQ(machine.mouse.range().maxX, 500);
  EXPECT_EQ(machine.mouse.range().minY, 50);
  EXPECT_EQ(machine.mouse.range().maxY, 60);
  host.samples = {{0, 479, 0}};
  mouseCommand(program, "get");
  EXPECT_EQ(program.app.mouse.x, 100);
  EXPECT_EQ(program.app.mouse.y, 60);
}

TEST_F(MouseFixture, CoordPrintsThePositionAndSetsTheTextColour) {
  machine.screen.setMode(12);
  program.app.mouse = {100, 25, 0};
  std::int16_t row = 3, column = 5, colour = 12, after = 4;
  mouseCommand(program, "coord", row, column, colour, after);
  EXPECT_EQ(machine.screen.textColour(), 4);
  // "X 100 Y 25     " is 15 characters from column 5: the cursor moved on to
  // the next line; the X glyph is in colour 12.
  EXPECT_EQ(machine.screen.cursorRow(), 4);
  int lit = 0;
  for (int y = 32; y < 48; ++y)
    for (int x = 32; x < 40; ++x) lit += machine.screen.pixel(x, y) == 12;
  EXPECT_GT(lit, 0);
  std::int16_t badRow = 31;
  EXPECT_THROW(mouseCommand(program, "coord", badRow, column, colour, after), ProgramError);
}

}  // namespace
}  // namespace kolvex
