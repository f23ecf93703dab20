// Save as, Load, New, Background and Exit through whole headless runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "machine/screen.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::at;
using test::drag;
using test::fileCommand;
using test::kDrawing;
using test::press;
using test::pressButton;
using test::run;
using test::sameScreen;
using test::showsText;

const std::string kRed = pressButton("RED");
const std::string kBlue = pressButton("BLUE");
const std::string kYellow = pressButton("YELLOW");

std::string saveAs(const std::string& choice, const std::string& base) {
  return fileCommand(285, {choice, base});
}
std::string saveAs(const std::string& choice) {
  return fileCommand(285, {choice});
}
std::string load(const std::string& name) {
  return fileCommand(225, {name});
}
// The key that dismisses a failure message (a mouse line first, so that it
// comes after the message is up).
const std::string kContinue = "poll 1\nkey x\n";

struct Rect {
  int x1, y1, x2, y2;
};
constexpr std::array<Rect, 4> kFrameRects = {
    {{56, 33, 345, 231}, {346, 33, 634, 231}, {56, 232, 345, 429}, {346, 232, 634, 429}}};

// Compares the rectangle of `a` with the same-sized one of `b` at (bx, by).
int differences(const RunOutcome& a, Rect r, const RunOutcome& b, int bx, int by) {
  int n = 0;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) n += at(a, x, y) != at(b, bx + x - r.x1, by + y - r.y1);
  return n;
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    before = run(kDrawing);
    // Something in every frame, or the comparisons below would prove nothing.
    for (const Rect& r : kFrameRects)
      ASSERT_LT(test::countColour(before, r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1, 0),
                (r.x2 - r.x1 - 1) * (r.y2 - r.y1 - 1));
    afterRed = run(kDrawing + kRed);
  }
  std::string base(const std::string& name = "PIC") const { return (dir / name).string(); }

  fs::path dir = test::scratchDir();
  RunOutcome before, afterRed;
};

TEST_F(FileCommands, EachChoiceWritesItsFilesAndPutsTheCanvasBack) {
  struct Case {
    const char* answer;
    std::vector<std::string> firstElements;  // of PIC.QZ1, PIC.QZ2, ...
    int lines;
  };
  const Case cases[] = {
      {"1", {"13041954"}, 1501},   {"2", {"13041953"}, 1501},
      {"2.5", {"13041953"}, 1501}, {"3", {"12976418"}, 1501},
      {"3.5", {"12976417"}, 1501}, {"4", {"12976417"}, 1501},
      {"5", {"13041954"}, 6001},   {"6", {"13041954", "13041953", "12976418", "12976417"}, 1501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove_all(dir);
    fs::create_directory(dir);
    const RunOutcome saved = run(kDrawing + saveAs(c.answer, base()));
    EXPECT_EQ(saved.status, 0);
    EXPECT_TRUE(sameScreen(saved, before));
    EXPECT_EQ(saved.textColour, 6);
    std::size_t files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, c.firstElements.size());
    for (std::size_t i = 0; i < c.firstElements.size(); ++i) {
      const fs::path p = dir / ("PIC.QZ" + std::to_string(i + 1));
      const std::string text = test::readFile(p);
      EXPECT_EQ(text.substr(0, 9), c.lines == 6001 ? "\"NEW\",2\r\n" : "\"NEW\",1\r\n");
      EXPECT_EQ(text.substr(9, c.firstElements[i].size() + 1), c.firstElements[i] + ",");
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
    }
  }
}

TEST_F(FileCommands, RoundTripsRestoreTheCanvasPixelForPixel) {
  const Rect canvas{56, 33, 634, 429};
  // All four frames in one file.
  run(kDrawing + saveAs("5", base("FULL")));
  const RunOutcome full = run(load(base("FULL") + ".QZ1"));
  EXPECT_EQ(differences(before, canvas, full, 56, 33), 0);

  // Four files, and one frame at a time: each comes back at (56,33).
  run(kDrawing + saveAs("6", base("FOUR")));
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f + 1);
    const Rect r = kFrameRects[f];
    const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
    const RunOutcome one = run(load(base("FOUR") + ".QZ" + std::to_string(f + 1)));
    EXPECT_EQ(differences(before, r, one, 56, 33), 0);
    // The rest of the canvas stays black.
    const int lit = 579 * 397 - test::countColour(one, 56, 33, 634, 429, 0);
    EXPECT_EQ(lit, w * h - test::countColour(one, 56, 33, 55 + w, 32 + h, 0));

    run(kDrawing + saveAs(std::to_string(f + 1), base("ONE")));
    const RunOutcome single = run(load(base("ONE") + ".QZ1"));
    EXPECT_TRUE(sameScreen(single, one));
  }
}

