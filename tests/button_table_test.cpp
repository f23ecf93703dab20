// Every fixed button fires from a press inside its rectangle and from none
// on its edges, through whole headless runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/main_loop.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::press;
using test::run;

// Nothing lies at (600, 470): a press there changes nothing.
constexpr int kNowhereX = 600, kNowhereY = 470;

// Compares the tool, the colour, the filler, the four slot commands and then every pixel. The
// pointer position is left out, as the two runs compared press at different places.
bool sameState(const RunOutcome& a, const RunOutcome& b) {
  if (a.app.tool != b.app.tool || a.app.colour != b.app.colour || a.app.filler != b.app.filler)
    return false;
  for (int i = 0; i < 4; ++i)
    if (a.app.optionSlots[i].command != b.app.optionSlots[i].command) return false;
  return a.screen.pixels == b.screen.pixels;
}

struct Case {
  const char* command;
  std::string before;  // what runs first, so that the button's effect shows
  // Judges a finished run by the button's effect. It must be false for the baseline and true for
  // each press inside the rectangle.
  std::function<bool(const RunOutcome&)> fired;
};

TEST(ButtonTable, EachButtonFiresInsideAndNotOnItsEdges) {
  // FILE is recognised by EXIT in slot 1, so this press goes first to put another command there;
  // otherwise the baseline check would stop the test.
  const std::string editMenu = press(75, 20);
  // The returned predicate holds its own copy of the expected value, since it is called after the
  // helper has returned.
  const auto tool = [](float t) { return [t](const RunOutcome& r) { return r.app.tool == t; }; };
  const auto colour = [](float c) {
    return [c](const RunOutcome& r) { return r.app.colour == c; };
  };
  const auto slot1 = [](const char* name) {
    return [name](const RunOutcome& r) { return r.app.optionSlots[0].command == name; };
  };
  const Case cases[] = {
      {"PAINT", "",
       [](const RunOutcome& r) {
         return r.app.tool == 1 && r.app.optionSlots[2].command == "THICKNESS";
       }},
      {"NORMAL", "",
       [](const RunOutcome& r) { return test::countColour(r, 57, 34, 634, 428, 15) > 0; }},
      {"BOX", "", tool(2)},
      {"CIRCLE", "", tool(3)},
      {"DRAW", "", tool(5)},
      {"TEXT", "", tool(7)},
      {"LINE", "", tool(6)},
      {"FILE", editMenu, slot1("EXIT")},
      {"EDIT", "", slot1("BACKGROUND")},
      {"BLUE", "", colour(1)},
      {"GREEN", "", colour(2)},
      {"LBLUE", "", colour(3)},
      {"RED", "", colour(4)},
      {"PINK", "", colour(5)},
      {"ORANGE", "", colour(6)},
      {"WHITE", editMenu + press(17, 430), colour(15)},  // from yellow back to white
      {"GREY", "", colour(8)},
      {"YELLOW", "", colour(14)},
      {"RGB", "", colour(10)},
      {"BLACK", "", colour(0)},
      {"BRRED", "", colour(12)},
      {"BRBLUE", "", colour(11)},
      {"FILL", "", slot1("FILLON")},
  };
  // The cases pair with buttonTable by position. Equal sizes keep cases[i] in range, and the name
  // check in the loop stops the test when the order differs, so a new button needs its case at the
  // same index.
  ASSERT_EQ(std::size(cases), buttonTable.size());
  for (std::size_t i = 0; i < buttonTable.size(); ++i) {
    const Button& b = buttonTable[i];
    const Case& c = cases[i];
    ASSERT_STREQ(b.command, c.command);
    const int x1 = static_cast<int>(b.x1), y1 = static_cast<int>(b.y1);
    const int x2 = static_cast<int>(b.x2), y2 = static_cast<int>(b.y2);
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The baseline has the same preparation and one press on empty ground, so it differs from the
    // other runs just in where the last press lands.
    const RunOutcome baseline = run(c.before + press(kNowhereX, kNowhereY));
    ASSERT_FALSE(c.fired(baseline)) << b.command << ": the effect shows before the press";
    const RunOutcome inside = run(c.before + press(cx, cy));
    EXPECT_TRUE(c.fired(inside)) << b.command << " at " << cx << "," << cy;
    // Just inside each corner fires too; each edge does not.
    EXPECT_TRUE(c.fired(run(c.before + press(x1 + 1, y1 + 1)))) << b.command << " near corner";
    EXPECT_TRUE(c.fired(run(c.before + press(x2 - 1, y2 - 1)))) << b.command << " near corner";
    // Midpoints of the left, right, top and bottom edges in turn. The rectangle is open: x1 and x2
    // themselves must miss, while x1 + 1 and x2 - 1 hit.
    const int edges[4][2] = {{x1, cy}, {x2, cy}, {cx, y1}, {cx, y2}};
    for (const auto& e : edges) {
      const RunOutcome r = run(c.before + press(e[0], e[1]));
      EXPECT_TRUE(sameState(r, baseline))
          << b.command << " fired on its edge " << e[0] << "," << e[1];
    }
  }
}

}  // namespace
}  // namespace kolvex
