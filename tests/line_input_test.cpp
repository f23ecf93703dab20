#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/png_image.h"
#include "machine/errors.h"
#include "machine/line_input.h"
#include "machine/machine.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::FakeHost;

// The fake host, noting what each present showed of the text cursor and the
// refusals.
class KeyQueueHost : public FakeHost {
 public:
  explicit KeyQueueHost(const std::vector<std::string>& keys) : FakeHost(keys) {}
  struct Seen {
    bool shown;
    int x, y;
    std::uint32_t refused;
  };
  void present(const Presentation& f) override {
    FakeHost::present(f);
    seen.push_back({f.textCursorShown, f.textCursorX, f.textCursorY, f.refusedKeys});
  }
  bool drained() const { return keys.empty(); }
  std::vector<Seen> seen;
};

const std::string kEnter = "\r";
const std::string kBackspace = "\b";
const std::string kEsc = "\x1b";
const std::string kUp = std::string("\0H", 2);
const std::string kLeft = std::string("\0K", 2);
const std::string kRight = std::string("\0M", 2);
const std::string kHome = std::string("\0G", 2);
const std::string kEnd = std::string("\0O", 2);
const std::string kDelete = std::string("\0S", 2);
const std::string kInsert = std::string("\0R", 2);

// One key per character of `text`.
std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The screen the input should leave: each text printed at its row and column.
struct Placed {
  int row, column;
  std::string text;
};
Screen expectedScreen(const std::vector<Placed>& texts) {
  Screen s;
  for (const auto& t : texts) {
    s.locate(t.row, t.column);
    s.print(t.text, false);
  }
  return s;
}

// Rows of text cells (1-based) on which the two screens differ.
std::vector<int> differingRows(const Screen& a, const Screen& b) {
  std::vector<int> rows;
  for (int row = 1; row <= 30; ++row) {
    bool same = true;
    for (int y = (row - 1) * 16; y < row * 16 && same; ++y)
      for (int x = 0; x < kScreenWidth && same; ++x) same = a.pixel(x, y) == b.pixel(x, y);
    if (!same) rows.push_back(row);
  }
  return rows;
}