TEST_F(FileCommands, CancelWritesNothingAndGoesOn) {
  // 7.2 is not exactly 7 but rounds to it; below 0 and above 255 cancel too.
  for (const char* answer : {"7", "", "0", "9", "255", "7.2", "-1", "-0.6", "256", "1E30"}) {
    SCOPED_TRACE(answer);
    const RunOutcome r = run(kDrawing + saveAs(answer) + kRed);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(sameScreen(r, afterRed));
    EXPECT_EQ(r.app.colour, 4);
    EXPECT_EQ(r.textColour, 6);
    EXPECT_TRUE(fs::is_empty(dir));
  }
  // An empty name to load puts the canvas back.
  for (const char* name : {"", "   "}) {
    const RunOutcome r = run(kDrawing + load(name) + kRed);
    EXPECT_TRUE(sameScreen(r, afterRed));
  }
}

// The failure message in the box, while the program waits for a key.
void expectMessage(const RunOutcome& shown, std::string_view message) {
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(showsText(shown, 5, 10, message, 12)) << message;
  EXPECT_TRUE(showsText(shown, 6, 10, "Hit any key to continue", 12));
}

std::string legacyFile(const std::vector<std::vector<std::int32_t>>& blocks, int r, int g, int b);
// The same with the levels' line as it stands in the file.
std::string legacyFile(const std::vector<std::vector<std::int32_t>>& blocks,
                       const std::string& levels);
std::vector<std::int32_t> solidBlock(int width, int height, int colour);

TEST_F(FileCommands, FailedLoadsShowTheErrorAndPutEverythingBack) {
  run(kDrawing + saveAs("1", base()));
  const std::string good = test::readFile(base() + ".QZ1");
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return base(name);
  };
  const std::string tooWide =
      legacyFile({solidBlock(10, 10, 9), solidBlock(10, 10, 9), solidBlock(200, 10, 9)}, 1, 2, 3);
  struct Case {
    const char* what;
    std::string name;
    int error;
  };
  const Case cases[] = {
      {"the extension not typed", base(), kFileNotFound},
      {"a missing folder", base("NONE/PIC.QZ1"), kFileNotFound},
      {"cut short", write("SHORT.QZ1", good.substr(0, good.size() / 2)), kInputPastEndOfFile},
      {"kind 3", write("KIND.QZ1", "\"NEW\",3" + good.substr(7)), kCaseElseExpected},
      {"legacy block off the screen", write("WIDE.OLD", tooWide), kIllegalFunctionCall},
      {"legacy cut short", write("LSHORT.OLD", tooWide.substr(0, tooWide.size() - 20)),
       kInputPastEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectMessage(run(kDrawing + load(c.name)), errorMessage(c.error));
    const RunOutcome after = run(kDrawing + load(c.name) + kContinue + kRed);
    EXPECT_EQ(after.status, 0);
    EXPECT_TRUE(sameScreen(after, afterRed));
    EXPECT_EQ(after.app.colour, 4);
    EXPECT_EQ(after.app.paletteEntry, (std::array<float, 3>{}));
  }
  // A load after a failed one reads its file.
  const RunOutcome again = run(load(base()) + kContinue + load(base() + ".QZ1"));
  EXPECT_EQ(differences(before, kFrameRects[0], again, 56, 33), 0);
}

