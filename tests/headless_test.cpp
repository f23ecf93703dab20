#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/png_image.h"
#include "hosts/headless/headless_host.h"
#include "machine/errors.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

struct Png {
  bool ok = false;
  int width = 0, height = 0, colourType = -1, bitDepth = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;  // one byte per pixel
};

// Reads an open PNG file; the caller closes it (closing it here, after the
// setjmp, trips a false use-after-free warning in GCC 12).
Png readPngFrom(std::FILE* f) {
  Png out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Png{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.colourType = png_get_color_type(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count)) out.palette.assign(colours, colours + count);
  png_set_packing(png);
  png_read_update_info(png, info);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    rows[static_cast<std::size_t>(y)] = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out.ok = true;
  return out;
}

Png readPng(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Png{};
  Png out = readPngFrom(f);
  std::fclose(f);
  return out;
}

std::array<Rgb6, 16> standardPalette() {
  std::array<Rgb6, 16> p{};
  for (int i = 0; i < 16; ++i)
    p[static_cast<std::size_t>(i)] =
        Rgb6{static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(63 - i),
             static_cast<std::uint8_t>(i % 2 ? 63 : 0)};
  return p;
}

TEST(PngImage, WritesPaletteImageWithColourNumbersAsIndices) {
  fs::path dir = test::scratchDir();
  const int w = 5, h = 3;  // odd width: the last byte of each 4-bit row is half used
  std::vector<std::uint8_t> pixels(w * h);
  for (int i = 0; i < w * h; ++i)
    pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  auto palette = standardPalette();
  std::string error;
  ASSERT_TRUE(
      writeIndexedPng((dir / "a.png").string(), pixels.data(), w, h, palette.data(), &error))
      << error;
  Png png = readPng(dir / "a.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.width, w);
  EXPECT_EQ(png.height, h);
  ASSERT_EQ(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const Rgb6& c = palette[static_cast<std::size_t>(i)];
    EXPECT_EQ(png.palette[static_cast<std::size_t>(i)].red, dacTo8(c.r));
    EXPECT_EQ(png.palette[static_cast<std::size_t>(i)].green, dacTo8(c.g));
    EXPECT_EQ(png.palette[static_cast<std::size_t>(i)].blue, dacTo8(c.b));
  }
  EXPECT_EQ(png.pixels, pixels);
  EXPECT_EQ(dacTo8(63), 255);
  EXPECT_EQ(dacTo8(42), 170);
  EXPECT_EQ(dacTo8(21), 85);
  EXPECT_EQ(dacTo8(0), 0);
}

TEST(PngImage, FailureReportsAndLeavesNoFile) {
  fs::path dir = test::scratchDir();
  std::vector<std::uint8_t> pixels(640 * 480, 1);
  auto palette = standardPalette();
  std::string error;
  // A missing folder.
  EXPECT_FALSE(writeIndexedPng((dir / "nope" / "a.png").string(), pixels.data(), 640, 480,
                               palette.data(), &error));
  EXPECT_FALSE(error.empty());
  // The target is a folder: the picture is made beside it and cannot take its name.
  fs::create_directory(dir / "taken.png");
  error.clear();
  EXPECT_FALSE(writeIndexedPng((dir / "taken.png").string(), pixels.data(), 640, 480,
                               palette.data(), &error));
  EXPECT_FALSE(error.empty());
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], "taken.png");
}

// --- The reading rules, through a bare host ---

HeadlessHost hostFor(const std::string& script, HeadlessOptions options = {}) {
  if (!options.writeShot) options.writeShot = writeScreenPng;
  return HeadlessHost(parseScript(script), options);
}

void expectState(HeadlessHost& host, int x, int y, int buttons) {
  PointerSample s = host.readPointer();
  EXPECT_EQ(s.x, x);
  EXPECT_EQ(s.y, y);
  EXPECT_EQ(s.buttons, buttons);
}

