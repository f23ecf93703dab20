// The canvas tools through whole headless runs: each case compares the screen
// a run leaves with the screen of a shorter run (the same tool choice, no
// drawing) with the expected shape drawn over it by the screen facility.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/screen.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::at;
using test::drag;
using test::move;
using test::press;
using test::pressButton;
using test::run;

// The tool buttons of the left panel.
const std::string kPaint = pressButton("PAINT");
const std::string kBox = pressButton("BOX");
const std::string kCircle = pressButton("CIRCLE");
const std::string kFill = pressButton("FILL");
const std::string kDraw = pressButton("DRAW");
const std::string kLine = pressButton("LINE");
// Filler on through the Fill box's ON cell. The FILE menu's slots 3 and 4
// (LOAD 200-250, NEW 150-200) stay live under the Fill box, so the press
// keeps right of x = 250.
const std::string kFillerOn = kFill + press(255, 20);
// Spray chosen from the Paint box's Spray cell.
const std::string kSpray = kPaint + press(200, 20);

using Drawing = std::function<void(Screen&)>;

// The screen `base` left, with `draw` applied.
std::unique_ptr<Screen> drawnOver(const RunOutcome& base, const Drawing& draw) {
  auto screen = std::make_unique<Screen>();
  screen->restore(base.screen);
  draw(*screen);
  return screen;
}

int differences(const std::uint8_t* a, const std::uint8_t* b, int* firstX, int* firstY) {
  int n = 0;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    if (a[i] == b[i]) continue;
    if (n++ == 0) *firstX = i % kScreenWidth, *firstY = i / kScreenWidth;
  }
  return n;
}

