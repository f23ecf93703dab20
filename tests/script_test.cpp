/*
 * Feeds script text to parseScript and compares the returned lines, or the ScriptError it throws,
 * with tables of expected results, then checks the two code page 437 converters against each
 * other. The parser cases run from single lines to whole scripts, so that both the decoded fields
 * and the line numbers are covered. Key and typed text is expected in code page 437 bytes, not
 * UTF-8, which is why the converters are tested here too. No state passes between the tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/script.h"
#include "text/cp437.h"

namespace kolvex {
namespace {

using Kind = ScriptLine::Kind;

// Builds the two-byte text of an extended key: a zero byte, then the scan code. ext(72) is "\0H".
// The braces make a string of exactly two chars, so the leading zero does not end it.
std::string ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(ScriptParse, GoodLines) {
  struct Case {
    const char* line;
    Kind kind;
    int x, y, button;
    long count;
    std::string text;
    double seconds;
  };
  // Fields that a line's kind does not use hold fillers that are never compared. Buttons are 1 for
  // left, 2 for right and 4 for middle. "type" drops one blank after the word and keeps the rest,
  // so two blanks leave " two blanks" and a trailing blank survives.
  const std::vector<Case> cases = {
      {"move 10 20", Kind::Move, 10, 20, 1, 0, "", 0},
      {"  move\t-3   700  ", Kind::Move, -3, 700, 1, 0, "", 0},
      {"down", Kind::Down, 0, 0, 1, 0, "", 0},
      {"down right", Kind::Down, 0, 0, 2, 0, "", 0},
      {"up middle", Kind::Up, 0, 0, 4, 0, "", 0},
      {"up Left", Kind::Up, 0, 0, 1, 0, "", 0},
      {"poll 0", Kind::Poll, 0, 0, 1, 0, "", 0},
      {"poll 250", Kind::Poll, 0, 0, 1, 250, "", 0},
      {"key a", Kind::Key, 0, 0, 1, 0, "a", 0},
      {"key #", Kind::Key, 0, 0, 1, 0, "#", 0},
      {"key \xC3\xA9", Kind::Key, 0, 0, 1, 0, "\x82", 0},  // é
      {"key Esc", Kind::Key, 0, 0, 1, 0, "\x1b", 0},
      {"key enter", Kind::Key, 0, 0, 1, 0, "\r", 0},
      {"key Backspace", Kind::Key, 0, 0, 1, 0, "\b", 0},
      {"key Tab", Kind::Key, 0, 0, 1, 0, "\t", 0},
      {"key Space", Kind::Key, 0, 0, 1, 0, " ", 0},
      {"key Up", Kind::Key, 0, 0, 1, 0, ext(72), 0},
      {"key Down", Kind::Key, 0, 0, 1, 0, ext(80), 0},
      {"key Left", Kind::Key, 0, 0, 1, 0, ext(75), 0},
      {"key Right", Kind::Key, 0, 0, 1, 0, ext(77), 0},
      {"key Home", Kind::Key, 0, 0, 1, 0, ext(71), 0},
      {"key End", Kind::Key, 0, 0, 1, 0, ext(79), 0},
      {"key Insert", Kind::Key, 0, 0, 1, 0, ext(82), 0},
      {"key Delete", Kind::Key, 0, 0, 1, 0, ext(83), 0},
      {"key PgUp", Kind::Key, 0, 0, 1, 0, ext(73), 0},
      {"key PgDn", Kind::Key, 0, 0, 1, 0, ext(81), 0},
      {"key F1", Kind::Key, 0, 0, 1, 0, ext(59), 0},
      {"key F10", Kind::Key, 0, 0, 1, 0, ext(68), 0},
      {"key F11", Kind::Key, 0, 0, 1, 0, ext(133), 0},
      {"key f12", Kind::Key, 0, 0, 1, 0, ext(134), 0},
      {"type Hello, world ", Kind::Type, 0, 0, 1, 0, "Hello, world ", 0},
      {"type  two blanks", Kind::Type, 0, 0, 1, 0, " two blanks", 0},
      {"type ", Kind::Type, 0, 0, 1, 0, "", 0},
      {"type # not a comment", Kind::Type, 0, 0, 1, 0, "# not a comment", 0},
      {"type caf\xC3\xA9 \xE2\x96\x88", Kind::Type, 0, 0, 1, 0, "caf\x82 \xDB", 0},  // é █
      {"clock 3600", Kind::Clock, 0, 0, 1, 0, "", 3600},
      {"clock 0.25", Kind::Clock, 0, 0, 1, 0, "", 0.25},
      {"shot out/a b.png", Kind::Shot, 0, 0, 1, 0, "out/a b.png", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<ScriptLine> lines = parseScript(c.line);
    // Stops the test before lines[0] is read from an empty vector; the cases after it are then not
    // run.
    ASSERT_EQ(lines.size(), 1u);
    const ScriptLine& l = lines[0];
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(l.lineNumber, 1);
    // Compares only the fields that belong to the kind. Key, Type and Shot share the default
    // branch, so a new kind with numeric arguments needs its own case or its numbers go unchecked.
    switch (c.kind) {
      case Kind::Move:
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        break;
      case Kind::Down:
      case Kind::Up:
        EXPECT_EQ(l.button, c.button);
        break;
      case Kind::Poll:
        EXPECT_EQ(l.count, c.count);
        break;
      case Kind::Clock:
        EXPECT_DOUBLE_EQ(l.seconds, c.seconds);
        break;
      default:
        EXPECT_EQ(l.text, c.text);
    }
  }
}

TEST(ScriptParse, StatesDatesAndNumberedKeys) {
  // A state line reuses x, y and button, but here button is a set of bits: 5 is left (1) plus
  // middle (4). 02-29-2028 is a leap day.
  const std::vector<ScriptLine> lines =
      parseScript("state 10 -3 5\ndate 02-29-2028\nkey code:0\nkey code:255\nkey scan:45\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].kind, Kind::State);
  EXPECT_EQ(lines[0].x, 10);
  EXPECT_EQ(lines[0].y, -3);
  EXPECT_EQ(lines[0].button, 5);
  EXPECT_EQ(lines[1].kind, Kind::Date);
  EXPECT_EQ(lines[1].date.year, 2028);
  EXPECT_EQ(lines[1].date.month, 2);
  EXPECT_EQ(lines[1].date.day, 29);
  // Built by length, because a plain "\0" literal would compare as an empty string.
  EXPECT_EQ(lines[2].text, std::string(1, '\0'));
  EXPECT_EQ(lines[3].text, "\xFF");
  // Scan code 45 is the character '-', so the key is a zero byte followed by '-'.
  EXPECT_EQ(lines[4].text, std::string("\0-", 2));
}

TEST(ScriptParse, SkipsBlankAndCommentLinesAndKeepsLineNumbers) {
  std::vector<ScriptLine> lines = parseScript(
      "\xEF\xBB\xBF# a script\r\n\r\n   \n  # indented comment\nmove 1 2\r\n"
      "type ab\r\nshot x.png\r\n\nup");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].lineNumber, 5);
  EXPECT_EQ(lines[1].lineNumber, 6);
  EXPECT_EQ(lines[1].text, "ab");  // no CR kept
  EXPECT_EQ(lines[2].text, "x.png");
  EXPECT_EQ(lines[3].lineNumber, 9);
  EXPECT_TRUE(parseScript("").empty());
}

TEST(ScriptParse, BadLinesNameTheLineAndTheProblem) {
  struct Case {
    const char* script;
    int line;
    const char* inMessage;
  };
  // Command words are matched by exact case, so "Move" is unknown, although button and key names
  // such as "Left" and "f12" are accepted in other cases. The multi-line scripts check that good
  // or blank lines before the bad one do not shift the reported number.
  const std::vector<Case> cases = {
      {"jump 1 2", 1, "unknown command 'jump'"},
      {"# c\nMove 1 2", 2, "unknown command 'Move'"},
      {"move 1", 1, "needs X and Y"},
      {"move", 1, "needs X and Y"},
      {"move 1 2 3", 1, "unexpected '3'"},
      {"move 1.5 2", 1, "bad number '1.5'"},
      {"move x 2", 1, "bad number 'x'"},
      {"move 1 99999999999", 1, "bad number '99999999999'"},
      {"\n\ndown sideways", 3, "unknown button 'sideways'"},
      {"up left right", 1, "at most one button"},
      {"poll", 1, "needs a count"},
      {"poll -1", 1, "must not be negative"},
      {"poll 2x", 1, "bad number '2x'"},
      {"key", 1, "needs a key"},
      {"key Escape", 1, "unknown key 'Escape'"},
      {"key ab", 1, "unknown key 'ab'"},
      {"key F13", 1, "unknown key 'F13'"},
      {"key a b", 1, "unexpected 'b'"},
      {"key \xE2\x99\xAA", 1, "not a printable character"},  // ♪ is code 13
      {"key \xE2\x82\xAC", 1, "unknown key"},                // € has no place in code page 437
      {"type", 1, "needs the text"},
      {"clock", 1, "needs the seconds"},
      {"clock noon", 1, "bad number 'noon'"},
      {"clock -1", 1, "from 0 to below 86400"},
      {"clock 86400", 1, "from 0 to below 86400"},
      {"shot", 1, "needs the path"},
      {"shot   ", 1, "needs the path"},
      {"move 1 2\nmove 3 4\nmove 5", 3, "needs X and Y"},
      {"state 1 2", 1, "needs X, Y and the button bits"},
      {"state 1 2 8", 1, "from 0 to 7"},
      {"state 1 2 -1", 1, "from 0 to 7"},
      {"state 1 2 3 4", 1, "unexpected '4'"},
      {"key code:256", 1, "from 0 to 255"},
      {"key scan:x", 1, "bad number 'x'"},
      {"date", 1, "needs a date"},
      {"date 02-30-2027", 1, "bad date '02-30-2027'"},
      {"date 2027-01-02", 1, "bad date"},
      {"date 01-02-2027\nmove 1 1\ndate 01-03-2027", 3, "only one 'date' line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parseScript(c.script);
      // Reached only if the parse returned normally. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line, c.line);
      // Looks for a fragment, so the wording around it may change without breaking the test.
      EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
    }
  }
}

TEST(Cp437, EveryCharacterGoesToUtf8AndBack) {
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    std::string utf8 = cp437ToUtf8(static_cast<unsigned char>(c));
    // Holds only if no two codes share a UTF-8 form, control codes and zero included.
    EXPECT_EQ(utf8ToCp437(utf8), std::string(1, static_cast<char>(c)));
  }
  // Fixed values are needed as well: two tables with the same pair of entries swapped would still
  // pass the round trip.
  EXPECT_EQ(cp437ToUtf8(219), "\xE2\x96\x88");  // █
  EXPECT_EQ(cp437ToUtf8(16), "\xE2\x96\xBA");   // ►
  EXPECT_EQ(cp437ToUtf8(0xE1), "\xC3\x9F");     // ß
  EXPECT_EQ(cp437ToUtf8('A'), "A");
}

TEST(Cp437, UnknownAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(utf8ToCp437("\xE2\x82\xAC"), "?");  // €
  // The literal is split because "\xFFb" would be read as one longer hex escape.
  EXPECT_EQ(utf8ToCp437("a\xFF"
                        "b"),
            "a?b");                                        // not UTF-8
  EXPECT_EQ(utf8ToCp437("\xC3"), "?");                     // cut short
  // Each byte of an overlong form gives its own question mark, while a well-formed character
  // without a code, such as the four-byte emoji below, gives just one.
  EXPECT_EQ(utf8ToCp437("\xC0\xAF"), "??");                // overlong
  EXPECT_EQ(utf8ToCp437("\xF0\x9F\x98\x80!"), "?!");       // emoji
  // These mappings go one way: 0xE1 turns back into ß, not beta.
  EXPECT_EQ(utf8ToCp437("\xCE\xB2\xCE\xBC"), "\xE1\xE6");  // beta, mu as their look-alikes
}

}  // namespace
}  // namespace kolvex
