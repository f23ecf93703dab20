// The picture file layout to the byte, and the readers on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "files/picture_file.h"
#include "machine/errors.h"
#include "support/fake_host.h"
#include "support/test_support.h"
#include "ui/widgets.h"

namespace kolvex {
namespace {

// Checks the picture files by saving from a drawn screen, parsing the text into numbers and
// comparing it with hand-worked values, then loading it and comparing pixels. The fixture gives
// the tests a machine in mode 12 with a fresh canvas, and a scratch folder for the files. Save and
// load share the machine's file channels, so the tests also check which channels are left open.
// The last two tests turn to the legacy reader's progress bar: first its length after each read,
// then the screen left behind when a file ends early.
class PictureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    program.screen.setMode(12);
    // Something on the screen everywhere, then a new picture.
    program.screen.fillBox(0, 0, 639, 479, 14);
    // Has to clear the colour 14 from the canvas, or the all-zero elements expected after New
    // would not come out.
    newCommand(program);
  }
  // The routines under test never read the pointer.
  void TearDown() override { EXPECT_EQ(host.pointerReads, 0); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  // Gives 0 when f returns normally, so 0 in a case table means "loads". Exceptions other than
  // ProgramError pass through and fail the test.
  int errorOf(void (*f)(Program&, const std::string&), const std::string& name) {
    try {
      f(program, name);
    } catch (const ProgramError& e) {
      return e.number;
    }
    return 0;
  }

  // The order matters: the machine is built on the host and the program on the machine, so they
  // are also destroyed in reverse.
  test::FakeHost host;
  Machine machine{host};
  Program program{machine};
  std::filesystem::path dir = test::scratchDir();
};

const std::string kZeroLine = "0,0,0,0,0,0,0,0,0,0\r\n";

// The sections of a picture file: 15000 elements each, after the header.
std::vector<std::vector<std::int32_t>> sectionsOf(const std::string& text) {
  std::vector<std::vector<std::int32_t>> sections;
  std::size_t pos = text.find("\r\n") + 2;
  std::vector<std::int32_t> current;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end - pos);
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      // On the last number comma is npos; the oversized length then makes substr take the rest of
      // the line.
      current.push_back(static_cast<std::int32_t>(std::stol(line.substr(start, comma - start))));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Tested only at line ends, which works because 15000 is a multiple of the ten numbers on a
    // line. The clear() puts the moved-from vector back into a known empty state.
    if (current.size() == 15000) sections.push_back(std::move(current)), current.clear();
    pos = end + 2;
  }
  return sections;
}