TEST_F(FileCommands, FailedSavesShowTheErrorAndKeepFiles) {
  // A missing folder.
  expectMessage(run(kDrawing + saveAs("1", base("NONE/PIC"))), errorMessage(kPathNotFound));
  RunOutcome after = run(kDrawing + saveAs("1", base("NONE/PIC")) + kContinue + kRed);
  EXPECT_TRUE(sameScreen(after, afterRed));
  EXPECT_EQ(after.textColour, 6);

  // Choice 6 whose third file cannot be written: the first two stay.
  fs::create_directory(dir / "PIC.QZ3");
  after = run(kDrawing + saveAs("6", base()) + kContinue + kRed);
  EXPECT_TRUE(sameScreen(after, afterRed));
  EXPECT_EQ(test::readFile(dir / "PIC.QZ1").substr(0, 18), "\"NEW\",1\r\n13041954,");
  EXPECT_EQ(test::readFile(dir / "PIC.QZ2").substr(0, 18), "\"NEW\",1\r\n13041953,");
  EXPECT_TRUE(fs::is_directory(dir / "PIC.QZ3"));
  EXPECT_FALSE(fs::exists(dir / "PIC.QZ4"));
}

TEST_F(FileCommands, AFailedSaveLeavesTheExistingFileAsItWas) {
  run(kDrawing + saveAs("1", base()));
  const std::string old = test::readFile(base() + ".QZ1");
  ASSERT_FALSE(old.empty());

  // Writes beyond a few kilobytes fail, as on a full disk.
  RunOutcome shown, after;
  {
    test::FullDisk full(4096);
    shown = run(kRed + saveAs("1", base()));
    after = run(kRed + saveAs("1", base()) + kContinue + kYellow);
  }

  EXPECT_TRUE(showsText(shown, 6, 10, "Hit any key to continue", 12));
  EXPECT_EQ(after.app.colour, 14);
  EXPECT_TRUE(test::readFile(base() + ".QZ1") == old);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

// An image block of one colour, as 32-bit elements.
std::vector<std::int32_t> solidBlock(int width, int height, int colour) {
  const int rowBytes = (width + 7) / 8;
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(width & 255), static_cast<std::uint8_t>(width >> 8),
      static_cast<std::uint8_t>(height & 255), static_cast<std::uint8_t>(height >> 8)};
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int i = 0; i < rowBytes; ++i) {
        const int bits = std::min(8, width - 8 * i);
        const std::uint8_t full = static_cast<std::uint8_t>(0xFF << (8 - bits));
        bytes.push_back(((colour >> plane) & 1) ? full : 0);
      }
  while (bytes.size() % 4) bytes.push_back(0);
  std::vector<std::int32_t> elements;
  for (std::size_t i = 0; i < bytes.size(); i += 4)
    elements.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[i]) |
                                                 static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                                                 static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
                                                 static_cast<std::uint32_t>(bytes[i + 3]) << 24));
  return elements;
}

// Three blocks of 9000 items each and three levels, in a free line layout.
std::string legacyFile(const std::vector<std::vector<std::int32_t>>& blocks, int r, int g, int b) {
  return legacyFile(blocks, std::to_string(r) + " " + std::to_string(g) + "," + std::to_string(b));
}

std::string legacyFile(const std::vector<std::vector<std::int32_t>>& blocks,
                       const std::string& levels) {
  std::string text;
  int item = 0;
  for (const auto& block : blocks)
    for (int i = 0; i < 9000; ++i) {
      text += std::to_string(i < static_cast<int>(block.size()) ? block[i] : 0);
      text += ++item % 7 == 0 ? "\r\n" : item % 3 ? "," : "  ";
    }
  return text + levels + "\r\n";
}