int endStatus(const std::function<void()>& read) {
  try {
    read();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}

TEST(HeadlessReading, MouseLinesAddStatesAndPollRepeatsThem) {
  HeadlessHost host =
      hostFor("poll 1\nmove 10 20\npoll 2\ndown\ndown right\nup\npoll 0\nmove 5 6\nup right\n");
  {
    SCOPED_TRACE("before any move: the centre");
    expectState(host, 320, 240, 0);
  }
  for (int i = 0; i < 3; ++i) expectState(host, 10, 20, 0);
  expectState(host, 10, 20, 1);
  expectState(host, 10, 20, 3);
  expectState(host, 10, 20, 2);
  expectState(host, 5, 6, 2);
  expectState(host, 5, 6, 0);
  EXPECT_EQ(endStatus([&] { host.readPointer(); }), 0);
}

TEST(HeadlessReading, AStateLineIsOneStateAndADateLineHoldsForTheRun) {
  HeadlessHost host =
      hostFor("move 10 20\nstate 30 40 5\ndown right\nstate 1 2 0\ndate 03-04-2029\n");
  EXPECT_EQ(host.today().year, 2029);  // before any read: the line holds for the whole run
  expectState(host, 10, 20, 0);
  expectState(host, 30, 40, 5);
  expectState(host, 30, 40, 7);
  expectState(host, 1, 2, 0);
  EXPECT_EQ(endStatus([&] { host.readPointer(); }), 0);
  EXPECT_EQ(host.today().month, 3);
  EXPECT_EQ(host.today().day, 4);

  HeadlessOptions options;
  options.date = Date{2027, 1, 2};
  EXPECT_EQ(hostFor("date 03-04-2029\n", options).today().year, 2027);  // --date wins
}

TEST(HeadlessReading, KeysArriveOnceTheirMouseLineIsRead) {
  HeadlessHost host = hostFor("key x\nmove 1 1\npoll 1\nkey a\ntype bc\nmove 2 2\nkey Up\n");
  EXPECT_EQ(host.readKey(), "x");  // lines before the first mouse line: at the first read
  EXPECT_EQ(host.readKey(), "");
  expectState(host, 1, 1, 0);
  EXPECT_EQ(host.readKey(), "");  // the poll's state is still to be read
  expectState(host, 1, 1, 0);
  EXPECT_EQ(host.readKey(), "a");
  EXPECT_EQ(host.readKey(), "b");
  EXPECT_EQ(host.readKey(), "c");
  EXPECT_EQ(host.readKey(), "");
  expectState(host, 2, 2, 0);
  EXPECT_EQ(host.readKey(), std::string("\0H", 2));
  EXPECT_EQ(host.readKey(), "");  // readKey never ends the run
  EXPECT_EQ(endStatus([&] { host.readPointer(); }), 0);
}

TEST(HeadlessReading, WaitKeyReadsOnPastMouseLines) {
  HeadlessHost host = hostFor("move 1 1\npoll 5\nmove 7 8\ndown\nkey q\nup\nkey w\nkey e\n");
  expectState(host, 1, 1, 0);
  EXPECT_EQ(host.waitKey(), "q");  // the polls, the move and the press pass without a read
  expectState(host, 7, 8, 0);      // the next read takes the release: the press was never seen
  EXPECT_EQ(host.waitKey(), "w");
  EXPECT_EQ(host.waitKey(), "e");
  EXPECT_EQ(endStatus([&] { host.waitKey(); }), 0);
}

TEST(HeadlessReading, WaitKeyTakesBufferedKeysBeforeEnding) {
  HeadlessHost host = hostFor("type ok");
  EXPECT_EQ(host.waitKey(), "o");
  EXPECT_EQ(host.waitKey(), "k");
  EXPECT_EQ(endStatus([&] { host.waitKey(); }), 0);
  HeadlessHost empty = hostFor("");
  EXPECT_EQ(empty.readKey(), "");
  EXPECT_EQ(endStatus([&] { empty.readPointer(); }), 0);
}

TEST(HeadlessReading, FlushWarpClockAndDate) {
  HeadlessOptions options;
  options.clock = 50;
  options.date = Date{2027, 1, 2};
  HeadlessHost host = hostFor("move 1 1\ntype abc\nclock 7.25\nmove 2 2\nclock 9\n", options);
  EXPECT_DOUBLE_EQ(host.timeOfDay(), 50);
  expectState(host, 1, 1, 0);
  EXPECT_DOUBLE_EQ(host.timeOfDay(), 7.25);
  host.flushKeys();
  EXPECT_EQ(host.readKey(), "");
  host.warpPointer(30, 40);
  expectState(host, 2, 2, 0);
  EXPECT_DOUBLE_EQ(host.timeOfDay(), 9);
  EXPECT_EQ(host.today().year, 2027);
  EXPECT_EQ(host.today().month, 1);
  EXPECT_EQ(host.today().day, 2);

  HeadlessHost w = hostFor("move 1 1\npoll 1\n");
  expectState(w, 1, 1, 0);
  w.warpPointer(30, 40);
  expectState(w, 30, 40, 0);  // the current state moved

  HeadlessHost sys = hostFor("");
  double t = sys.timeOfDay();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 86400);
  EXPECT_GE(sys.today().year, 2024);
}

