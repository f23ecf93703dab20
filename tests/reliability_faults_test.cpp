// File trouble must never lose the picture: every failed save or load shows
// the error's message in the dialogue box with "Hit any key to continue",
// then puts the screen back as it was and goes on running; an existing file
// of the name survives whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "machine/screen.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using kolvex::RunOutcome;
using kolvex::test::run;
using kolvex::test::sameScreen;
using kolvex::test::saveAsFromMenu;
using kolvex::test::showsText;

namespace {

// The tests' picture, then the FILE menu opened.
const std::string kDrawnMenuOpen = kolvex::test::kDrawing + kolvex::test::kOpenFileMenu;
// The last lines of every script: the run got to its end when the pointer
// stands here.
const std::string kEnd = "move 613 457\npoll 1\n";

std::string load(const std::string& name) {
  return "move 225 20\ndown\nup\ntype " + name + "\nkey Enter\n";
}

bool reachedEnd(const RunOutcome& r) {
  return r.status == 0 && r.app.mouse.x == 613 && r.app.mouse.y == 457;
}
// The drawing as it stands before any file command.
const RunOutcome& reference() {
  static const RunOutcome r = run(kDrawnMenuOpen + kEnd);
  return r;
}

// Runs `command` (a save or a load that must fail with `error`) twice: once
// stopped at the "Hit any key" wait, to see the message, and once to the end.
void expectFailure(const std::string& command, int error, const std::string& what) {
  SCOPED_TRACE(what);
  const RunOutcome waiting = run(kDrawnMenuOpen + command);
  EXPECT_EQ(waiting.status, 0);
  EXPECT_TRUE(showsText(waiting, 5, 10, kolvex::errorMessage(error), 12))
      << "expected \"" << kolvex::errorMessage(error) << "\"";
  EXPECT_TRUE(showsText(waiting, 6, 10, "Hit any key to continue", 12));
  const RunOutcome after = run(kDrawnMenuOpen + command + "poll 1\nkey Space\n" + kEnd);
  EXPECT_TRUE(reachedEnd(after)) << "status " << after.status;
  EXPECT_TRUE(sameScreen(after, reference())) << "the screen is not as it was";
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Names in `dir` that a save left behind besides `keep`.
std::vector<std::string> leftovers(const fs::path& dir, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != keep) names.push_back(e.path().filename().string());
  return names;
}

// Runs `body` in a child process and gives its exit status (or 128 + the
// signal that ended it). The child is where limits and another user apply.
int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool becomeNobody() {
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

const std::string& goodPictureFile() {
  static const std::string bytes = [] {
    const fs::path dir = kolvex::test::scratchDir();
    run(kDrawnMenuOpen + saveAsFromMenu("5", (dir / "good").string()) + kEnd);
    return kolvex::test::readFile(dir / "good.QZ1");
  }();
  return bytes;
}

TEST(ReliabilityFaults, SaveIntoMissingFolderOrOntoAFolderKeepsThePicture) {
  const fs::path dir = kolvex::test::scratchDir();
  fs::create_directory(dir / "taken.QZ1");
  struct Case {
    std::string base;
    int error;
  } cases[] = {
      {(dir / "no" / "such" / "pic").string(), kolvex::kPathNotFound},
      {(dir / "taken").string(), kolvex::kPathFileAccessError},  // the name is a folder
  };
  for (const Case& c : cases) expectFailure(saveAsFromMenu("5", c.base), c.error, c.base);
  EXPECT_EQ(leftovers(dir, "taken.QZ1"), std::vector<std::string>{});
}

// A full disk: the file may grow no further than 64 KB (the size limit of
// the process), and a four-frame file needs twice that.
TEST(ReliabilityFaults, SaveOntoAFullDiskKeepsTheOldFileAndThePicture) {
  const fs::path dir = kolvex::test::scratchDir();
  const std::string old = goodPictureFile().substr(0, 1000) + "old\r\n";
  writeBytes(dir / "pic.QZ1", old);
  const int result = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    expectFailure(saveAsFromMenu("5", (dir / "pic").string()), kolvex::kDiskFull, "64 KB limit");
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(result, 0) << "see the child's failures above";
  EXPECT_EQ(kolvex::test::readFile(dir / "pic.QZ1"), old);
  EXPECT_EQ(leftovers(dir, "pic.QZ1"), std::vector<std::string>{});
}

// Root may write and read anything: run as root, the cases run as the user
// nobody in a child process (a child in any case, to keep the test's own
// process as it was).
TEST(ReliabilityFaults, NoPermissionToWriteOrReadKeepsThePicture) {
  const bool root = ::geteuid() == 0;
  const fs::path dir = kolvex::test::scratchDir();
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  writeBytes(locked / "pic.QZ1", "old\r\n");
  writeBytes(dir / "secret.QZ1", goodPictureFile());
  fs::permissions(dir / "secret.QZ1", fs::perms::owner_read | fs::perms::owner_write);

  const int result = inChild([&] {
    if (root && !becomeNobody()) return 2;
    expectFailure(saveAsFromMenu("5", (locked / "pic").string()), kolvex::kPathFileAccessError,
                  "a folder nobody may write");
    expectFailure(load((dir / "secret.QZ1").string()), kolvex::kPathFileAccessError,
                  "a file nobody may read");
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  if (result == 2) GTEST_SKIP() << "could not become the user nobody here";
  EXPECT_EQ(result, 0) << "see the child's failures above";
  EXPECT_EQ(kolvex::test::readFile(locked / "pic.QZ1"), "old\r\n");
  EXPECT_EQ(leftovers(locked, "pic.QZ1"), std::vector<std::string>{});
}

TEST(ReliabilityFaults, LoadOfBadFilesKeepsThePicture) {
  const fs::path dir = kolvex::test::scratchDir();
  const std::string head = "\"NEW\",1\r\n";
  std::string zeros;
  for (int i = 1; i < 15000; ++i) zeros += ",0";
  struct Case {
    std::string name, bytes;
    int error;
  } cases[] = {
      {"element.QZ1", head + "13041954,1e40" + zeros.substr(2) + "\r\n", kolvex::kOverflow},
      {"negative.QZ1", head + "13041954,-99999999999" + zeros.substr(2) + "\r\n",
       kolvex::kOverflow},
      {"kind.QZ1", "\"NEW\",1e40\r\n", kolvex::kOverflow},
      {"kind3.QZ1", "\"NEW\",3\r\n", kolvex::kCaseElseExpected},
      // Headers claiming a huge block: 65535 x 65535, and 578 x 396, which
      // fits on the screen but not in the frame buffer.
      {"huge.QZ1", head + "-1" + zeros + "\r\n", kolvex::kIllegalFunctionCall},
      {"big.QZ1", head + std::to_string(578 | (396 << 16)) + zeros + "\r\n",
       kolvex::kIllegalFunctionCall},
      {"legacy.OLD", "-1" + zeros + zeros.substr(0, 2 * 12003) + ",1,2,3\r\n",
       kolvex::kIllegalFunctionCall},
      {"empty.QZ1", "", kolvex::kInputPastEndOfFile},
  };
  for (const Case& c : cases) {
    writeBytes(dir / c.name, c.bytes);
    expectFailure(load((dir / c.name).string()), c.error, c.name);
  }
  expectFailure(load(dir.string()), kolvex::kFileNotFound, "a folder");
  expectFailure(load((dir / "missing.QZ1").string()), kolvex::kFileNotFound, "a missing file");
}

// A good four-frame file cut at every 997th byte: each cut is a file that
// ends early. All the loads go in one run; the screen after the last one is
// the drawing, untouched.
TEST(ReliabilityFaults, LoadOfATruncatedFileKeepsThePictureAtEveryCut) {
  const fs::path dir = kolvex::test::scratchDir();
  const std::string& good = goodPictureFile();
  ASSERT_GT(good.size(), 100000u);
  std::string script = kDrawnMenuOpen;
  int cuts = 0;
  // A cut in the last two bytes leaves every number whole: not a short file.
  for (std::size_t at = 997; at + 2 < good.size(); at += 997, ++cuts) {
    const fs::path name = dir / ("cut" + std::to_string(at) + ".QZ1");
    writeBytes(name, good.substr(0, at));
    script += load(name.string()) + "poll 1\nkey Space\n";
  }
  EXPECT_GT(cuts, 100);
  const RunOutcome r = run(script + kEnd);
  EXPECT_TRUE(reachedEnd(r)) << "status " << r.status;
  EXPECT_TRUE(sameScreen(r, reference()));
  // One cut in the middle of a line, seen at its key wait.
  expectFailure(load((dir / "cut49850.QZ1").string()), kolvex::kInputPastEndOfFile, "cut 49850");
}

}  // namespace
