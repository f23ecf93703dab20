// Paint and Spray pressed on the canvas and flicked, in one reading with the
// button held, to every edge row and column, corner and mid-edge of the
// screen (and past it: the driver clamps). What may change is only what the
// tool's marks cover: Paint's dab is the disc of its thickness around the
// reading it takes (drawn as a ring, then filled from its centre up to the
// ring, clipped by the screen's edges); Spray's dot lies in the 101 x 101
// square whose lower-right corner is the reading of a main-loop pass on the
// canvas. Outside them the panels, the menu bar, the colour grid and the
// bottom strip stay as they were.
//
// Each run goes through a child process with a time limit, so a fill that
// runs away into the memory beside the screen and spins is reported, not
// waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "machine/screen.h"
#include "program/layout.h"
#include "support/guarded_run.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::at;
using test::press;
using test::pressButton;

struct Point {
  int x, y;
};

Point clampToScreen(Point p) {
  return {std::clamp(p.x, 0, kScreenWidth - 1), std::clamp(p.y, 0, kScreenHeight - 1)};
}

std::string state(Point p, int buttons) {
  return "state " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
         std::to_string(buttons) + "\n";
}

// Where on the screen a pixel lies, for the messages.
const char* region(int x, int y) {
  if (kCanvas.contains(x, y)) return "the canvas";
  if (y < kMenuBarOutline.y2 + 1) return "the menu bar";
  if (x < kCanvas.x1 && y >= 360 && y <= 460) return "the colour grid";
  if (x < kCanvas.x1) return "the tool panel";
  if (y > kCanvas.y2) return "the bottom strip";
  return "the right edge";
}

// The rules' Paint dab over `screen`: the ring, then the 4-connected region
// of pixels not of the colour around the centre, one pixel at a time.
void plainDab(Screen& screen, Point at, int radius, int colour) {
  screen.circle(at.x, at.y, radius, colour);
  if (screen.pixel(at.x, at.y) == colour) return;
  std::vector<Point> todo{at};
  screen.pset(at.x, at.y, colour);
  while (!todo.empty()) {
    const Point p = todo.back();
    todo.pop_back();
    for (Point n :
         {Point{p.x - 1, p.y}, Point{p.x + 1, p.y}, Point{p.x, p.y - 1}, Point{p.x, p.y + 1}}) {
      if (n.x < 0 || n.y < 0 || n.x >= kScreenWidth || n.y >= kScreenHeight) continue;
      if (screen.pixel(n.x, n.y) == colour) continue;
      screen.pset(n.x, n.y, colour);
      todo.push_back(n);
    }
  }
}

// The edge points: the four corners, the middle of each edge, and points
// along each edge row and column near the menu bar, the panels, the colour
// grid and the bottom strip; then a few past the screen, which the driver
// clamps onto an edge.
const std::vector<Point>& edgeTargets() {
  static const std::vector<Point> targets = {
      {0, 0},     {639, 0},   {0, 479},   {639, 479},             // corners
      {320, 0},   {320, 479}, {0, 240},   {639, 240},             // mid-edges
      {43, 0},    {5, 0},     {600, 0},   {0, 20},    {0, 450},   // by the menu bar, the grid
      {30, 479},  {100, 479}, {639, 30},  {639, 431},             // by the strips
      {-40, -30}, {700, 240}, {320, 600}, {-5, 479},  {660, 520}  // past the screen
  };
  return targets;
}

struct Tool {
  const char* name;
  std::string choose;  // the presses that choose it, its colour and thickness
};

// Non-black colours, a different one for each tool set-up.
const std::vector<Tool>& tools() {
  static const std::vector<Tool> list = {
      {"Paint, red, thickness 5", pressButton("PAINT") + pressButton("RED")},
      {"Paint, yellow, thickness 24",
       pressButton("PAINT") + pressButton("YELLOW") + press(300, 20) + "type 24\nkey Enter\n"},
      {"Spray, pink", pressButton("PAINT") + press(200, 20) + pressButton("PINK")},
      {"Spray, bright red", pressButton("PAINT") + press(200, 20) + pressButton("BRRED")},
  };
  return list;
}