// A screen whose every pixel has one colour.
struct FakeScreen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(640 * 480, 0);
  std::array<Rgb6, 16> palette = standardPalette();
  Presentation presentation(std::uint8_t colour) {
    std::fill(pixels.begin(), pixels.end(), colour);
    Presentation f;
    f.pixels = pixels.data();
    f.palette = palette.data();
    return f;
  }
};

std::uint8_t shotColour(const fs::path& path) {
  Png png = readPng(path);
  return png.ok && !png.pixels.empty() ? png.pixels[0] : 255;
}

// --- A script read as the run goes ---

// The host asks for a line only when the reading reaches it (and one ahead,
// to see whether it is a mouse line).
TEST(HeadlessStreaming, LinesAreReadOnlyAsTheReadingReachesThem) {
  std::istringstream in("move 1 2\nkey a\nmove 3 4\npoll 1\nmove 5 6\n");
  ScriptReader reader(in);
  int asked = 0;
  HeadlessHost host(
      [&] {
        ++asked;
        return reader.next();
      },
      Date{2027, 1, 2}, HeadlessOptions{});
  EXPECT_EQ(asked, 0);
  expectState(host, 1, 2, 0);
  EXPECT_EQ(host.readKey(), "a");
  EXPECT_EQ(asked, 3);  // move 1 2, key a, and move 3 4 ahead
  expectState(host, 3, 4, 0);
  expectState(host, 3, 4, 0);
  EXPECT_EQ(asked, 5);
  expectState(host, 5, 6, 0);
  EXPECT_EQ(endStatus([&] { host.readPointer(); }), 0);
  EXPECT_EQ(host.today(), (Date{2027, 1, 2}));
}

// A bad line far into a script stops the run before it starts: the shot
// the lines before it ask for is never written.
TEST(HeadlessStreaming, ABadLineIsReportedBeforeTheRunStarts) {
  const fs::path dir = test::scratchDir();
  std::string script = "move 10 10\nshot " + (dir / "early.png").string() + "\n";
  for (int i = 0; i < 2000; ++i) script += "poll 1\n";
  const std::string good = script;
  script += "move 3 x\n";
  std::istringstream in(script);
  try {
    runScript(in);
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.line, 2003);
  }
  EXPECT_FALSE(fs::exists(dir / "early.png"));
  // Without the bad line the same script runs, shot and all.
  std::istringstream whole(good);
  EXPECT_EQ(runScript(whole).status, 0);
  EXPECT_TRUE(fs::exists(dir / "early.png"));
}