std::string writeText(const std::filesystem::path& p, const std::string& text) {
  // Binary mode keeps CR LF as given, and the temporary stream closes at the end of this
  // statement, so the file is complete before a reader opens it.
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

TEST_F(PictureFile, FileAfterNewHasExactBytes) {
  struct Case {
    const char* frame;
    std::string expected;
  };
  // One section is 1500 lines of ten numbers: the block's size in element 0, then zeros for an
  // empty canvas.
  auto section = [](const char* first) {
    std::string s = std::string(first) + ",0,0,0,0,0,0,0,0,0\r\n";
    for (int i = 1; i < 1500; ++i) s += kZeroLine;
    return s;
  };
  // Element 0 holds the height in its upper 16 bits and the width in the lower: 13041954 = 199 *
  // 65536 + 290. The four frames are 290x199, 289x199, 290x198 and 289x198, together the 579x397
  // canvas.
  const std::string four = "\"NEW\",2\r\n" + section("13041954") + section("13041953") +
                           section("12976418") + section("12976417");
  const Case cases[] = {
      {"FRAME1", "\"NEW\",1\r\n" + section("13041954")},
      {"FRAME2", "\"NEW\",1\r\n" + section("13041953")},
      {"FRAME3", "\"NEW\",1\r\n" + section("12976418")},
      {"FRAME4", "\"NEW\",1\r\n" + section("12976417")},
      {"FULL", four},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const std::string name = path(std::string(c.frame) + ".QZ1");
    saveFrames(program, name, c.frame);
    const std::string text = test::readFile(name);
    EXPECT_EQ(text.size(), c.expected.size());
    EXPECT_TRUE(text == c.expected);
    // Four sections of 1500 lines and the header make 6001; a single frame makes 1501.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::string(c.frame) == "FULL" ? 6001 : 1501);
    EXPECT_EQ(kZeroLine.size(), 21u);  // 19 characters and CR LF
    EXPECT_FALSE(machine.files.isOpen(1));
  }
}

TEST_F(PictureFile, ElementsAreSignedLittleEndianAndComeBack) {
  struct Case {
    const char* what;
    void (*draw)(Screen&);
    std::int32_t element1;
  };
  // Element 1 is the first four bytes of plane 0 in the top row, low byte first. Pixel 56 is bit 7
  // of byte 0, so 128; pixel 80 is 24 further on, bit 7 of byte 3, the sign bit. Colour 2 sets
  // only plane 1, whose bytes come after plane 0's 37, so element 1 stays 0.
  const Case cases[] = {
      {"leftmost pixel, plane 0", [](Screen& s) { s.pset(56, 33, 1); }, 128},
      {"top bit of byte 3", [](Screen& s) { s.pset(80, 33, 1); }, INT32_MIN},
      {"bytes 255,255,255,255", [](Screen& s) { s.fillBox(56, 33, 87, 33, 15); }, -1},
      {"second plane only", [](Screen& s) { s.fillBox(56, 33, 87, 33, 2); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newCommand(program);
    c.draw(program.screen);
    program.screen.circle(200, 130, 60, 13);  // more of the block than one row
    const auto before = program.screen.snapshot();
    const std::string name = path("E.QZ1");
    saveFrames(program, name, "FRAME1");
    const auto sections = sectionsOf(test::readFile(name));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0][1], c.element1);

    // Wiped first, so that the match below can only come from the load.
    newCommand(program);
    loadPicture(program, name);
    EXPECT_TRUE(program.screen.snapshot().pixels == before.pixels);
  }
}

TEST_F(PictureFile, FourFrameFileRepeatsTheEndOfFrameTwo) {
  // Colour 15 sets all four planes, so the row's first element is -1, easily told from unused
  // zeros.
  program.screen.line(346, 231, 634, 231, 15);  // frame 2's last row
  program.screen.pset(400, 100, 9);
  const std::string name = path("F.QZ1");
  saveFrames(program, name, "FULL");
  const auto s = sectionsOf(test::readFile(name));
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1][7327], -1);
  // A row takes 4 planes * 37 bytes = 148 bytes, or 37 elements. With the size element, 199 rows
  // fill 0 to 7363 and 198 rows only 0 to 7326, so in sections 3 and 4 the elements 7327 to 7363
  // still hold frame 2's last row.
  for (int k = 7327; k <= 7363; ++k) {
    EXPECT_EQ(s[2][k], s[1][k]) << k;
    EXPECT_EQ(s[3][k], s[1][k]) << k;
  }
  for (int sec = 0; sec < 4; ++sec)
    for (int k = 7364; k < 15000; ++k) ASSERT_EQ(s[sec][k], 0) << sec << " " << k;
  // A single-frame file of frame 3 ends at its own block.
  saveFrames(program, path("G.QZ1"), "FRAME3");
  const auto g = sectionsOf(test::readFile(path("G.QZ1")));
  for (int k = 7327; k < 15000; ++k) ASSERT_EQ(g[0][k], 0) << k;

  // Read back: every pixel of the canvas as it was.
  const auto before = program.screen.snapshot();
  newCommand(program);
  loadPicture(program, name);
  EXPECT_TRUE(program.screen.snapshot().pixels == before.pixels);
}

TEST_F(PictureFile, SaveFailuresLeaveNoChannelOpen) {
  // An unknown frame name has to fail before the file is created.
  EXPECT_THROW(saveFrames(program, path("X.QZ1"), "FRAME5"), ProgramError);
  EXPECT_FALSE(std::filesystem::exists(dir / "X.QZ1"));
  try {
    saveFrames(program, path("none/X.QZ1"), "FRAME1");
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const ProgramError&) {
  }
  EXPECT_FALSE(machine.files.isOpen(1));
  saveFrames(program, path("X.QZ1"), "FRAME1");  // channel 1 is free again
  EXPECT_EQ(test::readFile(path("X.QZ1")).substr(0, 9), "\"NEW\",1\r\n");
}

