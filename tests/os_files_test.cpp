// Reading a file whole and looking at an output target, on each kind of
// name: a plain file, a missing one, a folder, a pipe, a device, a read-only
// file, a link and a dangling link.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "os/atomic_file.h"
#include "os/output_target.h"
#include "os/read_file.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

class OsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make("plain", "1,2\r\n");
    ::chmod(path("plain").c_str(), 0640);
    make("empty", "");
    make("ro", "kept\r\n");
    ::chmod(path("ro").c_str(), 0444);
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_symlink("plain", dir / "link");
    fs::create_symlink("gone", dir / "dangling");
  }

  std::string path(const std::string& name) const {
    return name.starts_with("/") ? name : (dir / name).string();
  }
  void make(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  fs::path dir = test::scratchDir();
  // Permissions do not bind the superuser: a read-only file is writable.
  const bool superuser = ::geteuid() == 0;
};

TEST_F(OsFilesTest, ReadsPlainFilesWholeAndRefusesTheRest) {
  using Step = WholeFile::Step;
  struct Case {
    std::string name;
    Step step;
    int error;
    std::string data;
  } cases[] = {
      {"plain", Step::None, 0, "1,2\r\n"},  {"empty", Step::None, 0, ""},
      {"ro", Step::None, 0, "kept\r\n"},    {"link", Step::None, 0, "1,2\r\n"},
      {"missing", Step::Open, ENOENT, ""},  {"dangling", Step::Open, ENOENT, ""},
      {"plain/x", Step::Open, ENOTDIR, ""}, {"folder", Step::Kind, 0, ""},
      {"pipe", Step::Kind, 0, ""},  // refused at once, not waited on for a writer
      {"/dev/null", Step::Kind, 0, ""},
  };
  for (const Case& c : cases) {
    std::string data(100, 'x');  // left from an earlier file: replaced whole
    const WholeFile read = readWholeFile(path(c.name), 1024, data);
    EXPECT_EQ(read.failedStep, c.step) << c.name;
    EXPECT_EQ(read.error, c.error) << c.name;
    if (c.step == Step::None) {
      EXPECT_EQ(data, c.data) << c.name;
    }
  }
}

TEST_F(OsFilesTest, AFileOverTheLimitIsRefused) {
  std::string data;
  EXPECT_EQ(readWholeFile(path("plain"), 4, data).failedStep, WholeFile::Step::Size);
  EXPECT_EQ(readWholeFile(path("plain"), 5, data).failedStep, WholeFile::Step::None);
  EXPECT_EQ(data, "1,2\r\n");
  // A file whose size is not known beforehand (it says 0) is read as it
  // comes, its room grown as needed, up to the limit.
  const std::string status = "/proc/self/status";
  ASSERT_EQ(readWholeFile(status, 1 << 20, data).failedStep, WholeFile::Step::None);
  EXPECT_TRUE(data.starts_with("Name:")) << data.substr(0, 40);
  EXPECT_GT(data.size(), 100u);
  EXPECT_EQ(readWholeFile(status, 8, data).failedStep, WholeFile::Step::Size);
}

TEST_F(OsFilesTest, TheIdentityTellsTwoNamesOfOneFile) {
  std::string data;
  const WholeFile plain = readWholeFile(path("plain"), 1024, data);
  const WholeFile link = readWholeFile(path("link"), 1024, data);
  const WholeFile other = readWholeFile(path("ro"), 1024, data);
  EXPECT_EQ(plain.identity, link.identity);
  EXPECT_NE(plain.identity, other.identity);
  EXPECT_EQ(fileIdentity(path("plain")), plain.identity);
  EXPECT_EQ(fileIdentity(path("link")), plain.identity);
  EXPECT_EQ(fileIdentity((dir / "folder" / ".." / "plain").string()), plain.identity);
  EXPECT_EQ(fileIdentity(path("dangling")), std::nullopt);
  EXPECT_EQ(fileIdentity(path("missing")), std::nullopt);
  EXPECT_EQ(resolveOutputTarget(path("link")).identity, plain.identity);
}

