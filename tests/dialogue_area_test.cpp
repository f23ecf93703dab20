// Mistyped answers in the dialogues never write outside them: the picture,
// the panels and the menu bar are as they were once the dialogue is done.
#include <gtest/gtest.h>

#include <string>

#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

using test::kOpenFileMenu;
using test::kRedCircle;
using test::kWhiteBox;
using test::run;

std::string typed(const std::string& text) {
  return "type " + text + "\nkey Enter\n";
}

std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// SAVEAS is held down while the answers are typed (the slot fires once).
std::string saveAs(const std::string& answers) {
  return "move 285 20\ndown\n" + answers + "up\n";
}

TEST(DialogueArea, ManyMistypedAnswersLeaveTheScreenAsItWas) {
  const std::string picture = kWhiteBox + kRedCircle + kOpenFileMenu;
  const RunOutcome before = run(picture + "poll 1\n");
  const struct {
    const char* what;
    std::string answers;
  } cases[] = {
      {"fifteen letters answers, then cancel", times(15, typed("abc")) + typed("7")},
      {"commas at the file name, then a name in a missing folder",
       typed("5") + times(12, typed("a,b")) + typed("/no/such/folder/pic")},
      {"a very long answer", typed(std::string(300, '9')) + typed("7")},
  };
  for (const auto& c : cases) {
    const RunOutcome after = run(picture + saveAs(c.answers) + "key x\npoll 1\n");
    EXPECT_EQ(after.status, 0) << c.what;
    EXPECT_TRUE(test::sameScreen(after, before)) << c.what;
  }
}

TEST(DialogueArea, AMistypedTextStaysInTheMenuStrip) {
  // The Text tool (tool 7), a press on the canvas and a line with a comma:
  // after "Redo from start" and a good line, the screen is the one the good
  // line alone gives.
  const std::string start = kWhiteBox + test::pressButton("TEXT") + "move 200 300\ndown\n";
  const RunOutcome good = run(start + typed("hello") + "up\npoll 1\n");
  const RunOutcome mistyped =
      run(start + typed("a,b") + typed("c,d") + typed(std::string(30, 'z') + ",") + typed("hello") +
          "up\npoll 1\n");
  EXPECT_TRUE(test::sameScreen(mistyped, good));
}

}  // namespace
}  // namespace kolvex