TEST(HeadlessShots, WrittenAtTheNextPresent) {
  fs::path dir = test::scratchDir();
  FakeScreen screen;
  HeadlessHost host =
      hostFor("move 1 1\nup\nshot " + (dir / "after up.png").string() + "\nmove 2 2\n");
  host.present(screen.presentation(1));
  expectState(host, 1, 1, 0);
  host.present(screen.presentation(2));
  expectState(host, 1, 1, 0);  // the release is read: the shot is noted
  EXPECT_FALSE(fs::exists(dir / "after up.png"));
  host.present(screen.presentation(3));  // the program has reacted to the release
  EXPECT_EQ(shotColour(dir / "after up.png"), 3);
  host.present(screen.presentation(4));  // written once
  EXPECT_EQ(shotColour(dir / "after up.png"), 3);
  EXPECT_TRUE(host.shotErrors().empty());
}

TEST(HeadlessShots, WaitForTheKeysBeforeThemToBeTaken) {
  fs::path dir = test::scratchDir();
  FakeScreen screen;
  HeadlessHost host =
      hostFor("move 1 1\ntype ab\nshot " + (dir / "s.png").string() + "\nkey Enter\n");
  host.present(screen.presentation(1));
  expectState(host, 1, 1, 0);
  host.present(screen.presentation(2));
  EXPECT_EQ(host.waitKey(), "a");
  host.present(screen.presentation(3));
  EXPECT_FALSE(fs::exists(dir / "s.png"));
  EXPECT_EQ(host.waitKey(), "b");
  host.present(screen.presentation(4));  // both typed keys taken: the shot shows what they did
  EXPECT_EQ(shotColour(dir / "s.png"), 4);
  EXPECT_EQ(host.waitKey(), "\r");
}

TEST(HeadlessShots, ReachedWhileWaitingForAKeyShowTheScreenBeforeThatKey) {
  fs::path dir = test::scratchDir();
  FakeScreen screen;
  HeadlessHost host = hostFor("shot " + (dir / "first.png").string() + "\nmove 1 1\ndown\nshot " +
                              (dir / "w.png").string() + "\nkey x\n");
  host.present(screen.presentation(1));
  EXPECT_EQ(host.readKey(), "");  // the first read reaches the first shot
  EXPECT_EQ(shotColour(dir / "first.png"), 1);
  expectState(host, 1, 1, 0);
  host.present(screen.presentation(2));  // the program waits for a line: it shows this
  EXPECT_EQ(host.waitKey(), "x");
  host.present(screen.presentation(3));  // after the key: too late for the shot before it
  EXPECT_EQ(shotColour(dir / "w.png"), 2);
}

TEST(HeadlessShots, WaitingShotsAreWrittenWhenTheRunEnds) {
  fs::path dir = test::scratchDir();
  FakeScreen screen;
  HeadlessHost host = hostFor("move 1 1\nkey a\nshot " + (dir / "end.png").string() + "\n");
  host.present(screen.presentation(1));
  expectState(host, 1, 1, 0);
  host.present(screen.presentation(5));
  EXPECT_EQ(endStatus([&] { host.readPointer(); }), 0);  // the key was never taken
  EXPECT_EQ(shotColour(dir / "end.png"), 5);

  HeadlessHost f = hostFor("move 1 1\nkey Esc\nshot " + (dir / "f.png").string() + "\n");
  f.present(screen.presentation(1));
  expectState(f, 1, 1, 0);
  EXPECT_EQ(f.readKey(), "\x1b");  // the program ends here on its own
  f.present(screen.presentation(6));
  f.finish();
  EXPECT_EQ(shotColour(dir / "f.png"), 6);
}

TEST(HeadlessShots, FailuresAreRecorded) {
  fs::path dir = test::scratchDir();
  FakeScreen screen;
  HeadlessHost host = hostFor("move 1 1\nshot " + (dir / "no" / "x.png").string() + "\n");
  host.present(screen.presentation(1));
  expectState(host, 1, 1, 0);
  host.present(screen.presentation(1));
  ASSERT_EQ(host.shotErrors().size(), 1u);
  EXPECT_NE(host.shotErrors()[0].find("x.png"), std::string::npos);
}

}  // namespace
}  // namespace kolvex
