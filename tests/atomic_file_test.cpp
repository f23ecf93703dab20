// The one writer: a file takes its target's place whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "os/atomic_file.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

class AtomicFileStreamTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder. Clearing it first removes what an earlier process with the same id left behind;
  // remove_all on a missing path is no error.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kolvex-atomic-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an empty
  // string, not as a failure.
  std::string read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The files in the folder other than `target`: the temporary, if any.
  std::vector<fs::path> others(const fs::path& target) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.path() != target) out.push_back(e.path());
    return out;
  }

  fs::path folder_;
};

TEST_F(AtomicFileStreamTest, EachFlushReachesTheTemporaryAndCommitPutsItInPlace) {
  const fs::path target = folder_ / "R.txt";
  { std::ofstream(target) << "the old recording\n"; }
  ::chmod(target.c_str(), 0640);
  AtomicFileStream out;
  ASSERT_EQ(out.open(target.string(), 0640), 0);
  out << "move 1 2\n" << std::flush;
  std::vector<fs::path> temporary = others(target);
  // Stops the test on a mismatch, because temporary[0] below needs the file to exist.
  ASSERT_EQ(temporary.size(), 1u);
  EXPECT_TRUE(temporary[0].filename().string().starts_with(".R.txt."));
  EXPECT_EQ(read(temporary[0]), "move 1 2\n");
  out << std::string(10000, 'x') << "\n";  // past the stream's own buffer
  out << "key Esc\n" << std::flush;
  EXPECT_TRUE(out);
  EXPECT_EQ(read(target), "the old recording\n");  // untouched until the commit

  ASSERT_EQ(out.commit(), 0);
  EXPECT_EQ(read(target), "move 1 2\n" + std::string(10000, 'x') + "\nkey Esc\n");
  EXPECT_TRUE(others(target).empty());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
  // bits, so the mode must be exactly 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileStreamTest, AStreamNeverCommittedLeavesNothing) {
  const fs::path target = folder_ / "R.txt";
  {
    AtomicFileStream out;
    ASSERT_EQ(out.open(target.string(), 0644), 0);
    out << "poll 3\n" << std::flush;
    EXPECT_EQ(others(target).size(), 1u);
  }
  // The inner block has ended, so the stream's destructor has run without a commit.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(others(target).empty());
}

TEST_F(AtomicFileStreamTest, AMissingFolderIsRefusedAtOpen) {
  AtomicFileStream out;
  // The folder "no" is not created, and open hands back the errno value itself rather than -1.
  EXPECT_EQ(out.open((folder_ / "no" / "R.txt").string(), 0644), ENOENT);
  out << "move 1 2\n" << std::flush;
  EXPECT_FALSE(out);  // nowhere to write: the writer sees the failure
  EXPECT_NE(out.commit(), 0);
}

}  // namespace
}  // namespace kolvex