bool isSpray(const RunOutcome& r) {
  return static_cast<int>(r.app.tool) == kToolSpray;
}

// The check of one run against the screen before the flick: every changed
// pixel in the tool's colour and within the marks of the readings `held`
// (the press and the flick's readings, button down); for Paint, the screen
// the rules give, exactly.
::testing::AssertionResult onlyMarksChanged(const RunOutcome& r, const RunOutcome& before,
                                            const std::vector<Point>& held, Point dabAt) {
  const int colour = static_cast<int>(before.app.colour);
  const int radius = static_cast<int>(before.app.brushRadius);
  const bool spray = isSpray(before);
  auto inMark = [&](int x, int y) {
    for (Point p : held) {
      if (spray) {
        if (x >= p.x - 100 && x <= p.x && y >= p.y - 100 && y <= p.y) return true;
      } else {
        const int dx = x - p.x, dy = y - p.y;
        if (dx * dx + dy * dy <= (radius + 1) * (radius + 1)) return true;
      }
    }
    return false;
  };
  int changed = 0;
  const auto* now = r.screen.pixels.data();
  const auto* was = before.screen.pixels.data();
  const auto* end = now + r.screen.pixels.size();
  for (auto [p, q] = std::mismatch(now, end, was); p != end;
       std::tie(p, q) = std::mismatch(p + 1, end, q + 1)) {
    ++changed;
    const int x = static_cast<int>(p - now) % kScreenWidth;
    const int y = static_cast<int>(p - now) / kScreenWidth;
    if (!inMark(x, y) || *p != colour)
      return ::testing::AssertionFailure()
             << "(" << x << "," << y << ") in " << region(x, y) << " changed from " << int{*q}
             << " to " << int{*p} << (inMark(x, y) ? "" : ", outside every mark");
  }
  if (spray) {
    // One dot a pass at most, and only passes on the canvas spray.
    if (changed > static_cast<int>(held.size()))
      return ::testing::AssertionFailure()
             << changed << " pixels sprayed by " << held.size() << " readings";
    return ::testing::AssertionSuccess();
  }
  Screen expected;
  expected.restore(before.screen);
  plainDab(expected, dabAt, radius, colour);
  const auto [p, q] = std::mismatch(now, end, expected.pixels());
  if (p != end) {
    const int x = static_cast<int>(p - now) % kScreenWidth;
    const int y = static_cast<int>(p - now) / kScreenWidth;
    return ::testing::AssertionFailure() << "(" << x << "," << y << ") in " << region(x, y)
                                         << " is " << int{*p} << ", the dab gives " << int{*q};
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenEdgeFlick, PaintAndSprayFlickedToEveryEdgeChangeOnlyTheirMarks) {
  struct Case {
    const Tool* tool;
    Point start, target;
    bool held;
    std::string script;
    int pressedInPlace = -1;  // for Spray: the run pressed and let go at `start`
  };
  std::vector<Case> cases;
  std::vector<std::string> leads;    // each tool chosen, nothing drawn
  std::vector<std::string> inPlace;  // Spray pressed and let go where it was pressed
  std::map<std::string, int> inPlaceOf;
  for (const Tool& tool : tools()) {
    leads.push_back(tool.choose);
    // The press: near the target's side of the canvas, and in its middle.
    for (const bool fromNear : {true, false}) {
      for (const Point target : edgeTargets()) {
        const Point edge = clampToScreen(target);
        const Point start = fromNear ? Point{std::clamp(edge.x, kCanvas.x1 + 3, kCanvas.x2 - 3),
                                             std::clamp(edge.y, kCanvas.y1 + 3, kCanvas.y2 - 3)}
                                     : Point{345, 231};
        // Ended at once after the flick's reading, or (from near) held there
        // and let go.
        for (const bool held : {false, true}) {
          if (held && !fromNear) continue;
          const std::string lead = tool.choose + state(start, 0) + state(start, 1);
          cases.push_back(
              {&tool, start, target, held,
               lead + state(target, 1) + (held ? "poll 3\n" + state(target, 0) + "poll 1\n" : "")});
          if (std::string(tool.name).rfind("Spray", 0) == 0) {
            auto [it, added] = inPlaceOf.emplace(lead, static_cast<int>(inPlace.size()));
            if (added) inPlace.push_back(lead + state(start, 0));
            cases.back().pressedInPlace = it->second;
          }
        }
      }
    }
  }
  const auto before = test::runGuarded(leads);
  std::map<const Tool*, const RunOutcome*> beforeOf;
  for (std::size_t i = 0; i < leads.size(); ++i) {
    ASSERT_TRUE(before[i].ended) << tools()[i].name << ": " << before[i].failure;
    beforeOf[&tools()[i]] = &before[i].outcome;
  }
  std::vector<std::string> scripts;
  for (const Case& c : cases) scripts.push_back(c.script);
  const auto runs = test::runGuarded(scripts, 10);
  ASSERT_EQ(runs.size(), 4u * 22 * 3);
  const auto inPlaceRuns = test::runGuarded(inPlace, 10);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Point edge = clampToScreen(c.target);
    SCOPED_TRACE(std::string(c.tool->name) + ", pressed at (" + std::to_string(c.start.x) + "," +
                 std::to_string(c.start.y) + "), flicked to (" + std::to_string(c.target.x) + "," +
                 std::to_string(c.target.y) + ")" + (c.held ? ", held there" : ""));
    const test::GuardedRun& r = runs[i];
    ASSERT_TRUE(r.ended) << r.failure;
    EXPECT_EQ(r.outcome.status, 0);
    // Paint dabs at the reading after the press; Spray sprays at the
    // readings of main-loop passes on the canvas: the press only.
    EXPECT_TRUE(onlyMarksChanged(r.outcome, *beforeOf[c.tool], {c.start, edge}, edge));
    EXPECT_EQ(r.outcome.app.mouse.x, edge.x);
    EXPECT_EQ(r.outcome.app.mouse.y, edge.y);
    // Exactly: the flick off the canvas sprays nothing, so the screen is
    // that of the press let go in place (the same clock tick, the same dot).
    if (c.pressedInPlace >= 0) {
      const test::GuardedRun& ref = inPlaceRuns[static_cast<std::size_t>(c.pressedInPlace)];
      ASSERT_TRUE(ref.ended) << ref.failure;
      EXPECT_TRUE(test::sameScreen(r.outcome, ref.outcome))
          << "the screen differs from the press let go in place";
    }
  }
}