TEST_F(PictureFile, ReaderErrorsAndHeaders) {
  saveFrames(program, path("OK.QZ1"), "FRAME1");
  const std::string whole = test::readFile(path("OK.QZ1"));
  std::string body = whole.substr(whole.find("\r\n") + 2);
  struct Case {
    const char* what;
    std::string text;
    int error;
  };
  // Cutting 30 characters takes the last line and four numbers of the one before. The oversized
  // block is 600x100: from x = 56 it would reach 655, beyond the screen's last column, 639.
  // substr(8) removes the eight digits of the size it replaces.
  const Case cases[] = {
      {"unquoted tag", "NEW,1\r\n" + body, 0},
      {"kind 3", "\"NEW\",3\r\n" + body, kCaseElseExpected},
      {"kind 2 with one frame", "\"NEW\",2\r\n" + body, kInputPastEndOfFile},
      {"cut short", whole.substr(0, whole.size() - 30), kInputPastEndOfFile},
      {"empty file", "", kInputPastEndOfFile},
      {"block too big", "\"NEW\",1\r\n" + std::to_string(600 | (100 << 16)) + body.substr(8),
       kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = writeText(dir / "T.QZ1", c.text);
    EXPECT_EQ(errorOf(loadPicture, name), c.error);
    // A failed load may leave its channel open, which would get in the way of the next case.
    machine.files.abandonAll();
  }
  EXPECT_EQ(errorOf(loadPicture, path("MISSING.QZ1")), kFileNotFound);
  // No channel stays open after a normal load.
  loadPicture(program, path("OK.QZ1"));
  for (int ch = 1; ch <= 3; ++ch) EXPECT_FALSE(machine.files.isOpen(ch)) << ch;
}

TEST(PictureFileProgress, LegacyBarGrowsEvery53To55ReadsAndEndsAt99) {
  // The fraction is carried from call to call in progress; the returned length is whole. 5400
  // reads for 100 units is about 54 reads a unit, and the bounds below leave one read either way
  // for float rounding.
  float progress = 0;
  int length = 0, lastChange = 0;
  for (int read = 1; read <= 5400; ++read) {
    const int next = advanceLegacyProgress(progress);
    ASSERT_GE(next, length);
    ASSERT_LE(next, length + 1);
    if (next != length) {
      if (lastChange == 0) {
        EXPECT_EQ(read, 55);
      } else {
        EXPECT_GE(read - lastChange, 53) << read;
        EXPECT_LE(read - lastChange, 55) << read;
      }
      lastChange = read;
    }
    length = next;
  }
  // The sum stays just under 100 after the last read, so the bar never gets its hundredth unit.
  EXPECT_EQ(length, 99);
  EXPECT_LT(progress, 100.0f);
}

// The legacy reader draws the bar only when its length changes, and reads
// the numbers in between in one go. Files cut short at many points show
// that the screen at the failing read is what drawing the bar after every
// read gives.
TEST_F(PictureFile, LegacyBarStopsWhereDrawingItAtEveryReadStops) {
  test::FakeHost referenceHost;
  Machine referenceMachine{referenceHost};
  Program reference{referenceMachine};
  auto prepare = [](Program& p) {
    p.screen.setMode(12);
    p.screen.fillBox(0, 380, 639, 440, 9);  // the bar must cover what lies under it
  };
  const std::string read = "1,2,3,4,5\r\n";
  // Whole reads before the cut, and numbers of the read cut short.
  const std::pair<int, int> cuts[] = {{0, 0},    {0, 3},    {1, 0},    {54, 0},   {54, 4},
                                      {55, 0},   {56, 2},   {1799, 0}, {1800, 0}, {1801, 1},
                                      {2000, 0}, {4321, 2}, {5399, 4}, {5400, 0}};
  for (auto [whole, extra] : cuts) {
    SCOPED_TRACE(std::to_string(whole) + " reads and " + std::to_string(extra));
    std::string text;
    for (int r = 0; r < whole; ++r) text += read;
    for (int k = 0; k < extra; ++k) text += std::to_string(k) + ",";
    const std::string name = writeText(dir / "CUT.OLD", text);
    // Both screens are repainted for each cut, or the bar of the cut before would still be there.
    prepare(program);
    prepare(reference);
    float progress = 0;
    // With no whole read nothing is drawn here, so a file that fails in its first read must show
    // no bar at all. Numbers of an unfinished read do not move the bar either.
    for (int r = 0; r < whole; ++r)
      drawBar(reference, static_cast<float>(advanceLegacyProgress(progress)), 10, 400, "");
    int error = 0;
    try {
      loadLegacyPicture(program, name, 56, 33);
    } catch (const ProgramError& e) {
      error = e.number;
    }
    machine.files.abandonAll();
    EXPECT_EQ(error, kInputPastEndOfFile);
    ASSERT_EQ(std::memcmp(program.screen.pixels(), reference.screen.pixels(),
                          static_cast<std::size_t>(kScreenWidth) * kScreenHeight),
              0);
  }
}

}  // namespace
}  // namespace kolvex