TEST(LineInputParse, TextItems) {
  struct Case {
    std::string line;
    std::optional<std::string> item;
  } cases[] = {
      {"abc", "abc"},
      {"  abc def  ", "abc def"},
      {"", ""},
      {"   ", ""},
      {"\"a, b\"", "a, b"},
      {"  \"  x \"  ", "  x "},
      {"\"\"", ""},
      {"\"open, quote", "open, quote"},
      {"it's \"ok\"", "it's \"ok\""},
      {"a,b", std::nullopt},
      {",", std::nullopt},
      {"\"a\",b", std::nullopt},
      {"\"a\" ,", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"\"a\" b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTextItem(c.line), c.item) << "[" << c.line << "]";
}

TEST(LineInputParse, NumberItems) {
  struct Case {
    std::string line;
    std::optional<float> value;
  } cases[] = {
      {"7", 7.0f},
      {"  7  ", 7.0f},
      {"", 0.0f},
      {"  ", 0.0f},
      {"-2.5", -2.5f},
      {"+3", 3.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"-.25", -0.25f},
      {"1e3", 1000.0f},
      {"1E-2", 0.01f},
      {"1.5D2", 150.0f},
      {"2d+1", 20.0f},
      {"16777217", 16777216},
      {"1e-50", 0.0f},
      {"abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1,2", std::nullopt},
      {"--1", std::nullopt},
      {"1x", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"\"5\"", std::nullopt},
      {"1e50", std::nullopt},
      {"1..2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumberItem(c.line), c.value) << "[" << c.line << "]";
}

TEST(LineInput, EchoesAtTheCursorAndEndsTheLine) {
  FakeHost host(keysOf("ab") + std::vector{kBackspace} + keysOf("c d") + std::vector{kEnter});
  Machine machine(host);
  machine.screen.locate(5, 10);
  EXPECT_EQ(inputText(machine, "Name"), "ac d");
  EXPECT_EQ(differingRows(machine.screen, expectedScreen({{5, 10, "Name? ac d"}})),
            std::vector<int>{});
  EXPECT_EQ(machine.screen.cursorRow(), 6);
  EXPECT_EQ(machine.screen.cursorColumn(), 1);
}

TEST(LineInput, IgnoresExtendedAndControlKeysAndBackspaceOnAnEmptyLine) {
  FakeHost host({kBackspace, kUp, "\t", "\x01", std::string(1, '\0'), "4", kUp, "2", kEnter});
  Machine machine(host);
  machine.screen.locate(2, 1);
  EXPECT_EQ(inputNumber(machine, "Choice"), 42.0f);
  EXPECT_EQ(differingRows(machine.screen, expectedScreen({{2, 1, "Choice? 42"}})),
            std::vector<int>{});
}

TEST(LineInput, EscClearsTheTypedLine) {
  FakeHost host(keysOf("abcdef") + std::vector{kEsc} + keysOf("xy") + std::vector{kEnter});
  Machine machine(host);
  machine.screen.locate(3, 1);
  EXPECT_EQ(inputText(machine, "Q"), "xy");
  EXPECT_EQ(differingRows(machine.screen, expectedScreen({{3, 1, "Q? xy"}})), std::vector<int>{});
}

TEST(LineInput, BackspaceCrossesAWrappedRow) {
  // "Q? " fills columns 70 to 72; ten characters reach column 2 of the next
  // row; three Backspaces leave seven, up to column 79.
  FakeHost host(keysOf("0123456789") + std::vector{kBackspace, kBackspace, kBackspace, kEnter});
  Machine machine(host);
  machine.screen.locate(10, 70);
  EXPECT_EQ(inputText(machine, "Q"), "0123456");
  EXPECT_EQ(differingRows(machine.screen, expectedScreen({{10, 70, "Q? 0123456"}})),
            std::vector<int>{});
  EXPECT_EQ(machine.screen.cursorRow(), 11);
}

TEST(LineInput, WrapsAndScrollsOnTheLastRow) {
  // Twelve characters from column 70 of row 30 wrap: the screen scrolls up
  // one row, and once more at Enter, so the line ends up on rows 28 and 29.
  FakeHost host(keysOf("abcdefghijkl") + std::vector{kBackspace, kEnter});
  Machine machine(host);
  machine.screen.locate(30, 70);
  EXPECT_EQ(inputText(machine, "Q"), "abcdefghijk");
  Screen expected = expectedScreen({{28, 70, "Q? abcdefgh"}, {29, 1, "ijk"}});
  EXPECT_EQ(differingRows(machine.screen, expected), std::vector<int>{});
  EXPECT_EQ(machine.screen.cursorRow(), 30);
}

TEST(LineInput, KeepsAtMostTheLongestLine) {
  FakeHost host(keysOf(std::string(kMaxInputLine + 20, 'x')) + std::vector{kEnter});
  Machine machine(host);
  EXPECT_EQ(inputText(machine, ""), std::string(kMaxInputLine, 'x'));
  EXPECT_TRUE(host.keys.empty());
}

TEST(LineInput, RedoFromStartAsksAgainOnTheNextLine) {
  struct Case {
    bool number;
    std::string firstAnswer;
  } cases[] = {{true, "1x"}, {true, "1,2"}, {false, "a,b"}, {false, "\"a\"b"}};
  for (const auto& c : cases) {
    FakeHost host(keysOf(c.firstAnswer) + std::vector{kEnter} + keysOf("42") + std::vector{kEnter});
    Machine machine(host);
    machine.screen.locate(3, 5);
    if (c.number)
      EXPECT_EQ(inputNumber(machine, "Choice"), 42.0f) << c.firstAnswer;
    else
      EXPECT_EQ(inputText(machine, "Choice"), "42") << c.firstAnswer;
    Screen expected = expectedScreen(
        {{3, 5, "Choice? " + c.firstAnswer}, {4, 1, "Redo from start"}, {5, 1, "Choice? 42"}});
    EXPECT_EQ(differingRows(machine.screen, expected), std::vector<int>{}) << c.firstAnswer;
    EXPECT_EQ(machine.screen.cursorRow(), 6);
    EXPECT_EQ(machine.screen.cursorColumn(), 1);
  }
}

// Inside a dialogue's area nothing goes outside it: the echo goes on at the
// question's column, "Redo from start" and the question again stay at that
// column, and once they would pass the last row the area starts over.
TEST(LineInputArea, EchoAndRedoStayInsideTheArea) {
  struct Case {
    std::vector<std::string> keys;
    int lastRow, lastColumn;
    std::string result;
    std::vector<Placed> screen;
  } cases[] = {
      // "Name? " fills columns 10 to 15 and the area ends at column 22: seven
      // characters fit on row 5, the rest go on at column 10 of row 6.
      {keysOf("abcdefghijkl") + std::vector{kEnter},
       8,
       22,
       "abcdefghijkl",
       {{5, 10, "Name? abcdefg"}, {6, 10, "hijkl"}}},
      // The area is full after its last cell: further keys are dropped.
      {keysOf(std::string(40, 'x')) + std::vector{kEnter},
       6,
       22,
       std::string(20, 'x'),
       {{5, 10, "Name? xxxxxxx"}, {6, 10, std::string(13, 'x')}}},
      // One bad answer: Redo and the question below it, at column 10.
      {keysOf("a,b") + std::vector{kEnter} + keysOf("ok") + std::vector{kEnter},
       8,
       40,
       "ok",
       {{5, 10, "Name? a,b"}, {6, 10, "Redo from start"}, {7, 10, "Name? ok"}}},
      // Two bad answers in rows 5 to 8: the second would pass row 8, so the
      // area is cleared and Redo starts again at row 5.
      {keysOf("a,b") + std::vector{kEnter} + keysOf("c,d") + std::vector{kEnter} + keysOf("ok") +
           std::vector{kEnter},
       8,
       40,
       "ok",
       {{5, 10, "Redo from start"}, {6, 10, "Name? ok"}}},
      // A one-row area: Redo stands before the question on the same row.
      {keysOf("a,b") + std::vector{kEnter} + keysOf("ok") + std::vector{kEnter},
       5,
       60,
       "ok",
       {{5, 10, "Redo from start Name? ok"}}},
  };
  for (const auto& c : cases) {
    FakeHost host(c.keys);
    Machine machine(host);
    machine.screen.fillBox(0, 0, 639, 479, 4);  // what lies around the area
    Screen expected = expectedScreen(c.screen);
    expected.fillBox(0, 0, 639, 479, 4);
    expected.fillBox(72, 64, 8 * c.lastColumn - 1, 16 * c.lastRow - 1, 0);
    for (const auto& t : c.screen) {
      expected.locate(t.row, t.column);
      expected.print(t.text, false);
    }
    machine.screen.fillBox(72, 64, 8 * c.lastColumn - 1, 16 * c.lastRow - 1, 0);  // the box
    machine.screen.locate(5, 10);
    EXPECT_EQ(inputText(machine, "Name", InputArea{c.lastRow, c.lastColumn}), c.result);
    EXPECT_EQ(differingRows(machine.screen, expected), std::vector<int>{}) << c.result;
  }
}

// Left, Right, Home and End move the typing point, characters go in there,
// Backspace and Delete take out the one before and at it; the screen shows
// just the line as it ends up, in the plain echo and inside an area whose
// rows the line wraps over (an insertion shifts the rest across the row end).
TEST(LineInputEditing, KeysEditTheLineAtTheTypingPoint) {
  using Keys = std::vector<std::string>;
  struct Case {
    Keys keys;
    std::string result;
  } cases[] = {
      {keysOf("abc") + Keys{kLeft, kLeft} + keysOf("X"), "aXbc"},
      {keysOf("abc") + Keys{kHome} + keysOf("XY"), "XYabc"},
      {keysOf("abc") + Keys{kHome, kEnd} + keysOf("d"), "abcd"},
      {keysOf("abc") + Keys{kHome, kRight, kDelete}, "ac"},
      {keysOf("abc") + Keys{kLeft, kBackspace}, "ac"},
      {keysOf("abc") + Keys{kHome, kDelete, kDelete, kDelete} + keysOf("q"), "q"},
      {keysOf("abc") + Keys{kLeft, kLeft, kEsc} + keysOf("z"), "z"},
      // At the ends: Left, Backspace at the start and Right, Delete at the
      // end do nothing; Up and Insert never do.
      {keysOf("ab") + Keys{kHome, kLeft, kBackspace} + keysOf("x") +
           Keys{kEnd, kRight, kDelete, kUp, kInsert} + keysOf("y"),
       "xaby"},
      // Across the row end of the area (columns 16 to 22 on row 5, then from
      // column 10): the characters after the typing point move on and back.
      {keysOf("abcdefghij") + Keys{kHome} + keysOf("12") + Keys{kEnd, kLeft, kBackspace},
       "12abcdefghj"},
      {keysOf("abcdefghij") + Keys{kHome, kDelete, kDelete}, "cdefghij"},
  };
  for (const auto& c : cases) {
    for (bool inArea : {false, true}) {
      SCOPED_TRACE(c.result + (inArea ? " in the area" : " in the plain echo"));
      KeyQueueHost host(c.keys + std::vector{kEnter});
      Machine machine(host);
      machine.screen.locate(5, 10);
      std::optional<InputArea> area;
      if (inArea) area = InputArea{8, 22};
      EXPECT_EQ(inputText(machine, "Name", area), c.result);
      const std::string shown = "Name? " + c.result;
      const std::vector<Placed> expected =
          inArea && shown.size() > 13
              ? std::vector<Placed>{{5, 10, shown.substr(0, 13)}, {6, 10, shown.substr(13)}}
              : std::vector<Placed>{{5, 10, shown}};
      EXPECT_EQ(differingRows(machine.screen, expectedScreen(expected)), std::vector<int>{});
      EXPECT_FALSE(machine.presentation().textCursorShown);  // hidden once the line is in
    }
  }
}

// Editing the plain echo on the last row, where the line scrolls the screen.
TEST(LineInputEditing, EditsAfterTheScreenScrolled) {
  KeyQueueHost host(keysOf("abcdefghijkl") + std::vector{kHome, kDelete} + keysOf("XY") +
                    std::vector{kEnd, kBackspace, kEnter});
  Machine machine(host);
  machine.screen.locate(30, 70);
  EXPECT_EQ(inputText(machine, "Q"), "XYbcdefghijk");
  Screen expected = expectedScreen({{28, 70, "Q? XYbcdefg"}, {29, 1, "hijk"}});
  EXPECT_EQ(differingRows(machine.screen, expected), std::vector<int>{});
}

// While the input waits, the presentation carries the typing point: the top-left
// pixel of the cell the next character goes to.
TEST(LineInputEditing, TheFrameShowsTheTypingPointWhileItWaits) {
  KeyQueueHost host(keysOf("abcdefgh") + std::vector{kHome, kRight, kEnd, kLeft, kEnter});
  Machine machine(host);
  machine.screen.locate(5, 10);
  EXPECT_EQ(inputText(machine, "Name", InputArea{8, 22}), "abcdefgh");
  // "Name? " fills columns 10 to 15: the typing point starts at column 16,
  // goes on to 22, then to column 10 of row 6.
  struct At {
    int row, column;
  };
  const std::vector<At> points = {{5, 16}, {5, 17}, {5, 18}, {5, 19}, {5, 20}, {5, 21}, {5, 22},
                                  {6, 10}, {6, 11}, {5, 16}, {5, 17}, {6, 11}, {6, 10}};
  ASSERT_EQ(host.seen.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_TRUE(host.seen[i].shown) << i;
    EXPECT_EQ(host.seen[i].x, 8 * (points[i].column - 1)) << i;
    EXPECT_EQ(host.seen[i].y, 16 * (points[i].row - 1)) << i;
  }
  EXPECT_FALSE(machine.presentation().textCursorShown);
}

// A character the area has no cell left for is refused: counted for the
// host to show, and nothing is written; editing keys still work.
TEST(LineInputEditing, AFullLineRefusesCharactersVisibly) {
  // The area's 20 cells: "Name? " and 7 on row 5, 13 on row 6.
  KeyQueueHost host(keysOf(std::string(22, 'x')) + std::vector{kHome} + keysOf("y") +
                    std::vector{kDelete} + keysOf("z") + std::vector{kEnter});
  Machine machine(host);
  machine.screen.fillBox(0, 0, 639, 479, 4);
  machine.screen.fillBox(72, 64, 8 * 22 - 1, 16 * 6 - 1, 0);
  machine.screen.locate(5, 10);
  EXPECT_EQ(inputText(machine, "Name", InputArea{6, 22}), "z" + std::string(19, 'x'));
  EXPECT_EQ(machine.presentation().refusedKeys, 3u);  // two x and the y
  Screen expected = expectedScreen({});
  expected.fillBox(0, 0, 639, 479, 4);
  expected.fillBox(72, 64, 8 * 22 - 1, 16 * 6 - 1, 0);
  expected.locate(5, 10);
  expected.print("Name? z" + std::string(6, 'x'), false);
  expected.locate(6, 10);
  expected.print(std::string(13, 'x'), false);
  EXPECT_EQ(differingRows(machine.screen, expected), std::vector<int>{});
  // Once full the typing point, at the end, stands just after the last cell.
  KeyQueueHost::Seen last = host.seen[21];
  EXPECT_EQ(last.refused, 1u);
  EXPECT_EQ(last.x, 8 * 22);
  EXPECT_EQ(last.y, 16 * 5);

  // The plain echo refuses past the longest line.
  KeyQueueHost plain(keysOf(std::string(kMaxInputLine + 5, 'x')) + std::vector{kEnter});
  Machine other(plain);
  EXPECT_EQ(inputText(other, ""), std::string(kMaxInputLine, 'x'));
  EXPECT_EQ(other.presentation().refusedKeys, 5u);
}

// The text cursor is for the host to draw over the screen: a shot taken
// while the input waits holds the screen's pixels and nothing else.
TEST(LineInputEditing, AShotWhileTypingHasNoCursorInIt) {
  const std::filesystem::path png = test::scratchDir() / "typing.png";
  // The Text tool, a press on the canvas, "ab" typed at the TYPE prompt
  // (row 2, columns 15 to 22): the typing point is column 23 of row 2.
  const RunOutcome r =
      test::run("move 30 320\ndown\nup\nmove 200 300\ndown\ntype ab\nshot " + png.string() + "\n");
  RgbImage shot;
  ASSERT_TRUE(readPng(png.string(), shot));
  ASSERT_EQ(shot.width, kScreenWidth);
  ASSERT_EQ(shot.height, kScreenHeight);
  int differing = 0, blackInTheCell = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb6 c = r.screen.palette[test::at(r, x, y)];
      const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * kScreenWidth + x) * 3];
      differing += p[0] != dacTo8(c.r) || p[1] != dacTo8(c.g) || p[2] != dacTo8(c.b);
      if (x >= 176 && x < 184 && y >= 16 && y < 32) blackInTheCell += p[0] + p[1] + p[2] == 0;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(blackInTheCell, 8 * 16);
}

TEST(LineInput, EndOfInputWhileWaitingEndsTheRun) {
  FakeHost host(keysOf("12"));
  Machine machine(host);
  EXPECT_THROW(inputNumber(machine, "N"), ProgramEnd);
}

}  // namespace
}  // namespace kolvex
