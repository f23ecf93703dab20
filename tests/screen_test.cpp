/*
 * Pins down what a Screen shows after its drawing, text, image block and snapshot calls, pixel by
 * pixel. A test typically starts from a screen just cleared in mode 12, draws on it and reads the
 * result back through pixel() or pixels(). The expected picture is text art, a slower and simpler
 * computation, or a second screen. Small shapes are compared as sets of pixels that are not colour
 * 0, so missing and stray pixels both show. Refused calls throw ProgramError, which the tables
 * compare as a number. Pseudo-random patterns start from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/errors.h"
#include "machine/screen.h"

namespace kolvex {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The screen objects are large: keep them off the stack.
std::unique_ptr<Screen> freshScreen() {
  auto s = std::make_unique<Screen>();
  // Setting the mode gives each test the same start, the one Mode12LoadsStandardColoursAndResets
  // checks: no pixels, standard colours, text colour 15 and the cursor at row 1, column 1.
  s->setMode(12);
  return s;
}

// Every pixel of the screen not colour 0.
Pixels drawn(const Screen& s) {
  // A pixel drawn in colour 0 looks the same as one never touched, so tests about writing colour 0
  // fill the screen with another colour first and do not use this set.
  Pixels out;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (s.pixel(x, y) != 0) out.insert({x, y});
  return out;
}

// The screen holds `colour` exactly at `expected` and 0 everywhere else.
void expectExactly(const Screen& s, const Pixels& expected, int colour) {
  // The set comparison finds missing and stray pixels, but not wrong colours; the loop after it
  // checks those. With an empty `expected` the loop does nothing and `colour` is not looked at.
  EXPECT_EQ(drawn(s), expected);
  for (auto [x, y] : expected) EXPECT_EQ(s.pixel(x, y), colour) << x << "," << y;
}

// Pixels of a picture drawn as text: '#' set, anything else clear.
Pixels fromArt(int left, int top, const std::vector<std::string>& art) {
  // `left` and `top` are the screen position of the first character of the first string. With (7,
  // 7), a '#' at row 2, column 6 becomes the pixel (13, 9).
  Pixels out;
  for (int r = 0; r < static_cast<int>(art.size()); ++r)
    for (int c = 0; c < static_cast<int>(art[r].size()); ++c)
      if (art[r][c] == '#') out.insert({left + c, top + r});
  return out;
}

// Turns a refused call into a value that tables can hold: the number of the ProgramError, or 0
// when the call returns normally. Another type of exception is not caught here and fails the test
// that made the call.
template <typename F>
int errorNumberOf(F&& f) {
  try {
    f();
  } catch (const ProgramError& e) {
    return e.number;
  }
  return 0;
}

// --- Modes and palette --------------------------------------------------------

TEST(ScreenMode, Mode12LoadsStandardColoursAndResets) {
  // Pixels, palette, text colour and cursor are all moved off their defaults first, so that the
  // second setMode(12) has something to reset even though the mode itself does not change.
  auto s = freshScreen();
  s->pset(3, 3, 9);
  s->setDac(1, 63, 63, 63);
  s->setTextColour(4);
  s->locate(10, 10);
  s->setMode(12);
  EXPECT_TRUE(drawn(*s).empty());
  // Levels run from 0 to 63. Colours 0 to 7 use 0 and 42, and 8 to 15 add 21 to each part; colour
  // 6 is the exception, with green at 21 where the pattern would give 42.
  const Rgb6 expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                             {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                             {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s->dac(i), expected[i]) << i;
  EXPECT_EQ(s->textColour(), 15);
  EXPECT_EQ(s->cursorRow(), 1);
  EXPECT_EQ(s->cursorColumn(), 1);
}

TEST(ScreenMode, Mode0IsA25RowTextScreen) {
  auto s = freshScreen();
  // Row 450 lies below the 25 * 16 = 400 pixel rows that mode 0 uses for text, so this pixel shows
  // that the mode change clears the whole 480 rows.
  s->pset(100, 450, 3);
  s->setMode(0);
  EXPECT_EQ(s->mode(), 0);
  EXPECT_TRUE(drawn(*s).empty());
  EXPECT_EQ(s->textColour(), 7);
  // The last legal cell has to be accepted: an exception here would end the test. One row further,
  // 26, is refused below, although mode 12 allows rows up to 30.
  s->locate(25, 80);
  EXPECT_EQ(errorNumberOf([&] { s->locate(26, 1); }), kIllegalFunctionCall);
  EXPECT_EQ(errorNumberOf([&] { s->setMode(13); }), kIllegalFunctionCall);
}

TEST(ScreenMode, DacLevelsWrapAndEveryChangeIsAFrame) {
  auto s = freshScreen();
  auto g = s->generation();
  // Levels keep their low six bits: 64 + 5 = 69 becomes 5, and -1 becomes 63. The 30 is in range
  // and stays.
  s->setDac(12, 64 + 5, -1, 30);
  EXPECT_EQ(s->dac(12), (Rgb6{5, 63, 30}));
  // Generations are compared just for being different. The tests do not rely on how far the number
  // moves, so one call may advance it by more than one.
  EXPECT_NE(s->generation(), g);
  g = s->generation();
  s->pset(1, 1, 2);
  EXPECT_NE(s->generation(), g);
  g = s->generation();
  s->print("A", false);
  EXPECT_NE(s->generation(), g);
}

// A held Paint dab or colour button draws the same pixels again on every
// pass: that is no new frame, so the window has nothing to present.
TEST(ScreenMode, DrawingTheSamePixelsAgainIsNoNewFrame) {
  auto s = freshScreen();
  // The shapes lie apart from each other. If two of them overlapped in different colours, the
  // second pass would change pixels back and forth and the generation would rightly move. The
  // flood fill has 15 as both fill and border: the first pass fills the ring, and on the second
  // its start is already border, so it does nothing.
  const auto draw = [&] {
    s->pset(10, 10, 4);
    s->line(20, 20, 80, 45, 4);
    s->box(100, 100, 150, 130, 5);
    s->fillBox(6, 341, 54, 359, 6);
    s->circle(300, 200, 5, 15);
    s->floodFill(300, 200, 15, 15);
  };
  draw();
  const auto g = s->generation();
  draw();
  EXPECT_EQ(s->generation(), g);
  s->fillBox(6, 341, 54, 359, 7);  // one changed pixel is enough
  EXPECT_NE(s->generation(), g);
}

// --- Pixels, lines and boxes -------------------------------------------------------

TEST(ScreenPixel, RoundsHalvesToEvenAndClips) {
  // Coordinates and colours both round halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, and
  // -0.5 gives 0, which is still on the screen. 639.5 gives 640, just off it, so nothing is drawn.
  // The rounded colour then keeps its low four bits: 17 becomes 1 and -1 becomes 15. For the cases
  // with no pixels the expected colour is not used.
  struct Case {
    double x, y, colour;
    Pixels expected;
    int expectedColour;
  } cases[] = {
      {2.5, 3.5, 1, {{2, 4}}, 1}, {-0.5, 0.5, 1, {{0, 0}}, 1}, {1.4999, 1.6, 1, {{1, 2}}, 1},
      {639.5, 0, 1, {}, 0},       {-1, 5, 1, {}, 0},           {5, 480, 1, {}, 0},
      {7, 7, 17, {{7, 7}}, 1},    {7, 7, -1, {{7, 7}}, 15},    {7, 7, 2.5, {{7, 7}}, 2},
      {7, 7, 3.5, {{7, 7}}, 4},
  };
  for (const auto& c : cases) {
    auto s = freshScreen();
    s->pset(c.x, c.y, c.colour);
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " colour " << c.colour);
    expectExactly(*s, c.expected, c.expectedColour);
  }
  auto s = freshScreen();
  // Reading off the screen answers 0 and is no error. Colour 0 from pixel() therefore does not
  // tell whether the point was on the screen.
  EXPECT_EQ(s->pixel(-1, 0), 0);
  EXPECT_EQ(s->pixel(640, 479), 0);
}

// The pixels from x1 to x2 in row y, both ends included; none if x2 is less than x1.
Pixels row(int y, int x1, int x2) {
  Pixels out;
  for (int x = x1; x <= x2; ++x) out.insert({x, y});
  return out;
}

TEST(ScreenLine, SetsTheBresenhamPixelsFromFirstToSecondPoint) {
  // In "shallow" the line falls half a row per column: at x = 1 the exact row is 0.5 and stays 0,
  // at x = 3 it is 1.5 and stays 1. Drawn from the other end, the same ties stay nearer (4, 2), so
  // (1, 1) and (3, 2) are set instead. A line and its reverse may thus differ, and swapping the
  // end points to simplify the code would break this. "steep" has no ties, so its reverse sets the
  // same pixels.
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    Pixels expected;
  } cases[] = {
      // Ties at a half step stay on the first point's side.
      {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"reversed", 4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
      {"steep", 1, 0, 2, 5, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {"steep up", 2, 5, 1, 0, {{2, 5}, {2, 4}, {2, 3}, {1, 2}, {1, 1}, {1, 0}}},
      {"diagonal", 5, 1, 1, 5, {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}}},
      {"single point", 3, 3, 3, 3, {{3, 3}}},
      {"vertical", 7, 4, 7, 1, {{7, 1}, {7, 2}, {7, 3}, {7, 4}}},
      {"rounded ends", 0.5, 1.5, 2.5, 1.5, row(2, 0, 2)},
      {"clipped left", -5, 2, 3, 2, row(2, 0, 3)},
      {"clipped corner", -2, -2, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {"clipped right", 635, 479, 645, 479, row(479, 635, 639)},
      {"wholly off", -10, -10, -1, -5, {}},
      {"huge", -1e9, 10, 1e9, 10, row(10, 0, 639)},
  };
  for (const auto& c : cases) {
    auto s = freshScreen();
    s->line(c.x1, c.y1, c.x2, c.y2, 12);
    SCOPED_TRACE(c.name);
    expectExactly(*s, c.expected, 12);
  }
}

TEST(ScreenLine, ClippingKeepsThePixelsOfTheWholeLine) {
  // The same line drawn on screen and shifted partly off it.
  auto whole = freshScreen();
  // The second line is the first moved by (-200, -100): 100 - 200 = -100, 63 - 100 = -37, and so
  // on. Cutting it at the screen edge and starting a new line from there would change the slope
  // slightly and shift some pixels, which the comparison would show.
  auto clipped = freshScreen();
  whole->line(100, 63, 250, 120, 5);
  clipped->line(-100, -37, 50, 20, 5);
  int seen = 0;
  for (int y = 0; y < kScreenHeight - 100; ++y)
    for (int x = 0; x < kScreenWidth - 200; ++x) {
      // The loops stop 200 columns and 100 rows early so that the shifted point (x + 200, y + 100)
      // stays on the screen; beyond it pixel() would answer 0 and compare nothing useful.
      ASSERT_EQ(clipped->pixel(x, y), whole->pixel(x + 200, y + 100)) << x << "," << y;
      seen += clipped->pixel(x, y) != 0;
    }
  // Guards against two empty pictures agreeing. The line is wider than high, so it sets one pixel
  // per column; at x = 0 it has already come down to row 1, so all 51 columns are on the screen.
  EXPECT_EQ(seen, 51);  // x = 0 to 50
  auto steepWhole = freshScreen();
  auto steepClipped = freshScreen();
  steepWhole->line(300, 10, 330, 470, 5);
  // The same check for a line that is higher than wide, moved up by 200 rows: 10 - 200 = -190 and
  // 470 - 200 = 270. The columns compared reach ten past the line on both sides.
  steepClipped->line(300, -190, 330, 270, 5);
  for (int y = 0; y <= 270; ++y)
    for (int x = 290; x <= 340; ++x)
      ASSERT_EQ(steepClipped->pixel(x, y), steepWhole->pixel(x, y + 200)) << x << "," << y;
}

// Against the definition, step by step: at step i of the longer axis the
// other one moves by i * minor / major rounded, halves towards the first
// point. Lines of every slope and direction, many reaching off the screen.
TEST(ScreenLine, EveryStepMatchesTheRoundedQuotient) {
  // A fixed seed gives the same 400 lines on each run. `next` drops the low eight bits of the
  // state, since the low bits of such a generator repeat after few steps, and takes the rest
  // modulo the range, with both `lo` and `hi` possible.
  std::uint32_t seed = 15;
  auto next = [&](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  for (int n = 0; n < 400; ++n) {
    // Four kinds of line in turn: ends up to 3000 pixels off the screen, up to 700, short lines
    // whose second end is at most 20 away on either axis, and lines with both ends within 40 of
    // the screen.
    const int spread = n % 4 == 0 ? 3000 : n % 4 == 1 ? 700 : 40;
    const long long ax = next(-spread, 639 + spread), ay = next(-spread, 479 + spread);
    const long long bx = n % 4 == 2 ? ax + next(-20, 20) : next(-spread, 639 + spread);
    const long long by = n % 4 == 2 ? ay + next(-20, 20) : next(-spread, 479 + spread);
    const long long dx = std::llabs(bx - ax), dy = std::llabs(by - ay);
    // `major` is raised to at least 1 because it divides below, and a line of one point has both
    // distances 0. The loop still uses the true distance, so such a line makes its single step i =
    // 0.
    const long long major = std::max({dx, dy, 1LL}), minor = std::min(dx, dy);
    Pixels expected;
    for (long long i = 0; i <= std::max(dx, dy); ++i) {
      // Rounds i * minor / major to the nearest integer with halves going down. For minor 2 and
      // major 4, i = 1 gives (4 + 3) / 8 = 0, i = 2 gives 11 / 8 = 1, i = 3 gives 15 / 8 = 1 and i
      // = 4 gives 19 / 8 = 2, the rows of the "shallow" line. The sign is applied after this, so a
      // half stays on the first point's side whichever way the line runs.
      const long long m = (2 * i * minor + major - 1) / (2 * major);
      const long long x = dx >= dy ? ax + (bx >= ax ? i : -i) : ax + (bx >= ax ? m : -m);
      const long long y = dx >= dy ? ay + (by >= ay ? m : -m) : ay + (by >= ay ? i : -i);
      if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
        expected.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    auto s = freshScreen();
    s->line(static_cast<double>(ax), static_cast<double>(ay), static_cast<double>(bx),
            static_cast<double>(by), 3);
    ASSERT_EQ(drawn(*s), expected) << "(" << ax << "," << ay << ")-(" << bx << "," << by << ")";
  }
}

TEST(ScreenBox, OutlineAndFilledBoxIncludeCornersAndClip) {
  auto s = freshScreen();
  // The corners come as bottom right, then top left: a box must accept them in either order.
  s->box(5, 4, 2, 1, 3);
  expectExactly(*s,
                fromArt(2, 1,
                        {"####",  //
                         "#..#",  //
                         "#..#",  //
                         "####"}),
                3);

  s = freshScreen();
  s->box(-2, -2, 3, 3, 3);  // only the right and bottom edges are on screen
  // The left and top sides lie at -2 and must vanish. Clamping the corners to the screen instead
  // would draw a false side along column 0 and row 0.
  expectExactly(*s,
                fromArt(0, 0,
                        {"...#",  //
                         "...#",  //
                         "...#",  //
                         "####"}),
                3);

  s = freshScreen();
  s->fillBox(5, 4, 2, 1, 6);
  Pixels filled;
  for (int y = 1; y <= 4; ++y)
    for (int x = 2; x <= 5; ++x) filled.insert({x, y});
  expectExactly(*s, filled, 6);

  s = freshScreen();
  s->fillBox(630, 470, 700, 500, 9);
  Pixels corner;
  for (int y = 470; y < 480; ++y)
    for (int x = 630; x < 640; ++x) corner.insert({x, y});
  expectExactly(*s, corner, 9);

  s = freshScreen();
  // One shape wholly to the left and one wholly to the right of the screen: neither may leave a
  // trace on the nearest edge.
  s->fillBox(-20, -20, -1, 300, 9);
  s->box(700, 10, 800, 20, 9);
  EXPECT_TRUE(drawn(*s).empty());
}

// --- Circles -----------------------------------------------------------------------

TEST(ScreenCircle, RadiusZeroIsTheCentrePixel) {
  auto s = freshScreen();
  s->circle(10, 12, 0, 4);
  expectExactly(*s, {{10, 12}}, 4);
}

TEST(ScreenCircle, SmallRingsMatchTheirDrawings) {
  auto s = freshScreen();
  s->circle(10, 10, 3, 2);
  // The art starts at (7, 7), the centre less the radius, and is 2 * 3 + 1 = 7 pixels wide.
  expectExactly(*s,
                fromArt(7, 7,
                        {"..###..",  //
                         ".#...#.",  //
                         "#.....#",  //
                         "#.....#",  //
                         "#.....#",  //
                         ".#...#.",  //
                         "..###.."}),
                2);

  s = freshScreen();
  s->circle(20.5, 19.5, 5, 2);  // centre rounds to (20, 20)
  expectExactly(*s,
                fromArt(15, 15,
                        {"...#####...",  //
                         "..#.....#..",  //
                         ".#.......#.",  //
                         "#.........#",  //
                         "#.........#",  //
                         "#.........#",  //
                         "#.........#",  //
                         "#.........#",  //
                         ".#.......#.",  //
                         "..#.....#..",  //
                         "...#####..."}),
                2);
}

TEST(ScreenCircle, ClipsAtTheEdgeAndRejectsNegativeRadius) {
  auto s = freshScreen();
  s->circle(0, 0, 3, 2);
  // The lower right quarter of the radius 3 ring drawn in the test before, starting at its centre
  // row and column. Clipping must not change the pixels that remain.
  expectExactly(*s,
                fromArt(0, 0,
                        {"...#",  //
                         "...#",  //
                         "..#.",  //
                         "##.."}),
                2);
  s = freshScreen();
  s->circle(320, 240, 5000, 2);  // the ring lies wholly outside the screen
  EXPECT_TRUE(drawn(*s).empty());
  try {
    s->circle(5, 5, -1, 2);
    // Reached only when circle() accepts the negative radius; without it a missing exception would
    // pass unnoticed.
    FAIL() << "no error";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.number, kIllegalFunctionCall);
    EXPECT_EQ(e.where, "CIRCLE");
  }
}

TEST(ScreenCircle, FloodFillFromTheCentreStaysInsideTheRing) {
  auto s = freshScreen();
  s->circle(50, 50, 5, 4);
  // The ring is recorded before the fill, since afterwards drawn() would return the filled inside
  // as well.
  const Pixels ring = drawn(*s);
  s->floodFill(50, 50, 1, 4);
  int inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const int p = s->pixel(x, y);
      if (ring.count({x, y})) {
        EXPECT_EQ(p, 4);
      } else if (p == 1) {
        ++inside;
        // Pixels filled outside the ring would lie at a squared distance of 25 or more, so a leak
        // through the ring fails here at the pixel concerned.
        EXPECT_LT((x - 50) * (x - 50) + (y - 50) * (y - 50), 25) << x << "," << y;
      } else {
        EXPECT_EQ(p, 0);
      }
    }
  // The rows inside the radius 5 ring, counted from its drawing: 5 + 7 + 5 * 9 + 7 + 5 = 69. The
  // count catches a fill that stops too early, which the distance check does not.
  EXPECT_EQ(inside, 69);
}

// --- Flood fill ------------------------------------------------------------------------

TEST(ScreenFloodFill, FillsAClosedRegionWithAnotherColourThanTheBorder) {
  auto s = freshScreen();
  s->box(10, 10, 20, 20, 4);
  s->pset(12, 12, 2);          // other colours inside are filled over
  // This line cuts the inside of the box in two. A fill that took its own colour to mean "already
  // visited" would stop here and leave the right half empty; only the border colour may stop it.
  s->line(15, 11, 15, 19, 9);  // a wall of the fill colour itself is crossed
  s->floodFill(12, 15, 9, 4);
  for (int y = 5; y <= 25; ++y)
    for (int x = 5; x <= 25; ++x) {
      const bool onBorder =
          (x == 10 || x == 20 || y == 10 || y == 20) && x >= 10 && x <= 20 && y >= 10 && y <= 20;
      const bool inside = x > 10 && x < 20 && y > 10 && y < 20;
      EXPECT_EQ(s->pixel(x, y), onBorder ? 4 : inside ? 9 : 0) << x << "," << y;
    }
}

TEST(ScreenFloodFill, LeaksThroughAGapOverTheWholeScreen) {
  auto s = freshScreen();
  s->box(10, 10, 20, 20, 4);
  s->pset(20, 15, 0);  // the gap
  s->floodFill(15, 15, 6, 4);
  int border = 0, filled = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      border += s->pixel(x, y) == 4;
      filled += s->pixel(x, y) == 6;
    }
  // An 11 x 11 outline has 4 * 10 = 40 pixels, less the one opened as a gap. Everything else
  // becomes 6: the inside, the gap and all that lies beyond it.
  EXPECT_EQ(border, 39);
  EXPECT_EQ(filled, kScreenWidth * kScreenHeight - 39);
}

TEST(ScreenFloodFill, StartOnTheBorderOrOffScreenDoesNothing) {
  for (auto [x, y] :
       std::vector<std::pair<double, double>>{{10, 15}, {-1, 5}, {640, 5}, {5, 480}, {5, -0.6}}) {
    // The first start lies on the box's left side. The others are off the screen, the last one
    // only after rounding: -0.6 becomes -1.
    auto s = freshScreen();
    s->box(10, 10, 20, 20, 4);
    const Pixels before = drawn(*s);
    s->floodFill(x, y, 6, 4);
    EXPECT_EQ(drawn(*s), before) << x << "," << y;
  }
}

TEST(ScreenFloodFill, MatchesASimpleFillOnAScatteredPattern) {
  auto s = freshScreen();
  std::uint32_t seed = 12345;
  for (int y = 100; y < 160; ++y)
    for (int x = 200; x < 290; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int v = (seed >> 16) % 7;
      // Of seven equally likely values, two make a wall, one makes a pixel of colour 1 and four
      // leave it clear. The colour 1 pixels must be filled like the clear ones, as they are not
      // the border colour.
      s->pset(x, y, v < 2 ? 3 : v == 2 ? 1 : 0);
    }
  // A closed frame just outside the pattern keeps the fill within it. The start is then cleared,
  // because the pattern may have put a wall there and a fill that starts on the border does
  // nothing.
  s->box(199, 99, 290, 160, 3);
  s->pset(230, 130, 0);
  // The expectation: a plain 4-connected breadth-first search.
  std::vector<std::uint8_t> expected(s->pixels(), s->pixels() + kScreenWidth * kScreenHeight);
  // Pixels are marked when they are queued, not when they are taken out, so each enters the queue
  // at most once.
  std::vector<bool> seen(expected.size());
  std::deque<std::pair<int, int>> queue{{230, 130}};
  seen[130 * kScreenWidth + 230] = true;
  while (!queue.empty()) {
    auto [x, y] = queue.front();
    queue.pop_front();
    expected[y * kScreenWidth + x] = 5;
    for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || ny < 0 || nx >= kScreenWidth || ny >= kScreenHeight) continue;
      const int i = ny * kScreenWidth + nx;
      if (seen[i] || s->pixel(nx, ny) == 3) continue;
      seen[i] = true;
      queue.push_back({nx, ny});
    }
  }
  // The real fill runs last, because the search above reads its walls from the same screen.
  s->floodFill(230, 130, 5, 3);
  const std::vector<std::uint8_t> got(s->pixels(), s->pixels() + kScreenWidth * kScreenHeight);
  EXPECT_TRUE(got == expected);
  // Makes sure the start was not shut in a tiny pocket, where the comparison would say little.
  EXPECT_GT(std::count(got.begin(), got.end(), 5), 100);
}

// The pixels a plain 4-connected breadth-first fill from (x, y) gives.
std::vector<std::uint8_t> referenceFill(const Screen& s, int x, int y, int fill, int border) {
  // The start must be on the screen and not of the border colour: neither is checked here, and the
  // start is filled regardless. The caller skips starts on the border.
  std::vector<std::uint8_t> out(s.pixels(), s.pixels() + kScreenWidth * kScreenHeight);
  std::vector<bool> seen(out.size());
  std::deque<std::pair<int, int>> queue{{x, y}};
  seen[y * kScreenWidth + x] = true;
  while (!queue.empty()) {
    auto [cx, cy] = queue.front();
    queue.pop_front();
    out[cy * kScreenWidth + cx] = static_cast<std::uint8_t>(fill);
    for (auto [nx, ny] : {std::pair{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}}) {
      if (nx < 0 || ny < 0 || nx >= kScreenWidth || ny >= kScreenHeight) continue;
      const int i = ny * kScreenWidth + nx;
      // The border is looked up on the untouched screen, not in `out`. This keeps the search right
      // when fill and border are the same colour, as with fill 14 below: otherwise pixels just
      // filled would look like walls.
      if (seen[i] || s.pixel(nx, ny) == border) continue;
      seen[i] = true;
      queue.push_back({nx, ny});
    }
  }
  return out;
}

TEST(ScreenFloodFill, MatchesASimpleFillInCorridorsAndCombs) {
  // Narrow corridors of every width up and down, walls with gaps, combs
  // whose teeth leak sideways, and a corridor running into the screen's
  // top and bottom edges.
  struct Case {
    // Each `draw` makes its walls in colour 14, the border used for the fills below.
    const char* name;
    std::function<void(Screen&)> draw;
  } cases[] = {
      {"corridors of widths 1 to 8",
       [](Screen& s) {
         // The walls are open in turn at the top (rows 0 to 9) and at the bottom (rows 470 to
         // 479), so a fill must run the full height of one corridor to get into the next.
         int x = 20;
         for (int w = 1; w <= 8; ++w, x += w + 1) {
           s.line(x, w % 2 ? 10 : 0, x, w % 2 ? 479 : 469, 14);
         }
         s.line(0, 0, 0, 479, 14);
       }},
      {"comb with side openings",
       [](Screen& s) {
         // The teeth hang from the top side at columns 104, 109, up to 399, and end at row 280, so
         // all the corridors join below them. Every third tooth also has a one-pixel gap, for
         // example at row 150 + 104 % 40 = 174 in the first.
         s.box(100, 100, 400, 300, 14);
         for (int x = 104; x < 400; x += 5) s.line(x, 101, x, 280, 14);
         for (int x = 104; x < 400; x += 15) s.pset(x, 150 + x % 40, 0);  // gaps
         // Columns 150 to 153 are the full width between the teeth at 149 and 154, so the fill
         // must cross colour 2 to run along that corridor.
         s.fillBox(150, 200, 153, 230, 2);  // other colours are open too
       }},
      {"corridors into the edges",
       [](Screen& s) {
         // Every third wall (columns 3, 15, 27 and so on) starts at row 0, the others at row 5.
         // Under the horizontal wall at row 3 this leaves row 4 open between them, which joins the
         // corridors in groups of three.
         for (int x = 3; x < 640; x += 4) s.line(x, (x / 4) % 3 == 0 ? 0 : 5, x, 479, 14);
         s.line(0, 3, 639, 3, 14);
       }},
      {"lattices of posts, loose and tight",
       [](Screen& s) {
         // Rows broken into many short runs, each reached from both sides.
         for (int y = 2; y < 240; y += 4)
           for (int x = 1 + (y / 4) % 2; x < 640; x += 4) s.pset(x, y, 14);
         // The tight half: a post on every second column, moved by one on alternate post rows, so
         // the openings are one pixel wide. In the loose half above, the open runs between posts
         // are three wide.
         for (int y = 241; y < 480; y += 2)
           for (int x = 0; x < 640; x += 2) s.pset(x + (y / 2) % 2, y, 14);
         s.fillBox(300, 100, 340, 140, 14);  // a post that runs must go round
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = freshScreen();
    c.draw(*s);
    for (auto [x, y, fill] : {std::tuple{1, 200, 5}, {105, 250, 14}, {2, 470, 7}}) {
      // The fills run one after another on the same screen. After the one in colour 14, a later
      // start may have become border itself, which referenceFill does not handle.
      if (s->pixel(x, y) == 14) continue;
      // Worked out afresh for each start, from the screen as the earlier fills left it and before
      // the real fill changes it.
      const auto expected = referenceFill(*s, x, y, fill, 14);
      s->floodFill(x, y, fill, 14);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), s->pixels()))
          << "from " << x << "," << y;
    }
  }
}

// Spans end at every alignment of the scan: a frame whose right side moves
// over the last sixteen columns, up to the screen's edge itself.
TEST(ScreenFloodFill, FillsSpansThatEndAtAnyColumnUpToTheScreenEdge) {
  for (int right = 622; right <= 640; ++right) {
    auto s = freshScreen();
    // With the right side at 640 nothing closes the region there, and the fill must end at the
    // screen's own edge without running on into the next row of pixels.
    s->box(56, 33, right, 429, 14);  // right = 640: the side is off the screen
    s->pset(300, 200, 14);           // an island the fill must go round
    s->floodFill(57, 34, 1, 14);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        // The inside does not include the island, which `frame` below counts as border; pixels in
        // neither must still be 0.
        const bool inside = x > 56 && x < right && y > 33 && y < 429 && !(x == 300 && y == 200);
        const bool frame = (x >= 56 && x <= right && (y == 33 || y == 429)) ||
                           ((x == 56 || x == right) && y >= 33 && y <= 429) ||
                           (x == 300 && y == 200);
        ASSERT_EQ(s->pixel(x, y), inside  ? 1
                                  : frame ? 14
                                          : 0)
            << "right side " << right << " at " << x << "," << y;
      }
  }
}

// --- Image blocks ------------------------------------------------------------------------

// A 10 x 2 rectangle at (100, 50) whose colours put distinct bits in each plane.
void drawBlockFixture(Screen& s, int left, int top) {
  // Bit p of a colour goes to plane p. In row 0 the colours 1, 15, 3, 5 and 9 have bit 0 set, at
  // pixels 0, 4, 6, 7 and 8; plane 0 is therefore 10001011 and 10000000, the bytes 8B 80. Row 1
  // sets one bit in the first byte and one in the second, which shows a swapped byte order.
  const int rows[2][10] = {{1, 2, 4, 8, 15, 0, 3, 5, 9, 6}, {8, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 10; ++c) s.pset(left + c, top + r, rows[r][c]);
}

// Its block: header 10, 2; per row planes 0-3, two bytes each, pixel 0 in bit 7.
const std::int32_t kBlock32[5] = {
    0x0002000A,                              // width 10, height 2
    static_cast<std::int32_t>(0x404A808Bu),  // row 0: plane 0 8B 80, plane 1 4A 40
    static_cast<std::int32_t>(0x80184029u),  //        plane 2 29 40, plane 3 18 80
    0x00004000,                              // row 1: plane 0 00 40, plane 1 00 00
    0x00800000,                              //        plane 2 00 00, plane 3 80 00
};
// The same 20 bytes as kBlock32 in 16-bit elements. The low byte of an element comes first, so the
// pair 8B 80 reads as 0x808B, and two elements form one of the wide ones: 0x808B and 0x404A make
// 0x404A808B.
const std::int16_t kBlock16[10] = {0x000A, 0x0002, static_cast<std::int16_t>(0x808B),
                                   0x404A, 0x4029, static_cast<std::int16_t>(0x8018),
                                   0x4000, 0x0000, 0x0000,
                                   0x0080};

TEST(ScreenImageBlock, CopyOutWritesTheExactLayout) {
  auto s = freshScreen();
  drawBlockFixture(*s, 100, 50);
  // Four header bytes, then for each row four planes of whole bytes: 10 pixels need 2 bytes, so 4
  // + 2 * 4 * 2 = 20. For 629 pixels it is 79 bytes, and 4 + 24 * 4 * 79 = 7588.
  EXPECT_EQ(imageBlockBytes(10, 2), 20u);
  EXPECT_EQ(imageBlockBytes(629, 24), 7588u);

  // Five elements hold the block; the two after it keep their filler, which shows that copyOut
  // writes no further than the block's size.
  std::vector<std::int32_t> wide(7, 0x5A5A5A5A);
  s->copyOut(109, 51, 100, 50, wide);  // corners in any order
  for (int k = 0; k < 5; ++k) EXPECT_EQ(wide[k], kBlock32[k]) << k;
  EXPECT_EQ(wide[5], 0x5A5A5A5A);
  EXPECT_EQ(wide[6], 0x5A5A5A5A);

  std::vector<std::int16_t> narrow(11, 0x5A5A);
  s->copyOut(100, 50, 109, 51, narrow);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(narrow[k], kBlock16[k]) << k;
  EXPECT_EQ(narrow[10], 0x5A5A);
}

TEST(ScreenImageBlock, PutDecodesHandMadeBlocksOfBothWidths) {
  auto expected = freshScreen();
  drawBlockFixture(*expected, 300, 200);
  auto s = freshScreen();
  // The block is written by hand rather than made with copyOut, so a mistake shared by copyOut and
  // put cannot cancel out.
  s->put(300, 200, std::span<const std::int32_t>(kBlock32), PutAction::Pset);
  EXPECT_EQ(drawn(*s), drawn(*expected));
  for (auto [x, y] : drawn(*expected)) EXPECT_EQ(s->pixel(x, y), expected->pixel(x, y));

  s = freshScreen();
  s->put(300, 200, std::span<const std::int16_t>(kBlock16), PutAction::Pset);
  EXPECT_EQ(drawn(*s), drawn(*expected));
  for (auto [x, y] : drawn(*expected)) EXPECT_EQ(s->pixel(x, y), expected->pixel(x, y));
}

TEST(ScreenImageBlock, FiveActionsCombineBlockAndScreen) {
  // A 4 x 4 block holding colours 0 to 15, put on a screen of colour 10.
  auto source = freshScreen();
  // Colour b goes to column b % 4 and row b / 4, which is also the order of the `expected` tables
  // below.
  for (int b = 0; b < 16; ++b) source->pset(b % 4, b / 4, b);
  // One element for the header and four for the data: 4 rows of 4 planes with one byte each are 16
  // bytes.
  std::vector<std::int32_t> block(1 + 4);
  source->copyOut(0, 0, 3, 3, block);
  // Take block colour 6 (0110) on the screen's 10 (1010): Or gives 14, And gives 2 and Xor gives
  // 12. Pset stores the 6 itself, and Preset its complement, 15 - 6 = 9; neither depends on the
  // screen.
  struct Case {
    PutAction action;
    int expected[16];
  } cases[] = {
      {PutAction::Or, {10, 11, 10, 11, 14, 15, 14, 15, 10, 11, 10, 11, 14, 15, 14, 15}},
      {PutAction::And, {0, 0, 2, 2, 0, 0, 2, 2, 8, 8, 10, 10, 8, 8, 10, 10}},
      {PutAction::Preset, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {PutAction::Pset, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {PutAction::Xor, {10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5}},
  };
  for (const auto& c : cases) {
    auto s = freshScreen();
    s->fillBox(0, 0, 639, 479, 10);
    s->put(20.5, 31.5, std::span<const std::int32_t>(block), c.action);  // at (20, 32)
    SCOPED_TRACE(static_cast<int>(c.action));
    // The area checked reaches two pixels past the block on each side, where the screen's 10 must
    // remain.
    for (int y = 30; y < 38; ++y)
      for (int x = 18; x < 26; ++x) {
        const bool in = x >= 20 && x < 24 && y >= 32 && y < 36;
        EXPECT_EQ(s->pixel(x, y), in ? c.expected[(y - 32) * 4 + (x - 20)] : 10) << x << "," << y;
      }
  }
}

TEST(ScreenImageBlock, RoundTripsAWideBlockWithBitsPastTheWidthClear) {
  auto s = freshScreen();
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) s->pset(40 + x, 60 + y, (x * 7 + y * 3) % 16);
  // Colour 15 sets a bit in all four planes, so if this pixel got into the block it would show in
  // each of them.
  s->pset(53, 60, 15);  // just right of the block: must not get into it
  // 13 pixels take 2 bytes per plane, so a row is 8 bytes, or two elements, and seven rows follow
  // the header.
  std::vector<std::int32_t> block(1 + 7 * 2);
  s->copyOut(40, 60, 52, 66, block);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
  // Two bytes hold 16 bits for 13 pixels. The three left over are the low bits of the second byte,
  // hence the + 1 and the mask 0x07.
  for (int y = 0; y < 7; ++y)
    for (int plane = 0; plane < 4; ++plane)
      EXPECT_EQ(bytes[4 + (y * 4 + plane) * 2 + 1] & 0x07, 0) << y << " " << plane;
  auto t = freshScreen();
  t->put(400, 300, std::span<const std::int32_t>(block), PutAction::Pset);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) EXPECT_EQ(t->pixel(400 + x, 300 + y), s->pixel(40 + x, 60 + y));
  EXPECT_EQ(drawn(*t).size(), drawn(*s).size() - 1);  // all but the pixel beside it
}

TEST(ScreenImageBlock, EveryWidthRoundTripsBitForBit) {
  // Widths around the 8 and 16 pixel steps the block code works in, at
  // a left edge off those steps; each bit checked against the layout.
  auto s = freshScreen();
  // The pattern is 80 pixels wide and the widest block 70, so there are coloured pixels to the
  // right of each rectangle that a careless copy would take in.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 80; ++x) s->pset(101 + x, 40 + y, (x * 5 + y * 11 + x / 7) % 16);
  for (int width = 1; width <= 70; ++width) {
    SCOPED_TRACE(width);
    const int rowBytes = (width + 7) / 8;
    // Three rows of four planes are 12 * rowBytes bytes, which is 3 * rowBytes elements. The
    // filler has bits set, so the unused bits at the end of a row read 0 only if copyOut clears
    // them.
    std::vector<std::int32_t> block(1 + 3 * rowBytes, 0x5A5A5A5A);
    s->copyOut(101, 40, 100 + width, 42, block);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    for (int y = 0; y < 3; ++y)
      for (int plane = 0; plane < 4; ++plane)
        for (int i = 0; i < rowBytes * 8; ++i) {
          const int bit = (bytes[4 + (y * 4 + plane) * rowBytes + i / 8] >> (7 - i % 8)) & 1;
          const int expected = i < width ? (s->pixel(101 + i, 40 + y) >> plane) & 1 : 0;
          ASSERT_EQ(bit, expected) << "row " << y << " plane " << plane << " pixel " << i;
        }
    auto t = freshScreen();
    // On a screen of colour 6, pixels that the block sets to 0 can be told from pixels that were
    // not written, and a write beside the block shows up in the margin checked below.
    t->fillBox(0, 0, 639, 479, 6);
    t->put(203, 300, std::span<const std::int32_t>(block), PutAction::Pset);
    for (int y = 299; y <= 303; ++y)
      for (int x = 200; x < 203 + width + 3; ++x) {
        const bool in = x >= 203 && x < 203 + width && y >= 300 && y < 303;
        ASSERT_EQ(t->pixel(x, y), in ? s->pixel(101 + x - 203, 40 + y - 300) : 6) << x << "," << y;
      }
  }
}

TEST(ScreenImageBlock, RejectsRectanglesAndBlocksOffScreenOrTooSmall) {
  auto s = freshScreen();
  // The table works with a 10 x 2 rectangle, which needs 20 bytes. `block` has exactly that, while
  // the two short ones have 16 and 18, one element too few.
  std::vector<std::int32_t> block(5);
  std::vector<std::int32_t> shortBlock(4);
  std::vector<std::int16_t> shortNarrow(9);
  // The calls are made in order on one screen, and an error of 0 means accepted. At (630, 478) the
  // 10 x 2 block just reaches column 639 and row 479. With halves, 630.5 gives 630 and 477.5 gives
  // 478, the same place. Unlike the shapes, blocks are not clipped: one column or row further is
  // an error. A block is also refused if its storage ends before the size its header states, or
  // before the header itself ends.
  struct Case {
    const char* name;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"copy past right", [&] { s->copyOut(631, 0, 640, 1, block); }, 5},
      {"copy above top", [&] { s->copyOut(0, -1, 9, 0, block); }, 5},
      {"copy rounds onto screen", [&] { s->copyOut(630, 0, 639.5 - 0.25, 1, block); }, 0},
      {"copy storage short", [&] { s->copyOut(0, 0, 9, 1, shortBlock); }, 5},
      {"copy narrow short", [&] { s->copyOut(0, 0, 9, 1, shortNarrow); }, 5},
      {"copy exact size", [&] { s->copyOut(0, 0, 9, 1, block); }, 0},
      {"put at right edge",
       [&] { s->put(630, 478, std::span<const std::int32_t>(kBlock32), PutAction::Pset); }, 0},
      {"put half rounds to even",
       [&] { s->put(630.5, 477.5, std::span<const std::int32_t>(kBlock32), PutAction::Pset); }, 0},
      {"put past right",
       [&] { s->put(631, 0, std::span<const std::int32_t>(kBlock32), PutAction::Pset); }, 5},
      {"put past bottom",
       [&] { s->put(0, 479, std::span<const std::int32_t>(kBlock32), PutAction::Pset); }, 5},
      {"put left of screen",
       [&] { s->put(-1, 0, std::span<const std::int32_t>(kBlock32), PutAction::Or); }, 5},
      {"put header too big",
       [&] { s->put(0, 0, std::span<const std::int32_t>(kBlock32, 4), PutAction::Pset); }, 5},
      {"put narrow too big",
       [&] { s->put(0, 0, std::span<const std::int16_t>(kBlock16, 9), PutAction::Pset); }, 5},
      {"put no header",
       [&] { s->put(0, 0, std::span<const std::int16_t>(kBlock16, 1), PutAction::Pset); }, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(errorNumberOf(c.call), c.error) << c.name;
  // A refused copy leaves the storage as it was.
  std::vector<std::int32_t> untouched(4, 7);
  errorNumberOf([&] { s->copyOut(0, 0, 9, 1, untouched); });
  EXPECT_EQ(untouched, std::vector<std::int32_t>(4, 7));
}

// --- Text ---------------------------------------------------------------------------------

// The cell at (row, column) shows `ch` in `colour` on colour 0.
void expectCell(const Screen& s, int row, int column, unsigned char ch, int colour) {
  // Rows and columns count from 1 and a cell is 8 x 16 pixels, so row 2, column 3 starts at (16,
  // 16). Bit 7 of a glyph row is the leftmost pixel. The shapes come from glyph() itself, so this
  // checks where and in which colour a character is drawn, not how it looks. A failed ASSERT
  // leaves this helper, while the calling test goes on.
  const auto g = glyph(ch);
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b)
      ASSERT_EQ(s.pixel(8 * (column - 1) + b, 16 * (row - 1) + r),
                (g[r] & (0x80 >> b)) ? colour : 0)
          << "row " << row << " column " << column << " at " << b << "," << r;
}

TEST(ScreenText, PrintOverwritesWholeCellsInTheTextColour) {
  auto s = freshScreen();
  // The background is not 0, so the cells match only if print also writes the unlit pixels of each
  // character.
  s->fillBox(0, 0, 639, 479, 9);
  s->setTextColour(14);
  s->locate(2, 3);
  // The two characters cover columns 16 to 31 and rows 16 to 31 of the pixels. The probes below at
  // 15 and 32 are the lines that touch them from outside.
  s->print("A\xdb", false);
  expectCell(*s, 2, 3, 'A', 14);
  expectCell(*s, 2, 4, 219, 14);
  EXPECT_EQ(s->cursorRow(), 2);
  EXPECT_EQ(s->cursorColumn(), 5);
  // Neighbouring cells keep their pixels.
  for (int x = 8; x < 40; ++x) {
    EXPECT_EQ(s->pixel(x, 15), 9);
    EXPECT_EQ(s->pixel(x, 32), 9);
  }
  EXPECT_EQ(s->pixel(15, 20), 9);
  EXPECT_EQ(s->pixel(32, 20), 9);
}

TEST(ScreenText, BlockAndArrowCharactersHaveGlyphs) {
  for (int ch : {219, 16, 65}) {
    const auto g = glyph(static_cast<unsigned char>(ch));
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t b) { return b != 0; })) << ch;
  }
  const auto block = glyph(219);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0xFF; }));
  const auto blank = glyph(' ');
  // Print relies on a blank having no lit pixels: printing one clears its cell to colour 0.
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0; }));
  // The arrow 16 points right: its left column is lit on more rows than its right one.
  int leftRows = 0, rightRows = 0;
  for (auto b : glyph(16)) {
    leftRows += (b & 0x80) != 0;
    rightRows += (b & 0x01) != 0;
  }
  EXPECT_GT(leftRows, rightRows);
}

TEST(ScreenText, WrapsPastColumn80AndEndsLines) {
  auto s = freshScreen();
  s->locate(1, 79);
  s->print("ABC", false);
  expectCell(*s, 1, 79, 'A', 15);
  expectCell(*s, 1, 80, 'B', 15);
  expectCell(*s, 2, 1, 'C', 15);
  EXPECT_EQ(s->cursorRow(), 2);
  EXPECT_EQ(s->cursorColumn(), 2);

  // A full row and a line end move down one row only.
  s->locate(5, 80);
  // Printing in column 80 must not move to the next row at once. If it did, the line end would
  // move down again and the cursor would be in row 7 with an empty row between.
  s->print("D", true);
  EXPECT_EQ(s->cursorRow(), 6);
  EXPECT_EQ(s->cursorColumn(), 1);

  s->locate(7, 10);
  s->print("", true);
  EXPECT_EQ(s->cursorRow(), 8);
  EXPECT_EQ(s->cursorColumn(), 1);
  // At column 1 nothing is needed and the cursor stays in row 8. After "xy" it stands at column 3,
  // so the second call ends the line.
  s->newLineIfNeeded();
  EXPECT_EQ(s->cursorRow(), 8);
  s->print("xy", false);
  s->newLineIfNeeded();
  EXPECT_EQ(s->cursorRow(), 9);
  EXPECT_EQ(s->cursorColumn(), 1);
}

TEST(ScreenText, ScrollsTheScreenUpBelowTheLastRow) {
  auto s = freshScreen();
  s->pset(3, 5, 2);   // row 1: scrolled away
  // Text rows are 16 pixels high: y = 21 moves to 21 - 16 = 5, where the pixel of row 1 was
  // before.
  s->pset(3, 21, 2);  // row 2: moves to row 1
  s->locate(30, 1);
  s->print("Z", true);  // the line end goes below row 30
  EXPECT_EQ(s->cursorRow(), 30);
  EXPECT_EQ(s->cursorColumn(), 1);
  expectCell(*s, 29, 1, 'Z', 15);
  EXPECT_EQ(s->pixel(3, 5), 2);
  EXPECT_EQ(s->pixel(3, 21), 0);
  // The new last row, from y = 29 * 16 = 464 down, must come in clear.
  for (int y = 464; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(s->pixel(x, y), 0);

  // In mode 0 the 25 text rows scroll.
  s->setMode(0);
  s->locate(25, 80);
  // Q takes the last cell of the last row, and R needs a new row. The screen scrolls before R is
  // drawn, so Q ends up in row 24 and R in row 25.
  s->print("QR", false);
  EXPECT_EQ(s->cursorRow(), 25);
  EXPECT_EQ(s->cursorColumn(), 2);
  expectCell(*s, 24, 80, 'Q', 7);
  expectCell(*s, 25, 1, 'R', 7);
  // The 25 rows end at 25 * 16 = 400; scrolling must leave the pixels below them alone.
  for (int y = 400; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(s->pixel(x, y), 0);
}

TEST(ScreenText, IntegersPrintWithSignPlaceAndTrailingBlank) {
  struct Case {
    long value;
    const char* text;
  } cases[] = {{0, " 0 "}, {42, " 42 "}, {-7, "-7 "}, {-32768, "-32768 "}, {LONG_MIN, nullptr}};
  // Each number is compared with its text printed on a second screen. The background 9 makes the
  // leading and trailing blanks count, since they clear their cells.
  for (const auto& c : cases) {
    auto s = freshScreen();
    s->fillBox(0, 0, 639, 479, 9);
    s->locate(3, 5);
    s->printNumber(c.value, false);
    // The digits of LONG_MIN depend on the platform's long, so no text is given. It is here
    // because its magnitude does not fit in a long: code that negates the value to print it would
    // overflow.
    if (!c.text) continue;  // only that it prints
    auto t = freshScreen();
    t->fillBox(0, 0, 639, 479, 9);
    t->locate(3, 5);
    t->print(c.text, false);
    EXPECT_TRUE(std::equal(s->pixels(), s->pixels() + kScreenWidth * kScreenHeight, t->pixels()))
        << c.value;
    // The blanks also move the cursor: " 42 " has four characters, so it goes from column 5 to 9.
    EXPECT_EQ(s->cursorColumn(), 5 + static_cast<int>(std::string(c.text).size())) << c.value;
  }
}

TEST(ScreenText, ColourAndCursorAreChecked) {
  auto s = freshScreen();
  // A text colour is checked after rounding, not reduced to four bits as pset's colour is: 15.5
  // becomes 16 and is refused.
  struct Case {
    const char* name;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"colour 16", [&] { s->setTextColour(16); }, 5},
      {"colour -1", [&] { s->setTextColour(-1); }, 5},
      {"colour 15.5 rounds to 16", [&] { s->setTextColour(15.5); }, 5},
      {"colour 14.5 rounds to 14", [&] { s->setTextColour(14.5); }, 0},
      {"row 0", [&] { s->locate(0, 1); }, 5},
      {"row 31", [&] { s->locate(31, 1); }, 5},
      {"column 81", [&] { s->locate(1, 81); }, 5},
      {"column 0", [&] { s->locate(1, 0); }, 5},
      {"corner", [&] { s->locate(30, 80); }, 0},
      {"row 30.5 rounds to 30", [&] { s->locate(30.5, 1); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(errorNumberOf(c.call), c.error) << c.name;
  // The accepted calls left colour 14 and row 30, and the refused ones must not have changed
  // either. The table runs in order, so the last accepted locate is the one that counts.
  EXPECT_EQ(s->textColour(), 14);
  EXPECT_EQ(s->cursorRow(), 30);
  try {
    s->locate(31, 1);
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.where, "LOCATE");
  }
}

// --- Snapshots ---------------------------------------------------------------------------

TEST(ScreenSnapshot, RestoreBringsBackEverything) {
  auto s = freshScreen();
  s->fillBox(10, 10, 20, 20, 3);
  s->setDac(8, 1, 2, 3);
  s->setTextColour(6);
  s->locate(4, 9);
  // Taken when pixels, palette, text colour and cursor all differ from the defaults, so that a
  // part left out of the snapshot cannot come back right by chance.
  auto snap = std::make_unique<Screen::Snapshot>(s->snapshot());
  s->setMode(0);
  s->pset(0, 0, 1);
  s->setDac(8, 9, 9, 9);
  const auto g = s->generation();
  s->restore(*snap);
  // Restoring counts as a change of its own: a window that compares generations must see a new
  // frame.
  EXPECT_NE(s->generation(), g);
  EXPECT_EQ(s->mode(), 12);
  EXPECT_EQ(s->pixel(0, 0), 0);
  EXPECT_EQ(s->pixel(15, 15), 3);
  // The box covers 11 x 11 = 121 pixels, so nothing else is left, in particular not the pixel
  // drawn after the snapshot.
  EXPECT_EQ(drawn(*s).size(), 121u);
  EXPECT_EQ(s->dac(8), (Rgb6{1, 2, 3}));
  EXPECT_EQ(s->textColour(), 6);
  EXPECT_EQ(s->cursorRow(), 4);
  EXPECT_EQ(s->cursorColumn(), 9);
}

// A copy of a screen has pixels of its own: drawing on either leaves the
// other as it was.
TEST(ScreenSnapshot, ACopiedScreenHasPixelsOfItsOwn) {
  auto s = freshScreen();
  s->fillBox(10, 10, 20, 20, 3);
  auto copy = std::make_unique<Screen>(*s);
  // Each screen is then drawn on at a different place, so sharing shows in whichever direction it
  // goes.
  copy->pset(15, 15, 9);
  s->pset(0, 0, 4);
  EXPECT_EQ(s->pixel(15, 15), 3);
  EXPECT_EQ(copy->pixel(0, 0), 0);
  EXPECT_EQ(copy->pixel(15, 15), 9);
  EXPECT_NE(copy->pixels(), s->pixels());
  *copy = *s;
  // Assignment replaces the copy's own drawing: its 9 at (15, 15) gives way to the 3, and the
  // later pixel at (0, 0) comes over.
  EXPECT_EQ(copy->pixel(15, 15), 3);
  EXPECT_EQ(copy->pixel(0, 0), 4);
}

}  // namespace
}  // namespace kolvex
