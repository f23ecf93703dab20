// Names that stand for no plain file (a pipe, a folder, a device) and files
// that may not be written: every command that reads or writes a file takes
// them by one rule, refused at once with a message, never waited on and
// never replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/png_image.h"
#include "hosts/headless/script.h"
#include "support/script_text.h"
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A script is read a line at a time, from a file as from a pipe, and no line
// may pass 64 KB: memory stays small whatever comes. A pipe is read as the
// run goes, so a bad line there is found only when the run reaches it: the
// run ends there as at the script's end (shot, state and kept picture
// written) and the status says the script was bad.
TEST_F(SpecialFiles, AScriptIsReadALineAtATimeFromAFileOrAPipe) {
  const std::string drawing = test::kWhiteBox;
  const int drawn = static_cast<int>(std::count(drawing.begin(), drawing.end(), '\n'));
  const std::string after = ":" + std::to_string(drawn + 1) + ": ";
  const std::string longLine = "type " + std::string(kMaxScriptLine, 'a') + "\n";
  const std::string tooLong = "the line is longer than 64 KB";
  struct Case {
    std::string what;
    std::string text;  // the script, or "" for /dev/zero
    bool pipe;
    // The pipe is never closed while the run reads it: the run takes each
    // line as it comes (and one ahead of what it has reached, to see
    // whether a mouse state comes next).
    bool holdOpen;
    int status;
    std::string message;
    bool outputs;  // the shot, the state and the kept picture
    std::string inState;
  };
  const std::vector<Case> cases = {
      {"file, a line over 64 KB", drawing + longLine, false, false, 2, after + tooLong, false, ""},
      {"/dev/zero", "", false, false, 2, ":1: " + tooLong, false, ""},
      {"pipe held open, ended by Esc", drawing + "key Esc\npoll 1\n", true, true, 0, "", true, ""},
      {"pipe, a bad line", drawing + "bogus\npoll 1\n", true, false, 2,
       after + "unknown command 'bogus'", true, ""},
      {"pipe, a line over 64 KB", drawing + longLine + "poll 1\n", true, false, 2, after + tooLong,
       true, ""},
      {"pipe, a bad first line", "bogus\n" + drawing, true, false, 2, ":1: unknown command 'bogus'",
       false, ""},
      {"pipe, date first", "date 03-04-2029\n" + drawing, true, false, 0, "", true, "03-04-2029"},
      {"pipe, date later", drawing + "date 03-04-2029\n", true, false, 2,
       after + "a script read from a pipe takes a 'date' line only as its first command", true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path here = dir / ("run" + std::to_string(++n));
    fs::create_directory(here);
    const std::string name = c.text.empty() ? "/dev/zero" : (here / "s.txt").string();
    const int result = inChild([&] {
      // Without the line limit, /dev/zero would take memory until none is
      // left: here, until 1 GB.
      rlimit limit{1L << 30, 1L << 30};
      if (!kSanitized) ::setrlimit(RLIMIT_AS, &limit);
      ::setenv("XDG_STATE_HOME", (here / "state").c_str(), 1);
      std::signal(SIGPIPE, SIG_IGN);
      std::atomic<bool> done = false;
      std::thread writer;
      if (c.pipe) {
        if (::mkfifo(name.c_str(), 0600) != 0) return 3;
        writer = std::thread([&] {
          const int fd = ::open(name.c_str(), O_WRONLY);
          std::string_view left = c.text;
          while (!left.empty()) {
            const ssize_t wrote = ::write(fd, left.data(), left.size());
            if (wrote <= 0) break;
            left.remove_prefix(static_cast<std::size_t>(wrote));
          }
          while (c.holdOpen && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          ::close(fd);
        });
      } else if (!c.text.empty()) {
        std::ofstream(name, std::ios::binary) << c.text;
      }
      const test::CommandRun r =
          test::runKolvex({"--script", name, "--shot", (here / "end.png").string(), "--state",
                           (here / "end.json").string(), "--keep-unsaved"});
      done = true;
      if (writer.joinable()) writer.join();
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(fs::exists(here / "end.png"), c.outputs);
      EXPECT_EQ(fs::exists(here / "end.json"), c.outputs);
      EXPECT_EQ(fs::exists(here / "state" / "kolvex" / "unsaved"), c.outputs) << r.err;
      if (!c.inState.empty()) {
        EXPECT_NE(test::readFile(here / "end.json").find(c.inState), std::string::npos);
      }
      return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_NE(result, 128 + SIGALRM) << "still running after 10 s";
    EXPECT_EQ(result, 0) << "see the child's failures above";
  }
}

}  // namespace
}  // namespace kolvex