TEST_F(FileCommands, LegacyPictureLoadsBlocksLevelsAndErasesTheBar) {
  const std::string name = (dir / "OLD.PIC").string();
  std::ofstream(name, std::ios::binary) << legacyFile(
      {solidBlock(20, 10, 9), solidBlock(16, 8, 3), solidBlock(30, 12, 13)}, 10, 20, 30);
  const RunOutcome r = run(kDrawing + load(name));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::countColour(r, 56, 33, 75, 42, 9), 200);
  EXPECT_EQ(test::countColour(r, 254, 33, 269, 40, 3), 128);
  EXPECT_EQ(test::countColour(r, 456, 33, 485, 44, 13), 360);
  EXPECT_EQ(test::countColour(r, 56, 33, 634, 429, 0), 579 * 397 - 200 - 128 - 360);
  // The erased bar, over the left panel and the canvas.
  EXPECT_EQ(test::countColour(r, 10, 400, 110, 420, 0), 101 * 21);
  EXPECT_NE(at(before, 10, 400), 0);
  EXPECT_EQ(r.screen.palette[12], (Rgb6{10, 20, 30}));
  EXPECT_EQ(r.app.paletteEntry, (std::array<float, 3>{10, 20, 30}));
  // The colour numbers stay: the loaded pixels are still colour 9, 3 and 13.
  const RunOutcome next = run(kDrawing + load(name) + saveAs("1", base()) + load(base() + ".QZ1"));
  EXPECT_EQ(differences(r, kFrameRects[0], next, 56, 33), 0);
}

// Colour 12 takes the low byte of each rounded level, whatever its size,
// and the DAC's six bits of that.
TEST_F(FileCommands, LegacyColour12LevelsTakeTheLowByteOfTheRoundedValue) {
  struct Case {
    const char* text;
    int level;
  };
  const std::array<Case, 3> cases[] = {
      {{{"10", 10}, {"63", 63}, {"64", 0}}},
      {{{"70000", 48}, {"3e9", 0}, {"-1", 63}}},  // 3000000000 is 0xB2D05E00
      {{{"2.5", 2}, {"3.5", 4}, {"65.5", 2}}},
      {{{"-70000", 16}, {"4294967295", 0}, {"1e38", 0}}},
      {{{"300", 44}, {"2147483647", 0}, {"-2.5", 62}}},  // 2^31 as a single
  };
  const std::string name = (dir / "LEVELS.OLD").string();
  for (const auto& c : cases) {
    const std::string levels = std::string(c[0].text) + "," + c[1].text + "," + c[2].text;
    std::ofstream(name, std::ios::binary)
        << legacyFile({solidBlock(8, 8, 12), solidBlock(8, 8, 12), solidBlock(8, 8, 12)}, levels);
    const RunOutcome r = run(load(name));
    EXPECT_EQ(r.status, 0) << levels;
    EXPECT_EQ(r.screen.palette[12],
              (Rgb6{static_cast<std::uint8_t>(c[0].level), static_cast<std::uint8_t>(c[1].level),
                    static_cast<std::uint8_t>(c[2].level)}))
        << levels;
    EXPECT_EQ(r.app.paletteEntry[1], std::stof(c[1].text)) << levels;  // kept as read
  }
}

TEST_F(FileCommands, NewBackgroundAndExit) {
  const std::string kNew = press(175, 20);
  const std::string kBackground = pressButton("EDIT") + press(190, 20);

  const RunOutcome cleared = run(kDrawing + kNew);
  EXPECT_EQ(test::countColour(cleared, 56, 33, 634, 429, 0), 579 * 397);
  EXPECT_EQ(test::countColour(cleared, 635, 33, 635, 429, 14), 397);

  // After NEW the fill covers the whole canvas area and stops at the yellow
  // borders of the top bar, the left panel and the bottom strip.
  const RunOutcome menu = run(kDrawing + kNew + kBlue + pressButton("EDIT"));
  const RunOutcome filled = run(kDrawing + kNew + kBlue + kBackground);
  EXPECT_EQ(test::countColour(filled, 56, 33, 634, 429, 1), 579 * 397);
  int outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (x < 56 || x > 634 || y < 33 || y > 429) outside += at(filled, x, y) != at(menu, x, y);
  EXPECT_EQ(outside, 0);

  // A yellow circle keeps its inside.
  const RunOutcome ring =
      run(kNew + kYellow + pressButton("CIRCLE") + drag(300, 200, 300, 240) + kBlue + kBackground);
  EXPECT_EQ(at(ring, 300, 200), 0);
  EXPECT_EQ(at(ring, 100, 100), 1);

  // EXIT ends the run at once: the red press after it never happens.
  const RunOutcome exited = run(kDrawing + press(340, 20) + kRed);
  EXPECT_EQ(exited.status, 0);
  EXPECT_EQ(exited.app.colour, before.app.colour);
}

}  // namespace
}  // namespace kolvex
