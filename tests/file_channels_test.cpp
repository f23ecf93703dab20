/*
 * Drives FileChannels, which reads and writes comma-separated records on numbered channels,
 * against real files in a scratch folder. Input tests put exact bytes on disk, open them and read
 * item by item; output tests write records, close, and compare the bytes. Output collects in a
 * temporary file beside the target and takes over its name at the close, so results are read back
 * only after close or closeAll, and the folder is listed to show that nothing is left over.
 * Failures arrive as ProgramError, which most tests reduce to a number through errorOf.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/errors.h"
#include "machine/file_channels.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

class FileChannelsTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so every test asks for its own folder.
  // The exact listings below count on it starting empty.
  fs::path dir = test::scratchDir();

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string make(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. Binary mode keeps CR LF, lone CR and lone LF as given.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return path(name);
  }
  // The names in the folder, so that a left-over temporary file shows.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // A directory iterator gives names in no fixed order, so they are sorted before being compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The error number `action` raises, or 0.
int errorOf(const std::function<void()>& action) {
  // Only ProgramError is turned into a number; another exception passes through and fails the
  // test, so 0 means the action really finished.
  try {
    action();
  } catch (const ProgramError& e) {
    return e.number;
  }
  return 0;
}

TEST_F(FileChannelsTest, ReadsItemsByTheItemRules) {
  // Each read: T text, I integer, S single, E "Input past end of file".
  struct Read {
    char type;
    std::string expect;
  };
  // The bytes of one file and the reads made on it in order. In "AB"CD,1 the closing quote ends
  // the first item, so CD is a text of its own before the 1. In 1,2, CR LF 3 the comma before the
  // line end leaves an empty item, read as 0, while the same comma with only a line end after it,
  // up to the end of the file, leaves none.
  struct Case {
    std::string bytes;
    std::vector<Read> reads;
  } cases[] = {
      {"\"NEW\",1\r\n", {{'T', "NEW"}, {'I', "1"}, {'E', ""}}},
      {"NEW,2", {{'T', "NEW"}, {'I', "2"}, {'E', ""}}},
      {"  \"a, b \" , c d  \r\ne", {{'T', "a, b "}, {'T', "c d"}, {'T', "e"}, {'E', ""}}},
      {"\"AB\"CD,1", {{'T', "AB"}, {'T', "CD"}, {'I', "1"}}},
      {"\"open, to\r\nthe end", {{'T', "open, to\r\nthe end"}, {'E', ""}}},
      {"12 34\r\n", {{'T', "12 34"}, {'E', ""}}},
      // Numbers end at a blank, a comma or a line end (CR LF, a lone LF or CR).
      {"1 2,3\r\n4\n5\r6",
       {{'I', "1"}, {'I', "2"}, {'I', "3"}, {'I', "4"}, {'I', "5"}, {'I', "6"}}},
      {"1   ,  2  \r\n  3", {{'I', "1"}, {'I', "2"}, {'I', "3"}, {'E', ""}}},
      {"1 \r\n2\n\n3", {{'I', "1"}, {'I', "2"}, {'I', "0"}, {'I', "3"}, {'E', ""}}},
      {"1 abc,2", {{'I', "1"}, {'T', "abc"}, {'I', "2"}}},
      // A blank is a space: a tab is part of the item it stands in.
      {"-1\t-1,5", {{'I', "-1"}, {'I', "5"}, {'E', ""}}},
      {"\t7,8\t", {{'I', "0"}, {'I', "8"}, {'E', ""}}},
      {"NEW\t,1", {{'T', "NEW\t"}, {'I', "1"}}},
      {"\t7\t,\t\"x\"\t\r\n", {{'T', "\t7\t"}, {'T', "\t\"x\"\t"}, {'E', ""}}},
      {"1,\t\r\n2", {{'I', "1"}, {'T', "\t"}, {'I', "2"}}},
      // Empty items: between commas, between a comma and the line end, and
      // an empty line or one of blanks, for a number as for a text.
      {"1,,2", {{'I', "1"}, {'I', "0"}, {'I', "2"}}},
      {",x", {{'T', ""}, {'T', "x"}}},
      {"1,2,\r\n3,4\r\n", {{'I', "1"}, {'I', "2"}, {'I', "0"}, {'I', "3"}, {'I', "4"}, {'E', ""}}},
      {"1,\n2", {{'I', "1"}, {'I', "0"}, {'I', "2"}}},
      {"1\r\n\r\n2\r\n", {{'I', "1"}, {'I', "0"}, {'I', "2"}, {'E', ""}}},
      {"1\r\n\r\n  \n\r\n-3 ",
       {{'I', "1"}, {'I', "0"}, {'I', "0"}, {'I', "0"}, {'I', "-3"}, {'E', ""}}},
      {"1\r\n\r\n2", {{'S', "1"}, {'S', "0"}, {'S', "2"}}},
      {"a\r\n  \r\nb", {{'T', "a"}, {'T', ""}, {'T', "b"}}},
      // Blanks and line ends up to the end of the file hold no item.
      {"", {{'E', ""}}},
      {" \r\n \r\n ", {{'E', ""}}},
      {"1\r\n\r\n  \r\n", {{'I', "1"}, {'E', ""}}},
      {"x,", {{'T', "x"}, {'E', ""}}},
      {"1,2,\r\n", {{'I', "1"}, {'I', "2"}, {'E', ""}}},
      {"\t", {{'T', "\t"}, {'E', ""}}},
      // Number text, rounded halves to even.
      {"-1,+7,2.5,3.5,-2.5,1e3,1.5D2,.5,5.,-0.4",
       {{'I', "-1"},
        {'I', "7"},
        {'I', "2"},
        {'I', "4"},
        {'I', "-2"},
        {'I', "1000"},
        {'I', "150"},
        {'I', "0"},
        {'I', "5"},
        {'I', "0"}}},
      {"abc,12abc,-,1e,2147483647,-2147483648",
       {{'I', "0"},
        {'I', "12"},
        {'I', "0"},
        {'I', "1"},
        {'I', "2147483647"},
        {'I', "-2147483648"}}},
      {"1.25,-0.1,3e38,1e-50,16777217,x",
       {{'S', "1.25"}, {'S', "-0.1"}, {'S', "3e38"}, {'S', "0"}, {'S', "16777216"}, {'S', "0"}}},
  };
  // Numbers the files, so that each case reads one of its own.
  int n = 0;
  for (const auto& c : cases) {
    std::string name = make("items" + std::to_string(n++), c.bytes);
    FileChannels files;
    files.open(name, 2, FileMode::Input);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const Read& r = c.reads[i];
      std::string where = "[" + c.bytes + "] read " + std::to_string(i);
      switch (r.type) {
        case 'T':
          EXPECT_EQ(files.readText(2), r.expect) << where;
          break;
        case 'I':
          // The expected value is kept as text for all read types and converted here, so "-2"
          // stands for the integer that -2.5 rounds to.
          EXPECT_EQ(files.readInteger(2), std::stol(r.expect)) << where;
          break;
        case 'S':
          // The comparison is exact, in single precision: 16777217 is 2^24 + 1, which a single
          // cannot hold, so 16777216 is expected.
          EXPECT_EQ(files.readSingle(2), std::stof(r.expect)) << where;
          break;
        case 'E':
          // The end has to be lasting: after readText has failed, readInteger on the same channel
          // must fail in the same way.
          EXPECT_EQ(errorOf([&] { files.readText(2); }), kInputPastEndOfFile) << where;
          EXPECT_EQ(errorOf([&] { files.readInteger(2); }), kInputPastEndOfFile) << where;
          break;
      }
    }
  }
}

TEST_F(FileChannelsTest, NumbersBeyondTheirTypeOverflow) {
  // 2147483647.5 is in range before rounding, but its half goes to the even 2147483648, one too
  // many. 1e39 is past the largest single, about 3.4e38, and 1e400 is past a double as well.
  std::string name = make("big", "2147483648,-2147483649,2147483647.5,1e39,1e400");
  FileChannels files;
  files.open(name, 1, FileMode::Input);
  EXPECT_EQ(errorOf([&] { files.readInteger(1); }), kOverflow);
  EXPECT_EQ(errorOf([&] { files.readInteger(1); }), kOverflow);
  EXPECT_EQ(errorOf([&] { files.readInteger(1); }), kOverflow);
  // This also shows that a read that overflows uses up its item: had the first one stayed in
  // place, readSingle would get 2147483648, which a single can hold, and raise nothing.
  EXPECT_EQ(errorOf([&] { files.readSingle(1); }), kOverflow);
  EXPECT_EQ(errorOf([&] { files.readInteger(1); }), kOverflow);
  EXPECT_EQ(errorMessage(kOverflow), "Overflow");
}

TEST(NumberFromText, TakesTheLeadingNumber) {
  // The longest leading part that makes a number counts and the rest is dropped: 1e has no
  // exponent digits and gives 1, while a leading quote gives 0. D marks an exponent just as E
  // does, so 2d-1 is 0.2.
  struct Case {
    std::string text;
    double value;
  } cases[] = {{"12", 12}, {"-3.5", -3.5}, {"+.5", 0.5}, {"1E2", 100}, {"2d-1", 0.2}, {"12abc", 12},
               {"1e", 1},  {"abc", 0},     {"", 0},      {"-", 0},     {"\"7\"", 0}};
  for (const auto& c : cases) EXPECT_EQ(numberFromText(c.text), c.value) << c.text;
}

TEST_F(FileChannelsTest, WritesRecordsByteForByte) {
  std::string name = path("out.QZ1");
  {
    FileChannels files;
    files.open(name, 1, FileMode::Output);
    files.writeRecord(1, {std::string("NEW"), 1});
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int, and its negation would have a wider type.
    files.writeRecord(1, {0, -1, 2147483647, std::int32_t{-2147483647 - 1}, 13041954});
    files.writeRecord(1, {std::string("a, b"), std::string("")});
    // A record without items is still a line: it writes a bare CR LF.
    files.writeRecord(1, {});
    files.close(1);
    EXPECT_FALSE(files.isOpen(1));
  }
  EXPECT_EQ(test::readFile(name),
            "\"NEW\",1\r\n0,-1,2147483647,-2147483648,13041954\r\n\"a, b\",\"\"\r\n\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"out.QZ1"});

  // What was written reads back item by item.
  FileChannels files;
  files.open(name, 1, FileMode::Input);
  EXPECT_EQ(files.readText(1), "NEW");
  EXPECT_EQ(files.readInteger(1), 1);
  for (std::int32_t v : {0, -1, 2147483647, -2147483647 - 1, 13041954})
    EXPECT_EQ(files.readInteger(1), v);
  EXPECT_EQ(files.readText(1), "a, b");
  EXPECT_EQ(files.readText(1), "");
  // The empty record's CR LF is all that remains, and line ends up to the end of the file hold no
  // item. The empty text before it was read because its quotes stand in the file.
  EXPECT_EQ(errorOf([&] { files.readText(1); }), kInputPastEndOfFile);
}

TEST_F(FileChannelsTest, NumberRecordsMatchItemRecords) {
  // writeNumbers writes what writeRecord writes for the same numbers, and
  // readIntegers reads what readInteger reads one at a time.
  std::vector<std::vector<std::int32_t>> records = {
      {}, {0}, {-1, 7}, {2147483647, -2147483647 - 1, 0, 10, -10, 999999999, -1000000000}};
  // Adds a record of 40 numbers of both signs, from -2000000 up to 39 * 104729 - 2000000 =
  // 2084431.
  records.emplace_back();
  for (int i = 0; i < 40; ++i) records.back().push_back(i * 104729 - 2000000);
  std::string byItems = path("items"), byNumbers = path("numbers");
  {
    FileChannels files;
    files.open(byItems, 1, FileMode::Output);
    files.open(byNumbers, 2, FileMode::Output);
    for (const auto& r : records) {
      files.writeRecord(1, std::vector<RecordItem>(r.begin(), r.end()));
      files.writeNumbers(2, r);
    }
    // 45 numbers as records of 10: four full ones and one of five.
    std::vector<std::int32_t> all;
    // The lists hold 0, 1, 2, 7 and 40 numbers, 50 in one row, so cutting by ten gives five full
    // records.
    for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
    for (std::size_t i = 0; i < all.size(); i += 10)
      files.writeRecord(
          1, std::vector<RecordItem>(all.begin() + i, all.begin() + std::min(i + 10, all.size())));
    // The third argument is the record length: one call must give the same lines as the loop above
    // gives with a call for each record.
    files.writeNumbers(2, all, 10);
    // Records of ten zeros among others, and zeros that make no whole record.
    std::vector<std::int32_t> zeros(10, 0);
    // Together 33 numbers: ten zeros, nine zeros and a 5, ten zeros, three zeros. The second
    // record starts like a record of zeros but is not one, and the last is too short to be one.
    zeros.insert(zeros.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 5});
    zeros.insert(zeros.end(), 10, 0);
    zeros.insert(zeros.end(), {0, 0, 0});
    for (std::size_t i = 0; i < zeros.size(); i += 10)
      files.writeRecord(1, std::vector<RecordItem>(zeros.begin() + i,
                                                   zeros.begin() + std::min(i + 10, zeros.size())));
    files.writeNumbers(2, zeros, 10);
    // Both files must be closed before the comparison, since until then their names do not hold
    // the new contents.
    files.closeAll();
  }
  EXPECT_EQ(test::readFile(byNumbers), test::readFile(byItems));

  // Quick and general items, then an integer past 32 bits.
  std::string mixed = make("mixed", "1, 2 ,3\r4\n\r\n-0,2.5,1e3,x,4294967296,-7");
  // readIntegers fills the span it is given and takes its length as the number of items to read,
  // so all needs its nine places beforehand.
  std::vector<std::int32_t> one, all(9);
  {
    FileChannels files;
    files.open(mixed, 1, FileMode::Input);
    for (int i = 0; i < 9; ++i) one.push_back(files.readInteger(1));
    // 4294967296 is 2^32, whose low 32 bits are zero: a reader that merely wrapped would return 0
    // here. The -7 after it shows that the bad item was passed over.
    EXPECT_EQ(errorOf([&] { files.readInteger(1); }), kOverflow);
    EXPECT_EQ(files.readInteger(1), -7);
  }
  // The fifth value is the empty line, then come -0 as 0, 2.5 rounded to the even 2, 1e3, and x,
  // which has no leading number.
  EXPECT_EQ(one, (std::vector<std::int32_t>{1, 2, 3, 4, 0, 0, 2, 1000, 0}));
  FileChannels files;
  files.open(mixed, 1, FileMode::Input);
  files.readIntegers(1, all);
  EXPECT_EQ(all, one);
  // A span of one place asks for just the tenth item, the one that overflows.
  EXPECT_EQ(errorOf([&] { files.readIntegers(1, std::span(all).first(1)); }), kOverflow);
}

TEST_F(FileChannelsTest, LargeOutputIsComplete) {
  std::string name = path("large");
  std::string expected;
  {
    FileChannels files;
    files.open(name, 1, FileMode::Output);
    // The records add up to 257779 bytes, so a piece lost or doubled anywhere in a long output
    // would show.
    for (int i = 0; i < 20000; ++i) {
      files.writeRecord(1, {i, -i});
      expected += std::to_string(i) + "," + std::to_string(-i) + "\r\n";
    }
    files.closeAll();
  }
  EXPECT_EQ(test::readFile(name), expected);
}

TEST_F(FileChannelsTest, OutputReplacesTheTargetOnlyWhenClosed) {
  std::string name = make("PIC.QZ1", "old contents\r\n");
  ::chmod(name.c_str(), 0640);
  FileChannels files;
  files.open(name, 1, FileMode::Output);
  files.writeRecord(1, {std::string("NEW"), 1});
  // While the channel is open, a reader of the target still sees the old contents whole.
  EXPECT_EQ(test::readFile(name), "old contents\r\n");
  EXPECT_EQ(listing().size(), 2u);  // the target and the temporary beside it
  files.close(1);
  EXPECT_EQ(test::readFile(name), "\"NEW\",1\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"PIC.QZ1"});
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  // The file that takes over the name must carry the permission bits of the one it replaces.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  files.close(1);  // not open: nothing
}

TEST_F(FileChannelsTest, OutputThroughALinkReplacesTheFileItNames) {
  std::string real = make("REAL.QZ1", "old\r\n");
  // The link's target is relative, so it is resolved from the link's own folder.
  fs::create_symlink("REAL.QZ1", dir / "LINK.QZ1");
  FileChannels files;
  files.open(path("LINK.QZ1"), 1, FileMode::Output);
  files.writeRecord(1, {5});
  files.close(1);
  // Putting the new file in the link's place would turn LINK.QZ1 into a plain file and leave
  // REAL.QZ1 old, so the link has to be followed first.
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.QZ1"));
  EXPECT_EQ(test::readFile(real), "5\r\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"LINK.QZ1", "REAL.QZ1"}));
}

TEST_F(FileChannelsTest, AbandonedOutputLeavesTheTargetAlone) {
  std::string kept = make("KEPT.QZ1", "old\r\n");
  {
    FileChannels files;
    files.open(kept, 1, FileMode::Output);
    // One target exists and the other does not: abandoning must keep the first as it was and must
    // not create the second.
    files.open(path("NEWFILE"), 2, FileMode::Output);
    files.writeRecord(1, {1});
    files.writeRecord(2, {2});
    files.abandonAll();
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_FALSE(files.isOpen(2));
  }
  {
    FileChannels files;  // the destructor abandons what is still open
    files.open(kept, 3, FileMode::Output);
    files.writeRecord(3, {3});
  }
  EXPECT_EQ(test::readFile(kept), "old\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"KEPT.QZ1"});
}

TEST_F(FileChannelsTest, DiskFullFailsTheCloseAndKeepsTheTarget) {
  // A file size limit makes writes fail as a full disk does; the limit holds
  // for the whole process, so the writing runs in a child.
  std::string name = make("FULL.QZ1", "old\r\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the
    // write fail with an error that the code can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int result = 0;
    {
      // The inner block lets the destructor run before _exit, which would skip it. _exit also
      // keeps the child from running the exit handlers copied from the parent.
      FileChannels files;
      files.open(name, 1, FileMode::Output);
      // The failure may show during the writes or only at the close, depending on when the bytes
      // reach the disk, so both are accepted here.
      int atWrite = errorOf([&] {
        for (int i = 0; i < 20000; ++i) files.writeRecord(1, {std::string("0123456789"), i});
      });
      int atClose = errorOf([&] { files.close(1); });
      // The close must report the full disk even if a write already did. The exit status tells the
      // parent the outcome: 0 is good, 2 means that the channel stayed open, and 10 or more
      // carries the close's error number.
      result = (atWrite == 0 || atWrite == kDiskFull) && atClose == kDiskFull ? 0 : 10 + atClose;
      if (result == 0 && files.isOpen(1)) result = 2;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to look at, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::readFile(name), "old\r\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"FULL.QZ1"});
}

TEST_F(FileChannelsTest, OpenErrors) {
  std::string file = make("A.QZ1", "1\r\n");
  fs::create_directory(dir / "sub");
  FileChannels files;
  // Channel 1 stays open on this file through the whole table; the first three cases depend on it.
  files.open(file, 1, FileMode::Input);
  // The path with "." in it names the file being read in another spelling and must still be
  // recognised. A missing folder is file not found for input but path not found for output.
  // Channels 0 and 256 lie just outside the valid range.
  struct Case {
    std::string name;
    int channel;
    FileMode mode;
    int error;
  } cases[] = {
      {path("B.QZ1"), 1, FileMode::Input, kFileAlreadyOpen},  // channel in use
      {file, 2, FileMode::Output, kFileAlreadyOpen},          // being read elsewhere
      {(dir / "." / "A.QZ1").string(), 2, FileMode::Output, kFileAlreadyOpen},
      {path("missing"), 2, FileMode::Input, kFileNotFound},
      {path("sub"), 2, FileMode::Input, kFileNotFound},
      {path("nodir/x"), 2, FileMode::Input, kFileNotFound},
      {file + "/x", 2, FileMode::Input, kFileNotFound},
      {"", 2, FileMode::Input, kFileNotFound},
      {"/dev/null", 2, FileMode::Input, kFileNotFound},
      {path("nodir/x"), 2, FileMode::Output, kPathNotFound},
      {file + "/x", 2, FileMode::Output, kPathNotFound},
      {path("sub"), 2, FileMode::Output, kPathFileAccessError},
      {"/dev/full", 2, FileMode::Output, kPathFileAccessError},  // a device is never replaced
      {"", 2, FileMode::Output, kBadFileName},
      {path("x"), 0, FileMode::Input, kBadFileNameOrNumber},
      {path("x"), 256, FileMode::Output, kBadFileNameOrNumber},
  };
  // Nearly all cases share channel 2, so a failed open must leave it free, or the next case would
  // report it as already open.
  for (const auto& c : cases)
    EXPECT_EQ(errorOf([&] { files.open(c.name, c.channel, c.mode); }), c.error) << c.name;
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_EQ(listing(), (std::vector<std::string>{"A.QZ1", "sub"}));

  // A file being written is open to nothing else.
  files.open(path("W"), 3, FileMode::Output);
  // Channel 4 is free, so the error can come only from the file.
  EXPECT_EQ(errorOf([&] { files.open(path("W"), 4, FileMode::Output); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { files.open(path("W"), 4, FileMode::Input); }), kFileAlreadyOpen);
}

TEST_F(FileChannelsTest, AccessDeniedIsAPathFileAccessError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  std::string secret = make("secret", "1\r\n");
  ::chmod(secret.c_str(), 0);
  // Replacing a file by renaming needs write permission on the folder only, so open has to check
  // the file's own permission to refuse this one.
  std::string readOnly = make("ro", "1\r\n");
  ::chmod(readOnly.c_str(), 0444);
  // Without its write bit the folder accepts no new entry, so no output can be started in it. The
  // bit is put back afterwards, because entries could not be removed either.
  fs::create_directory(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0555);
  FileChannels files;
  EXPECT_EQ(errorOf([&] { files.open(secret, 1, FileMode::Input); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.open(readOnly, 1, FileMode::Output); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.open(path("locked/x"), 1, FileMode::Output); }),
            kPathFileAccessError);
  ::chmod((dir / "locked").c_str(), 0755);
  EXPECT_EQ(test::readFile(readOnly), "1\r\n");
}

TEST_F(FileChannelsTest, ChannelErrorsAndTwoReadersOfOneFile) {
  std::string name = make("TWO", "1,2,3\r\n");
  FileChannels files;
  EXPECT_EQ(errorOf([&] { files.readText(1); }), kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.writeRecord(1, {1}); }), kBadFileNameOrNumber);
  files.open(name, 1, FileMode::Input);
  files.open(name, 2, FileMode::Input);
  // Channel 1 is open, but for reading: the wrong direction gives the same error as a channel that
  // is not open.
  EXPECT_EQ(errorOf([&] { files.writeRecord(1, {1}); }), kBadFileNameOrNumber);
  // The reads are interleaved to show that each channel keeps its own place in the file: channel 2
  // still starts at 1 after channel 1 has taken 2.
  EXPECT_EQ(files.readInteger(1), 1);
  EXPECT_EQ(files.readInteger(1), 2);
  EXPECT_EQ(files.readInteger(2), 1);
  EXPECT_EQ(files.readInteger(1), 3);
  EXPECT_EQ(files.readInteger(2), 2);
  files.open(path("OUT"), 3, FileMode::Output);
  EXPECT_EQ(errorOf([&] { files.readInteger(3); }), kBadFileNameOrNumber);
  files.writeRecord(3, {7});
  files.closeAll();
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_EQ(test::readFile(path("OUT")), "7\r\n");
}

// An error end shows the routine that failed: each reader and writer names
// itself, for a wrong channel and for what it reads.
TEST_F(FileChannelsTest, EachRoutineNamesItselfInItsErrors) {
  // The file holds a single item, so readIntegers, asked for two numbers, takes x as 0 and then
  // meets the end. The failed writes tried before it use up nothing.
  const std::string input = make("IN", "x\r\n");
  FileChannels files;
  files.open(input, 1, FileMode::Input);
  files.open(path("OUT"), 2, FileMode::Output);
  std::int32_t numbers[2] = {1, 2};
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"writeRecord", [&] { files.writeRecord(1, {1}); }},
      {"writeNumbers", [&] { files.writeNumbers(1, numbers); }},
      {"readText", [&] { files.readText(2); }},
      {"readInteger", [&] { files.readInteger(2); }},
      {"readIntegers", [&] { files.readIntegers(2, numbers); }},
      {"readSingle", [&] { files.readSingle(2); }},
      // Past the end of the file: the item reader reports for its caller.
      {"readIntegers", [&] { files.readIntegers(1, numbers); }},
      {"open", [&] { files.open(input, 2, FileMode::Input); }},
  };
  for (const auto& [where, action] : cases) {
    SCOPED_TRACE(where);
    try {
      action();
      // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and skip the
      // remaining routines.
      ADD_FAILURE() << "no error";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.where, where);
    }
  }
  files.abandonAll();
}

}  // namespace
}  // namespace kolvex