// The run's screen is `base`'s with exactly `draw` added (and `draw` does change it).
::testing::AssertionResult drawnExactly(const RunOutcome& r, const RunOutcome& base,
                                        const Drawing& draw) {
  auto expected = drawnOver(base, draw);
  int x = 0, y = 0;
  if (differences(expected->pixels(), base.screen.pixels.data(), &x, &y) == 0)
    return ::testing::AssertionFailure() << "the expected drawing changes nothing";
  int n = differences(expected->pixels(), r.screen.pixels.data(), &x, &y);
  if (n == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << n << " pixels differ, first at (" << x << "," << y << "): run has " << int{at(r, x, y)}
         << ", expected " << int{expected->pixel(x, y)};
}

// Pixels where `r` differs from `base`.
std::vector<std::pair<int, int>> changedPixels(const RunOutcome& r, const RunOutcome& base) {
  std::vector<std::pair<int, int>> changed;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (at(r, x, y) != at(base, x, y)) changed.emplace_back(x, y);
  return changed;
}

Drawing dab(int x, int y) {
  return [=](Screen& s) {
    s.circle(x, y, 5, 15);
    s.floodFill(x, y, 15, 15);
  };
}

TEST(CanvasToolsPaint, DabIsAFilledDiscOfRadiusFiveWhereThePointerIsNow) {
  const RunOutcome base = run("");
  struct Case {
    std::string script;
    int x, y;  // where the dab must land
  } cases[] = {
      {press(300, 200), 300, 200},
      // The dab takes a fresh reading: the position after the press counts.
      {move(300, 200) + "down\n" + move(320, 210) + "up\n", 320, 210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    RunOutcome r = run(c.script);
    EXPECT_TRUE(drawnExactly(r, base, dab(c.x, c.y)));
    EXPECT_EQ(at(r, c.x, c.y), 15);
    EXPECT_EQ(at(r, c.x + 5, c.y), 15);
    EXPECT_EQ(at(r, c.x + 6, c.y), 0);
    EXPECT_EQ(at(r, c.x, c.y - 6), 0);
    EXPECT_EQ(r.app.tool, 0);  // the start-up tool stays in force
  }
}

// A dab whose fresh reading lands on the screen's top row (a quick flick up
// to the menu bar with the button held) is the disc clipped by the screen's
// edge, and nothing else changes but the top bar (a reading left of x = 56
// opens the Paint box there).
TEST(CanvasToolsPaint, DabOnTheTopRowStaysInsideItsDisc) {
  const RunOutcome base = run("");
  for (int x : {43, 0, 639, 320}) {
    SCOPED_TRACE(x);
    RunOutcome r = run("state 95 36 0\nstate 95 36 1\nstate " + std::to_string(x) + " 0 1\n");
    EXPECT_EQ(r.status, 0);
    const auto changed = changedPixels(r, base);
    EXPECT_FALSE(changed.empty());
    for (auto [cx, cy] : changed) {
      if (cy >= 7 && cy <= 32) continue;  // the top bar
      ASSERT_LE((cx - x) * (cx - x) + cy * cy, 36) << "changed at " << cx << "," << cy;
      EXPECT_EQ(at(r, cx, cy), 15);
    }
    EXPECT_EQ(at(r, x, 0), 15);
  }
}

TEST(CanvasToolsShapes, BoxAndCircleFollowTheFiller) {
  struct Case {
    const char* name;
    std::string prefix;  // the tool choice (and filler)
    std::string script;
    Drawing draw;
    int insideX, insideY, insideColour;
    int outsideX, outsideY;
  } cases[] = {
      // The anchor is the first polled point (204,103), not the press point.
      {"box", kBox, move(200, 100) + "down\n" + move(204, 103) + move(260, 150) + "up\n",
       [](Screen& s) { s.box(204, 103, 260, 150, 15); }, 230, 125, 0, 203, 125},
      {"filled box", kFillerOn + kBox, drag(200, 100, 260, 150),
       [](Screen& s) {
         s.box(200, 100, 260, 150, 15);
         s.fillBox(200, 100, 260, 150, 15);
       },
       230, 125, 15, 199, 125},
      // Radius 40: the vertical distance; the 10 pixels sideways play no part.
      {"circle", kCircle, drag(300, 200, 310, 240), [](Screen& s) { s.circle(300, 200, 40, 15); },
       300, 200, 0, 341, 200},
      {"filled circle", kFillerOn + kCircle, drag(300, 200, 310, 240),
       [](Screen& s) {
         s.circle(300, 200, 40, 15);
         s.floodFill(300, 200, 15, 15);
       },
       320, 210, 15, 300, 159},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome base = run(c.prefix);
    RunOutcome r = run(c.prefix + c.script);
    EXPECT_TRUE(drawnExactly(r, base, c.draw));
    EXPECT_EQ(at(r, c.insideX, c.insideY), c.insideColour);
    EXPECT_EQ(at(r, c.outsideX, c.outsideY), 0);
  }
}

TEST(CanvasToolsShapes, NoVerticalMovementGivesOnePixelFilledOrNot) {
  struct Case {
    const char* name;
    std::string prefix;
    std::string script;
  } cases[] = {
      {"box pressed and released", kBox, press(200, 100)},
      {"filled box pressed and released", kFillerOn + kBox, press(200, 100)},
      {"circle pressed and released", kCircle, press(200, 100)},
      {"filled circle pressed and released", kFillerOn + kCircle, press(200, 100)},
      // Radius 0; the fill starts on the border colour and does nothing.
      {"circle moved sideways", kCircle, drag(200, 100, 290, 100)},
      {"filled circle moved sideways", kFillerOn + kCircle, drag(200, 100, 290, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome base = run(c.prefix);
    RunOutcome r = run(c.prefix + c.script);
    EXPECT_TRUE(drawnExactly(r, base, [](Screen& s) { s.pset(200, 100, 15); }));
  }
}

TEST(CanvasToolsLine, ReleaseOffTheCanvasIsClampedIntoTheMouseState) {
  const RunOutcome base = run(kLine);
  struct Case {
    int releaseX, releaseY;
    int endX, endY;
  } cases[] = {
      {20, 150, 56, 150},    // over the left panel
      {300, 10, 300, 32},    // above the canvas
      {639, 470, 635, 429},  // right of and below it
      {400, 300, 400, 300},  // on the canvas: as released
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.releaseX) + "," + std::to_string(c.releaseY));
    RunOutcome r = run(kLine + drag(200, 100, c.releaseX, c.releaseY));
    EXPECT_TRUE(drawnExactly(r, base, [&](Screen& s) { s.line(200, 100, c.endX, c.endY, 15); }));
    EXPECT_EQ(r.app.mouse.x, c.endX);
    EXPECT_EQ(r.app.mouse.y, c.endY);
    EXPECT_EQ(r.app.mouse.buttons, 0);
    EXPECT_EQ(r.app.tool, 6);
  }
}

TEST(CanvasToolsLine, AnchorIsNotClamped) {
  // The first poll already sees the pointer over the left panel.
  const RunOutcome base = run(kLine);
  RunOutcome r = run(kLine + move(60, 200) + "down\n" + move(20, 200) + move(300, 250) + "up\n");
  EXPECT_TRUE(drawnExactly(r, base, [](Screen& s) { s.line(20, 200, 300, 250, 15); }));
}

TEST(CanvasToolsDraw, StrokeStopsAfterTheSegmentThatLeavesTheBand) {
  const RunOutcome base = run(kDraw);
  struct Case {
    const char* name;
    std::string script;
    Drawing draw;
  } cases[] = {
      // The press point itself is not drawn: the stroke starts as a single
      // pixel at the first polled point. The segment down to (300,450),
      // below the canvas, is drawn whole; the move to (350,460) is not.
      {"leaves the canvas",
       move(200, 200) + "down\n" + move(250, 220) + move(300, 250) + move(300, 450) +
           move(350, 460) + "up\n",
       [](Screen& s) {
         s.pset(250, 220, 15);
         s.line(250, 220, 300, 250, 15);
         s.line(300, 250, 300, 450, 15);
       }},
      // The right button as well (state 3) ends it after that poll's segment.
      {"right button as well",
       move(200, 200) + "down\n" + move(250, 220) + move(260, 230) + "down right\n" +
           move(300, 300) + "up\nup right\n",
       [](Screen& s) { s.line(250, 220, 260, 230, 15); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome r = run(kDraw + c.script);
    EXPECT_TRUE(drawnExactly(r, base, c.draw));
    EXPECT_EQ(at(r, 200, 200), 0);
  }
}

TEST(CanvasToolsTitles, ReleaseOverTheLeftPanelShowsTheToolsTitleAgain) {
  // Between choosing the tool and drawing, the Fill box replaces the title;
  // the release over the panel must bring the tool's own box back.
  struct Case {
    const char* name;
    std::string choice;
    std::string script;
    Drawing draw;
    float tool;
  } cases[] = {
      {"box", kBox, drag(200, 100, 30, 150), [](Screen& s) { s.box(200, 100, 30, 150, 15); }, 2},
      {"circle", kCircle, drag(100, 200, 30, 230), [](Screen& s) { s.circle(100, 200, 30, 15); },
       3},
      {"draw", kDraw, move(150, 100) + "down\n" + move(120, 80) + move(40, 45) + "up\n",
       [](Screen& s) {
         s.pset(120, 80, 15);
         s.line(120, 80, 40, 45, 15);
       },
       5},
      // A dab whose fresh reading lies over the panel reopens the Paint box.
      {"paint", kPaint, move(60, 200) + "down\n" + move(40, 45) + "up\n", dab(40, 45), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome base = run(c.choice);
    RunOutcome fillShown = run(c.choice + kFill);
    ASSERT_NE(changedPixels(fillShown, base).size(), 0u);  // the Fill box did replace it
    RunOutcome r = run(c.choice + kFill + c.script);
    EXPECT_TRUE(drawnExactly(r, base, c.draw));
    EXPECT_EQ(r.app.tool, c.tool);
  }
}

TEST(CanvasToolsTitles, PaintBoxReopenedFromTheCanvasBindsItsSlotsAgain) {
  RunOutcome r = run(kPaint + kFill + move(60, 200) + "down\n" + move(40, 45) + "up\n");
  const char* slots[] = {"PAINT", "SPRAY", "THICKNESS", ""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.app.optionSlots[i].command, slots[i]);
}

TEST(CanvasToolsSpray, FromItsOptionSlotDrawsNothingAndSelectsSpray) {
  RunOutcome base = run(kPaint);
  RunOutcome r = run(kSpray);
  EXPECT_EQ(base.app.tool, 1);
  EXPECT_EQ(r.app.tool, 8);
  EXPECT_TRUE(changedPixels(r, base).empty());
}

// Where a held spray at (300,300) put its dots, with the clock lines `clocks`
// taking turns every 10 reads.
std::vector<std::pair<int, int>> heldSpray(const RunOutcome& base,
                                           const std::vector<double>& clocks) {
  std::string script = kSpray + move(300, 300) + "down\n";
  for (double seconds : clocks) script += "clock " + std::to_string(seconds) + "\npoll 10\n";
  script += "up\n";
  return changedPixels(run(script), base);
}

TEST(CanvasToolsSpray, HeldSprayRepeatsItsDotUntilTheClockTicks) {
  const RunOutcome base = run(kSpray);
  auto first = heldSpray(base, {1000});
  auto second = heldSpray(base, {2000});
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(first, second);
  for (auto [x, y] : {first[0], second[0]}) {
    EXPECT_GE(x, 200);  // inside the 101 x 101 square left of and above the pointer
    EXPECT_LE(x, 300);
    EXPECT_GE(y, 200);
    EXPECT_LE(y, 300);
  }
  // The same readings in one hold: the generator starts afresh at every dot.
  auto both = heldSpray(base, {1000, 2000});
  auto expected = first;
  expected.push_back(second[0]);
  std::sort(expected.begin(), expected.end(), [](auto a, auto b) {
    return std::pair(a.second, a.first) < std::pair(b.second, b.first);
  });
  EXPECT_EQ(both, expected);
}

TEST(CanvasToolsSpray, DotsLandAroundTheLoopsReadingAndFollowTheClockTick) {
  const RunOutcome base = run(kSpray);
  // One tick lasts 65536 / 1193180 s (about 55 ms): within it the dot stays.
  EXPECT_EQ(heldSpray(base, {1000.0, 1000.02}).size(), 1u);
  // Each pass sprays at the position the main loop read: two positions, two
  // dots, each in its own square.
  RunOutcome r = run(kSpray + "clock 1000\n" + move(300, 300) + "down\n" + move(500, 300) + "up\n");
  auto dots = changedPixels(r, base);
  ASSERT_EQ(dots.size(), 2u);
  int nearFirst = 0, nearSecond = 0;
  for (auto [x, y] : dots) {
    nearFirst += x >= 200 && x <= 300 && y >= 200 && y <= 300;
    nearSecond += x >= 400 && x <= 500 && y >= 200 && y <= 300;
  }
  EXPECT_EQ(nearFirst, 1);
  EXPECT_EQ(nearSecond, 1);
}

}  // namespace
}  // namespace kolvex
