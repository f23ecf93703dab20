// Names that stand for no plain file (a pipe, a folder, a device) and files
// that may not be written: every command that reads or writes a file takes
// them by one rule, refused at once with a message, never waited on and
// never replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/png_image.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process that has `seconds` to end: its exit status,
// or 128 + the signal that ended it (SIGALRM: it hung).
int inChild(const std::function<int()>& body, unsigned seconds = 10) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    const int status = body();
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A command and what it must do with the name it is given.
struct Command {
  std::string what;
  std::vector<std::string> args;
  int status;
  std::string message;  // part of standard error ("": nothing in particular)
};

bool becomeNobody() {
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Runs each command in a guarded child (as the user nobody with `asNobody`,
// when run as root): it must end in time, with its status and message.
void expectEach(const std::vector<Command>& commands, bool asNobody = false) {
  for (const Command& c : commands) {
    SCOPED_TRACE(c.what);
    const int result = inChild([&] {
      if (asNobody && ::geteuid() == 0 && !becomeNobody()) return 2;
      const test::CommandRun r = test::runKolvex(c.args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_NE(result, 128 + SIGALRM) << "still waiting after 10 s";
    EXPECT_EQ(result, 0) << "see the child's failures above";
  }
}

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "empty.txt");
    for (const char* name : {"fifo.QZ1", "fifo.png", "out.fifo"})
      ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // A real picture file and PNG, to convert.
    ASSERT_EQ(test::runKolvex({"--script", path("empty.txt"), "--shot", path("pic.png")}).status,
              0);
    ASSERT_EQ(test::runKolvex({"convert", path("pic.png"), path("pic.QZ1"), "--fit"}).status, 0);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string script(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    return path(name);
  }

  fs::path dir = test::scratchDir();
};

TEST_F(SpecialFiles, APipeToReadIsRefusedAtOnce) {
  const std::string empty = path("empty.txt");
  expectEach({
      // Reported as a failed Load is; the run goes on and ends.
      {"kolvex PIPE", {"--script", empty, path("fifo.QZ1")}, 0, ""},
      {"open PIPE", {"--script", script("open.txt", "open " + path("fifo.QZ1") + "\n")}, 0, ""},
      {"open PIPE.png", {"--script", script("png.txt", "open " + path("fifo.png") + "\n")}, 0, ""},
      {"convert PIPE OUT.png",
       {"convert", path("fifo.QZ1"), path("o.png")},
       1,
       "cannot read " + path("fifo.QZ1") + ": not a plain file"},
      {"convert PIPE.png OUT",
       {"convert", path("fifo.png"), path("o.QZ1")},
       1,
       "cannot read " + path("fifo.png") + ": not a plain file"},
  });
  EXPECT_FALSE(fs::exists(dir / "o.png"));
  EXPECT_FALSE(fs::exists(dir / "o.QZ1"));
  // The PNG reader itself, as the window's dropped files use it.
  const int result = inChild([&] {
    RgbImage image;
    std::string error;
    EXPECT_FALSE(looksLikePng(path("fifo.png")));
    EXPECT_FALSE(readPng(path("fifo.png"), image, &error));
    EXPECT_EQ(error, "not a plain file");
    EXPECT_FALSE(readPng(path("folder"), image, &error));
    EXPECT_EQ(error, "not a plain file");
    EXPECT_TRUE(looksLikePng(path("pic.png")));
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(result, 0) << "see the child's failures above";
}

// Every output (--shot, --state, a script's shot line, convert's output in
// both directions and its thumbnail) goes to a plain file that may be
// written, or nowhere: a pipe, a folder and a read-only file are refused with
// the reason, and stay as they were.
TEST_F(SpecialFiles, AnOutputOnlyEverReplacesAPlainFileThatMayBeWritten) {
  // Anyone may make files here, so that only the target's own permissions
  // stop the user nobody.
  fs::permissions(dir, fs::perms::all);
  std::ofstream(dir / "ro.png") << "kept";
  std::ofstream(dir / "ro.QZ1") << "kept";
  fs::permissions(dir / "ro.png",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir / "ro.QZ1",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = names();
  const std::string empty = path("empty.txt");
  const auto commands = [&](const std::string& png, const std::string& picture,
                            const std::string& why) {
    return std::vector<Command>{
        {"--shot",
         {"--script", empty, "--shot", png},
         0,
         "kolvex: cannot write the screenshot " + png + ": " + why},
        {"--state",
         {"--script", empty, "--state", png},
         0,
         "kolvex: cannot write the state " + png + ": " + why},
        {"shot line",
         {"--script", script("shot-" + why + ".txt", "shot " + png + "\n")},
         0,
         "kolvex: cannot write the screenshot " + png + ": " + why},
        {"convert to PNG",
         {"convert", path("pic.QZ1"), png},
         1,
         "kolvex: convert: cannot write " + png + ": " + why},
        {"convert --thumbnail",
         {"convert", path("pic.QZ1"), png, "--thumbnail", "64"},
         1,
         "kolvex: convert: cannot write " + png + ": " + why},
        // A picture file is written as saves write it: refused as a save is.
        {"convert to a picture file",
         {"convert", path("pic.png"), picture, "--fit"},
         1,
         "kolvex: convert: cannot write " + picture + ": Path/File access error"},
    };
  };
  std::vector<std::string> made = {"shot-not a plain file.txt", "shot-Is a directory.txt",
                                   "shot-Permission denied.txt"};
  expectEach(commands(path("out.fifo"), path("fifo.QZ1"), "not a plain file"));
  expectEach(commands(path("folder"), path("folder"), "Is a directory"));
  expectEach(commands(path("ro.png"), path("ro.QZ1"), "Permission denied"), true);

  std::vector<std::string> after = before;
  after.insert(after.end(), made.begin(), made.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(names(), after);  // nothing replaced, no temporary left
  EXPECT_TRUE(fs::is_fifo(dir / "out.fifo"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.QZ1"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(test::readFile(dir / "ro.png"), "kept");
  EXPECT_EQ(test::readFile(dir / "ro.QZ1"), "kept");
}

}  // namespace
}  // namespace kolvex
