// The recorder: a session's input written as a script that replays it to
// the same screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_run.h"
#include "core/run_program.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/recording_host.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "program/program.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

TEST(Recording, EveryKeyIsWrittenSoThatAScriptGivesItBack) {
  std::vector<std::string> keys;
  for (int c = 0; c < 256; ++c) keys.push_back(std::string(1, static_cast<char>(c)));
  for (int scan : {59, 68, 71, 72, 83, 133, 134, 0, 1, 255})
    keys.push_back(std::string{'\0', static_cast<char>(scan)});
  for (const std::string& key : keys) {
    const std::string name = scriptKeyName(key);
    SCOPED_TRACE(name);
    const std::vector<ScriptLine> lines = parseScript("key " + name + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, key);
  }
}

// Calls the recorder as a program would and checks the script it writes.
TEST(Recording, ReadingsBecomeOneStateEachAndKeysFollowTheirRead) {
  HeadlessHost inner(parseScript("move 10 10\npoll 2\nstate 20 30 1\nup\ndown right\n"
                                 "key a\nclock 7.25\nmove 21 30\nmove 21 30\npoll 1\nkey Enter\n"),
                     HeadlessOptions{Date{2027, 1, 2}, {}, {}});
  std::ostringstream out;
  {
    RecordingHost recorder(inner, out);
    recorder.today();
    for (int i = 0; i < 6; ++i) recorder.readPointer();
    recorder.timeOfDay();
    recorder.timeOfDay();  // the same value: no second line
    EXPECT_EQ(recorder.readKey(), "a");
    recorder.readPointer();
    recorder.readPointer();
    recorder.flushKeys();
    EXPECT_EQ(recorder.waitKey(), "\r");
    EXPECT_THROW(recorder.readPointer(), ProgramEnd);  // past the end: the run ends
  }
  EXPECT_EQ(out.str(),
            "date 01-02-2027\nmove 10 10\npoll 2\nstate 20 30 1\nup\ndown right\n"
            "clock 7.25\nkey a\nmove 21 30\npoll 1\npoll 1\nkey Enter\n");
}

TEST(Recording, AWholeSessionReplaysToTheSameScreen) {
  const fs::path dir = test::scratchDir();
  const std::string base = (dir / "REC").string();
  // A box; a spray held on the canvas while the clock moves; a moving press
  // and release in single readings; text; a save; a failed load whose
  // message waits for a key; Esc.
  const std::string session =
      test::pressButton("RED") + test::pressButton("BOX") +
      "move 100 100\ndown\npoll 1\nmove 200 180\nup\n" + test::pressButton("PAINT") +
      "move 200 20\ndown\nup\n" + "state 300 300 1\nclock 100\npoll 3\n" +
      "clock 100.5\nmove 320 310\nclock 101.25\npoll 2\nstate 330 330 0\n" +
      test::pressButton("ORANGE") + test::pressButton("BOX") +
      "state 400 250 1\npoll 1\nstate 450 300 0\n" + test::pressButton("TEXT") +
      test::press(200, 400) + "type Hello there\nkey Enter\n" + test::pressButton("FILE") +
      "move 285 20\ndown\ntype 5\nkey Enter\ntype " + base + "\nkey Enter\nup\n" +
      "move 225 20\ndown\ntype NONE.QZ1\nkey Enter\nup\npoll 1\nkey x\n" +
      test::pressButton("BLUE") + "poll 4\nkey Esc\n";

  HeadlessHost inner(parseScript(session), HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}});
  std::ostringstream recorded;
  Screen::Snapshot original{};
  std::string saved;
  {
    RecordingHost recorder(inner, recorded);
    Machine machine(recorder);
    auto program = std::make_unique<Program>(machine);
    EXPECT_EQ(runProgram(*program), 0);
    original = machine.screen.snapshot();
    saved = test::readFile(base + ".QZ1");
  }
  ASSERT_FALSE(saved.empty()) << recorded.str();
  fs::remove(base + ".QZ1");
  const std::string script = recorded.str();
  for (const char* part : {"date 01-02-2027\n", "state ", "clock 100.5\n", "clock 101.25\n",
                           "key H\n", "key Esc\n", "poll 1\nkey x\n"})
    EXPECT_NE(script.find(part), std::string::npos) << part << "\n" << script;

  // The replay needs nothing from the command line: date and clock are in it.
  const RunOutcome replay = runScript(script, HeadlessOptions{});
  EXPECT_EQ(replay.status, 0);
  EXPECT_EQ(replay.screen.pixels, original.pixels);
  EXPECT_EQ(replay.screen.palette, original.palette);
  EXPECT_EQ(test::readFile(base + ".QZ1"), saved);
  // The spray left dots (or the comparison would prove little about the clock).
  EXPECT_GT(test::countColour(replay, 201, 201, 330, 330, 4), 0);
}

}  // namespace
}  // namespace kolvex
