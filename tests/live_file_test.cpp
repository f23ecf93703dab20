// The live file: telling a run that still goes from one that ended, the
// file's name, and what a headless run leaves in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/headless_run.h"
#include "app/live_file.h"
#include "core/session.h"
#include "hosts/common/null_host.h"
#include "machine/machine.h"
#include "os/process.h"
#include "program/program.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

TEST(LiveFileTest, StartTimeIsTheTwentySecondFieldAfterTheName) {
  const std::string tail = " 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 ";
  struct Case {
    std::string stat;
    std::optional<std::uint64_t> start;
  };
  const Case cases[] = {
      {"42 (kolvex) S" + tail + "534580 1000 200", 534580},
      // A name with blanks and parentheses of its own.
      {"42 (a) b) (c d) R" + tail + "7 1000 200", 7},
      {"42 (kolvex) S" + tail + "18446744073709551615 0", 18446744073709551615u},
      // A zombie or a dead process runs no more.
      {"42 (kolvex) Z" + tail + "534580 0 0", std::nullopt},
      {"42 (kolvex) X" + tail + "534580 0 0", std::nullopt},
      {"42 (kolvex) S 1 1", std::nullopt},
      {"42 kolvex S" + tail + "534580", std::nullopt},
      {"42 (kolvex) S" + tail + "12x4 0", std::nullopt},
      {"42 (kolvex) S" + tail + "18446744073709551616 0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(startTimeInStat(c.stat), c.start) << c.stat;
}

TEST(LiveFileTest, ThisProcessRunsAndAGoneOneDoesNot) {
  std::ifstream in("/proc/self/stat");
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<std::uint64_t> own = processStartTime(thisProcessId());
  ASSERT_TRUE(own);
  EXPECT_EQ(own, startTimeInStat(text.str()));
  EXPECT_FALSE(processStartTime(0));
  EXPECT_FALSE(processStartTime(-1));
  EXPECT_FALSE(processStartTime(4194305));  // above the largest process id Linux gives
}

TEST(LiveFileTest, NamesHoldTheProcessAndItsStartTime) {
  EXPECT_EQ(liveFileName(11163, 534580), "live-11163-534580.QZ1");
  const std::optional<LiveRun> run = liveRunOf("live-11163-534580.QZ1");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->pid, 11163);
  EXPECT_EQ(run->startTime, 534580u);
  for (const char* other :
       {"live-0-5.QZ1", "live-012-5.QZ1", "live-12-.QZ1", "live-12-5.QZ1.Ab12Cd",
        ".live-12-5.QZ1.Ab12Cd", "live-12-5.png", "2026-12-30_14-05-09.QZ1", "live-12-5-6.QZ1",
        "live-99999999999-5.QZ1", "live-12-99999999999999999999.QZ1"})
    EXPECT_FALSE(liveRunOf(other)) << other;
}

// Waits (at most 5 s) until `done` holds.
template <typename Done>
bool within5s(Done done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(LiveFileTest, TheFileHoldsAPictureAtRiskAndGoesWhenItIsKeptAgain) {
  const fs::path dir = test::scratchDir();
  NullHost host;
  Machine machine(host);
  Program program(machine);
  Session session(program);
  session.begin();
  LiveFile live(dir / "unsaved", std::chrono::milliseconds(20));
  live.watch(session);

  // Nothing changed: nothing written.
  session.afterPass();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(live.path()));

  // A step: the file holds it.
  machine.screen.fillBox(100, 100, 200, 150, 12);
  session.afterPass();
  ASSERT_TRUE(within5s([&] { return live.writes() == 1; }));
  ASSERT_TRUE(fs::is_regular_file(live.path()));
  const std::string firstBytes = test::readFile(live.path());

  // A stroke under way (a button held) counts too.
  program.app.mouse.buttons = 1;
  machine.screen.fillBox(300, 300, 320, 320, 9);
  session.afterPass();
  ASSERT_TRUE(within5s([&] { return live.writes() == 2; }));
  EXPECT_NE(test::readFile(live.path()), firstBytes);
  program.app.mouse.buttons = 0;
  session.afterPass();

  // Undone back to the picture as it started: kept again, the file goes.
  session.undo();
  session.undo();
  EXPECT_TRUE(within5s([&] { return !fs::exists(live.path()); }));
  live.stop();
  // Redone, with no one watching: nothing is written.
  session.redo();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(live.path()));
}

}  // namespace
}  // namespace kolvex

namespace kolvex {
namespace {

TEST(LiveFileTest, AStartKeepsTheFilesOfEndedRunsOnly) {
  const fs::path dir = test::scratchDir();
  const long own = thisProcessId();
  const std::string ownName = liveFileName(own, *processStartTime(own));
  for (const std::string& name :
       {ownName, liveFileName(own, 1), "." + liveFileName(own, 1) + ".Ab12Cd",
        "." + ownName + ".Ab12Cd", std::string("notes.txt")})
    std::ofstream(dir / name) << "x";
  std::ostringstream err;
  EXPECT_EQ(keepLiveFilesOfEndedRuns(dir, err), 1);
  EXPECT_NE(err.str().find("kolvex: a picture from a run that did not end is kept in "),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(fs::exists(dir / ownName));
  EXPECT_TRUE(fs::exists(dir / ("." + ownName + ".Ab12Cd")));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  EXPECT_FALSE(fs::exists(dir / liveFileName(own, 1)));
  EXPECT_FALSE(fs::exists(dir / ("." + liveFileName(own, 1) + ".Ab12Cd")));
}

}  // namespace
}  // namespace kolvex