// Three readings with the start-up tool (which paints): on the canvas, the
// button pressed there, then one reading up on the screen's top row over the
// FILE title. The run ends at once, with status 0; the dab is the only change
// but for the Paint box, which the reading left of the canvas opens in the
// menu bar as choosing Paint does.
TEST(ScreenEdgeFlick, ThreeReadingsFromTheCanvasToTheTopRowEndAtOnce) {
  const auto runs = test::runGuarded(
      {"state 95 36 0\n", pressButton("PAINT"), "state 95 36 0\nstate 95 36 1\nstate 43 0 1\n"},
      10);
  for (const auto& r : runs) ASSERT_TRUE(r.ended) << r.failure;
  RunOutcome before = runs[0].outcome;
  const RunOutcome& paintBox = runs[1].outcome;
  for (int y = kTopBar.y1; y <= kTopBar.y2; ++y)
    for (int x = kTopBar.x1; x <= kTopBar.x2; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + x;
      before.screen.pixels[i] = paintBox.screen.pixels[i];
    }
  const RunOutcome& r = runs[2].outcome;
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(onlyMarksChanged(r, before, {{95, 36}, {43, 0}}, {43, 0}));
  EXPECT_EQ(at(r, 43, 0), 15);
}

}  // namespace
}  // namespace kolvex
