// Text the user gave (file names, words of a script or of the command line)
// in messages: shown with what is not printable written out and a long word
// cut, so that a message is one line a terminal only prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/launch.h"
#include "support/test_support.h"
#include "text/shown_text.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

TEST(ShownText, WritesOutWhatIsNotPrintableAndCutsLongText) {
  const std::string megabyte(1 << 20, 'x');
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"pic.QZ1", "pic.QZ1"},
      {"dir/My picture, 2 (old).png", "dir/My picture, 2 (old).png"},
      {"caf\xC3\xA9 \xE2\x96\x88", "caf\xC3\xA9 \xE2\x96\x88"},  // UTF-8 stays
      {"pic.QZ1\nkey Esc", "pic.QZ1\\nkey Esc"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\x1B[2J\x07", "\\x1B[2J\\x07"},
      {"del\x7F", "del\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},  // C1 CSI
      {"abc\xE2\x80\xAE"
       "fdp.exe",
       "abc\\xE2\\x80\\xAEfdp.exe"},     // right-to-left override
      {"bad\xFF\xC3", "bad\\xFF\\xC3"},  // no UTF-8, and a cut sequence
      {"\xC0\xAF", "\\xC0\\xAF"},        // overlong
      {"", ""},
      {megabyte, std::string(kShownTextLimit, 'x') + "...(1048576 bytes)"},
      // Cut at a character's end, never inside one.
      {std::string(kShownTextLimit - 1, 'x') + "\xC3\xA9",
       std::string(kShownTextLimit - 1, 'x') + "...(201 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
  EXPECT_EQ(shownText(std::string(kShownTextLimit, 'y')), std::string(kShownTextLimit, 'y'));
}

// What a message may hold: printable text, one line for each line end.
bool printableLines(const std::string& err) {
  for (const char ch : err) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b < 0x20 && ch != '\n') || b == 0x7F) return false;
  }
  return true;
}

class ShownInMessages : public ::testing::Test {
 protected:
  std::string script(const std::string& text) {
    const fs::path path = dir / ("s" + std::to_string(++scripts) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path dir = test::scratchDir();
  int scripts = 0;
};

// Every message that names what the user gave shows it by one rule: the
// command line, a script's words, file names to read and to write.
TEST_F(ShownInMessages, EveryMessageShowsUserTextOnOnePrintableLine) {
  const std::string d = dir.string();
  std::ofstream(dir / "empty.txt");
  const std::string empty = (dir / "empty.txt").string();
  const std::string png = d + "/pic.png", picture = d + "/pic.QZ1";
  ASSERT_EQ(test::runKolvex({"--script", empty, "--shot", png}).status, 0);
  ASSERT_EQ(test::runKolvex({"convert", png, picture, "--fit"}).status, 0);
  const std::string word = "bogus" + std::string(60000, 'x');
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a script that is not there",
       {"--script", d + "/a\x1B[2Jb.txt"},
       "cannot read the script " + d + "/a\\x1B[2Jb.txt: "},
      {"a key word", {"--script", script("key \x1B[2J\n")}, "unknown key '\\x1B[2J'"},
      {"a 60 KB word",
       {"--script", script(word + "\n")},
       "unknown command '" + word.substr(0, kShownTextLimit) + "...(60005 bytes)'"},
      {"a shot line",
       {"--script", script("shot " + d + "/no\x1B[0m/x.png\n")},
       "cannot write the screenshot " + d + "/no\\x1B[0m/x.png: "},
      {"--shot",
       {"--script", empty, "--shot",
        d + "/no\x07"
            "dir/x.png"},
       "cannot write the screenshot " + d + "/no\\x07dir/x.png: "},
      {"--state",
       {"--script", empty, "--state",
        d + "/no\x1B"
            "dir/x.json"},
       "cannot write the state " + d + "/no\\x1Bdir/x.json: "},
      {"--date", {"--date", "\x1B]0;title\x07"}, "not '\\x1B]0;title\\x07'"},
      {"an option", {"--\x1B[31mred"}, "unknown option '--\\x1B[31mred'"},
      {"an argument", {"--script", empty, "a.QZ1", "b\nc.QZ1"}, "unexpected argument 'b\\nc.QZ1'"},
      {"convert's input",
       {"convert", d + "/in\n.png", d + "/o.png"},
       "cannot read " + d + "/in\\n.png: "},
      {"convert's output",
       {"convert", picture, d + "/no\rdir/o.png"},
       "cannot write " + d + "/no\\rdir/o.png: "},
      {"convert's output, a picture file",
       {"convert", png, d + "/no\rdir/o.QZ1", "--fit"},
       "cannot write " + d + "/no\\rdir/o.QZ1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::CommandRun r = test::runKolvex(c.args);
    // An output that cannot be written leaves the status as it is.
    EXPECT_EQ(r.status != 0, !c.shown.starts_with("cannot write the")) << r.status;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << shownText(r.err, 2000);
    EXPECT_TRUE(printableLines(r.err)) << shownText(r.err, 2000);
    EXPECT_LT(r.err.size(), 1000u);
  }
  // The unsaved folder comes from the environment; the other places
  // --recover looks (the home folder's, the temporary one) are the test's
  // own, so that a picture some other run kept there changes nothing.
  const test::CommandRun recover = [&] {
    const std::vector<std::pair<const char*, std::string>> environment = {
        {"XDG_STATE_HOME", d + "/st\x1Bte"}, {"HOME", d + "/home"}, {"TMPDIR", d + "/tmp"}};
    std::vector<std::optional<std::string>> before;
    for (const auto& [name, value] : environment) {
      const char* was = std::getenv(name);
      before.push_back(was ? std::optional<std::string>(was) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
    test::CommandRun run = test::runKolvex({"--script", empty, "--recover"});
    for (std::size_t i = 0; i < environment.size(); ++i) {
      if (before[i])
        ::setenv(environment[i].first, before[i]->c_str(), 1);
      else
        ::unsetenv(environment[i].first);
    }
    return run;
  }();
  EXPECT_NE(recover.err.find("kept in " + d + "/st\\x1Bte/kolvex/unsaved"), std::string::npos)
      << shownText(recover.err);
  EXPECT_TRUE(printableLines(recover.err));
}

// A recording's first line names the picture the session opened: a name
// with a line end stays on that line, never a line of the script.
TEST(RecordingHeader, IsOneLine) {
  const std::string header = recordingHeader(std::string("pic.QZ1\nkey Esc"));
  EXPECT_EQ(header.find('\n'), std::string::npos) << header;
  EXPECT_TRUE(header.ends_with(" replay with kolvex --script FILE pic.QZ1\\nkey Esc")) << header;
  EXPECT_TRUE(recordingHeader(std::nullopt).ends_with("replay with kolvex --script FILE"));
}

}  // namespace
}  // namespace kolvex
