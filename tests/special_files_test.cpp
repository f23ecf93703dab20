// Names that stand for no plain file (a pipe, a folder, a device) and files
// that may not be written: every command that reads or writes a file takes
// them by one rule, refused at once with a message, never waited on and
// never replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ::_exit(body());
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

// Runs each command in a guarded child: it must end in time, with its
// status and message.
void expectEach(const std::vector<Command>& commands) {
  for (const Command& c : commands) {
    SCOPED_TRACE(c.what);
    const int result = inChild([&] {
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

}  // namespace
}  // namespace kolvex