TEST_F(OsFilesTest, AnOutputTargetIsAPlainFileThatMayBeWritten) {
  using Refusal = OutputTarget::Refusal;
  const std::string plain = fs::canonical(dir / "plain").string();
  const mode_t fresh = newFileMode();
  struct Case {
    std::string name;
    bool exists;
    Refusal refusal;
    int error;
    std::string path;  // "": the name as given
    mode_t mode;
  } cases[] = {
      {"plain", true, Refusal::None, 0, "", 0640},
      {"missing", false, Refusal::None, ENOENT, "", fresh},
      {"nodir/x", false, Refusal::None, ENOENT, "", fresh},
      {"plain/x", false, Refusal::None, ENOTDIR, "", fresh},
      {"folder", true, Refusal::Folder, 0, "", fresh},
      {"pipe", true, Refusal::NotPlain, 0, "", fresh},
      {"/dev/null", true, Refusal::NotPlain, 0, "", fresh},
      {"ro", true, superuser ? Refusal::None : Refusal::NotWritable, superuser ? 0 : EACCES, "",
       0444},
      // A link: the file it names is replaced, the link stays.
      {"link", true, Refusal::None, 0, plain, 0640},
      // A link to nothing: the link itself is replaced by the new file.
      {"dangling", false, Refusal::None, ENOENT, "", fresh},
  };
  for (const Case& c : cases) {
    const OutputTarget target = resolveOutputTarget(path(c.name));
    EXPECT_EQ(target.exists, c.exists) << c.name;
    EXPECT_EQ(target.refusal, c.refusal) << c.name;
    EXPECT_EQ(target.error, c.error) << c.name;
    EXPECT_EQ(target.path, c.path.empty() ? path(c.name) : c.path) << c.name;
    EXPECT_EQ(target.mode, c.mode) << c.name;
  }
}

// replaceFile takes the permissions from the same place, and replaces the
// name itself: a link becomes a file, the file it named stays.
TEST_F(OsFilesTest, ReplaceFileKeepsAPlainFilesPermissions) {
  const auto modeOf = [](const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : mode_t(0);
  };
  ASSERT_EQ(replaceFile(path("plain"), "new"), "");
  EXPECT_EQ(modeOf(dir / "plain"), S_IFREG | 0640);
  ASSERT_EQ(replaceFile(path("fresh"), "new"), "");
  EXPECT_EQ(modeOf(dir / "fresh"), S_IFREG | newFileMode());
  ::chmod(path("plain").c_str(), 0600);
  ASSERT_EQ(replaceFile(path("link"), "through the link"), "");
  EXPECT_EQ(modeOf(dir / "link"), S_IFREG | 0600);
  EXPECT_EQ(test::readFile(dir / "link"), "through the link");
  EXPECT_EQ(test::readFile(dir / "plain"), "new");
  EXPECT_EQ(replaceFile(path("folder"), "x"), errorText(EISDIR));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // What is no plain file stays as it is.
  EXPECT_EQ(replaceFile(path("pipe"), "x"), "not a plain file");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

// The rule every writer asks first: a device is refused before anything is
// written (the device itself is only looked at).
TEST_F(OsFilesTest, TheRefusalSaysWhy) {
  EXPECT_EQ(refusalText(resolveOutputTarget("/dev/null")), "not a plain file");
  EXPECT_EQ(refusalText(resolveOutputTarget(path("pipe"))), "not a plain file");
  EXPECT_EQ(refusalText(resolveOutputTarget(path("folder"))), errorText(EISDIR));
  EXPECT_EQ(refusalText(resolveOutputTarget(path("ro"))), superuser ? "" : errorText(EACCES));
  EXPECT_EQ(refusalText(resolveOutputTarget(path("plain"))), "");
  EXPECT_EQ(refusalText(resolveOutputTarget(path("missing"))), "");
}

}  // namespace
}  // namespace kolvex
