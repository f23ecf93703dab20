// kolvex convert: picture files to PNG and back, PNGs of any kind to the
// nearest standard colours, --fit, --frame and the refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/convert.h"
#include "app/png_image.h"
#include "machine/screen.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::at;
using test::fileCommand;
using test::kDrawing;

std::string load(const std::string& name) {
  return fileCommand(225, {name});
}
std::string saveAll(const std::string& base) {
  return fileCommand(285, {"5", base});
}

test::CommandRun convert(const fs::path& in, const fs::path& out,
                         std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"convert", in.string(), out.string()};
  args.insert(args.end(), more.begin(), more.end());
  return test::runKolvex(args);
}

// The colours the screen shows after start-up as an outside reference: the
// 16-colour mode's levels, and colour 8 the menu bar's slate (registers 20,
// 25, 35 of 63).
constexpr std::array<std::array<int, 3>, 16> kStandard = {{{0, 0, 0},
                                                           {0, 0, 170},
                                                           {0, 170, 0},
                                                           {0, 170, 170},
                                                           {170, 0, 0},
                                                           {170, 0, 170},
                                                           {170, 85, 0},
                                                           {170, 170, 170},
                                                           {81, 101, 142},
                                                           {85, 85, 255},
                                                           {85, 255, 85},
                                                           {85, 255, 255},
                                                           {255, 85, 85},
                                                           {255, 85, 255},
                                                           {255, 255, 85},
                                                           {255, 255, 255}}};

// OKLab of an 8-bit sRGB colour, straight from the formulas.
std::array<double, 3> oklab(int r, int g, int b) {
  const auto light = [](int level) {
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double R = light(r), G = light(g), B = light(b);
  const double l = std::cbrt(0.4122214708 * R + 0.5363325363 * G + 0.0514459929 * B);
  const double m = std::cbrt(0.2119034982 * R + 0.6806995451 * G + 0.1073969566 * B);
  const double s = std::cbrt(0.0883024619 * R + 0.2817188376 * G + 0.6299787005 * B);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// The colour an undithered conversion gives: the nearest in OKLab.
int expectedNearest(int r, int g, int b) {
  const std::array<double, 3> p = oklab(r, g, b);
  int best = 0;
  double bestDistance = 1e9;
  for (int i = 0; i < 16; ++i) {
    const auto& c = kStandard[static_cast<std::size_t>(i)];
    const std::array<double, 3> q = oklab(c[0], c[1], c[2]);
    const double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Writes an 8-bit RGB (channels 3) or RGBA (channels 4) PNG.
void writeTruePng(const fs::path& path, int width, int height, int channels,
                  const std::vector<std::uint8_t>& samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, samples.data(), 0, nullptr))
      << image.message;
}

// Every pixel of the canvas area (56,33)-(634,429) the same in both runs.
int canvasDifferences(const RunOutcome& a, const RunOutcome& b) {
  int n = 0;
  for (int y = 33; y <= 429; ++y)
    for (int x = 56; x <= 634; ++x) n += at(a, x, y) != at(b, x, y);
  return n;
}

class Convert : public ::testing::Test {
 protected:
  fs::path dir = test::scratchDir();
  // What LOAD shows for `file`, typed into a fresh start.
  RunOutcome loaded(const fs::path& file) { return test::run(load(file.string())); }
  // The names in the folder, to see that nothing else was left there.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Convert, PictureToPngAndBackKeepsEveryCanvasPixel) {
  const RunOutcome drawn = test::run(kDrawing + saveAll((dir / "PIC").string()));
  ASSERT_TRUE(fs::exists(dir / "PIC.QZ1"));
  ASSERT_GT(test::countColour(drawn, 56, 33, 634, 429, 4), 100);  // something to compare

  ASSERT_EQ(convert(dir / "PIC.QZ1", dir / "pic.png").status, 0);
  ASSERT_EQ(convert(dir / "PIC.QZ1", dir / "whole.png", {"--screen"}).status, 0);
  const test::CommandRun back = convert(dir / "pic.png", dir / "BACK.QZ1");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(back.err.empty());

  // The PNG: indexed, the canvas's size, each pixel's colour that of the canvas.
  const std::string bytes = test::readFile(dir / "pic.png");
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[25], 3);  // colour type 3: palette
  RgbImage png;
  ASSERT_TRUE(readPng((dir / "pic.png").string(), png));
  ASSERT_EQ(png.width, 579);
  ASSERT_EQ(png.height, 397);
  const RunOutcome first = loaded(dir / "PIC.QZ1");
  int wrong = 0;
  for (int y = 0; y < 397; ++y)
    for (int x = 0; x < 579; ++x) {
      const auto& c = kStandard[at(first, 56 + x, 33 + y)];
      const std::uint8_t* p = &png.rgb[(static_cast<std::size_t>(y) * 579 + x) * 3];
      wrong += p[0] != c[0] || p[1] != c[1] || p[2] != c[2];
    }
  EXPECT_EQ(wrong, 0);
  RgbImage whole;
  ASSERT_TRUE(readPng((dir / "whole.png").string(), whole));
  EXPECT_EQ(whole.width, 640);
  EXPECT_EQ(whole.height, 480);

  // Loaded again, the converted file gives the canvas pixel for pixel.
  const RunOutcome second = loaded(dir / "BACK.QZ1");
  EXPECT_EQ(canvasDifferences(first, second), 0);
  EXPECT_EQ(canvasDifferences(drawn, second), 0);
  EXPECT_EQ(test::readFile(dir / "BACK.QZ1").substr(0, 9), "\"NEW\",2\r\n");
}

// A thumbnail is the canvas in RGB scaled down to fit SIZE x SIZE with its
// aspect: a pixel whose part of the canvas is of one colour has that colour,
// one over an edge lies between the colours there.
TEST_F(Convert, ThumbnailIsTheCanvasScaledToFit) {
  // Red left of x = 300, blue right of it, and a white band over rows 100
  // to 199 of the canvas.
  const int w = 579, h = 397;
  auto colourAt = [](int x, int y) { return y >= 100 && y < 200 ? 15 : x < 300 ? 4 : 1; };
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c : kStandard[static_cast<std::size_t>(colourAt(x, y))])
        rgb.push_back(static_cast<std::uint8_t>(c));
  writeTruePng(dir / "regions.png", w, h, 3, rgb);
  ASSERT_EQ(convert(dir / "regions.png", dir / "PIC.QZ1").status, 0);

  struct Case {
    int size, width, height;
  } cases[] = {{128, 128, 88}, {64, 64, 44}, {397, 397, 272}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const test::CommandRun r =
        test::runKolvex({"convert", "--thumbnail", std::to_string(c.size),
                         (dir / "PIC.QZ1").string(), (dir / "thumb.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(dir / "thumb.png")[25], 2);  // colour type 2: RGB
    RgbImage png;
    ASSERT_TRUE(readPng((dir / "thumb.png").string(), png));
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    const double sx = double(w) / png.width, sy = double(h) / png.height;
    int solid = 0, wrong = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        // The colours of the canvas pixels this one stands for, one pixel around.
        std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
        std::vector<int> colours;
        for (int cy = std::max(0, int(y * sy) - 1); cy <= std::min(h - 1, int((y + 1) * sy) + 1);
             ++cy)
          for (int cx = std::max(0, int(x * sx) - 1); cx <= std::min(w - 1, int((x + 1) * sx) + 1);
               ++cx) {
            const int colour = colourAt(cx, cy);
            if (std::find(colours.begin(), colours.end(), colour) == colours.end())
              colours.push_back(colour);
            for (int k = 0; k < 3; ++k) {
              low[k] = std::min(low[k], kStandard[colour][k]);
              high[k] = std::max(high[k], kStandard[colour][k]);
            }
          }
        const std::uint8_t* p = &png.rgb[(static_cast<std::size_t>(y) * png.width + x) * 3];
        solid += colours.size() == 1;
        for (int k = 0; k < 3; ++k) wrong += p[k] < low[k] || p[k] > high[k];
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(solid, png.width * png.height * 3 / 4);
  }

  // A size the canvas fits already: the canvas pixel for pixel, as the
  // indexed conversion gives it.
  ASSERT_EQ(test::runKolvex({"convert", "--thumbnail=1024", (dir / "PIC.QZ1").string(),
                             (dir / "big.png").string()})
                .status,
            0);
  ASSERT_EQ(convert(dir / "PIC.QZ1", dir / "indexed.png").status, 0);
  RgbImage big, indexed;
  ASSERT_TRUE(readPng((dir / "big.png").string(), big));
  ASSERT_TRUE(readPng((dir / "indexed.png").string(), indexed));
  EXPECT_EQ(big.width, w);
  EXPECT_EQ(big.height, h);
  EXPECT_EQ(big.rgb, indexed.rgb);
  EXPECT_EQ(big.rgb, rgb);
}

TEST_F(Convert, LegacyPictureKeepsItsColour12) {
  // One solid 20 x 10 block of colour 12 first, two empty ones, then the levels.
  Screen s;
  s.fillBox(0, 0, 19, 9, 12);
  std::vector<std::int32_t> block(9001, 0);
  s.copyOut(0, 0, 19, 9, std::span<std::int32_t>(block));
  std::string text;
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 9000; ++i)
      text +=
          std::to_string(b == 0 ? block[static_cast<std::size_t>(i)] : (i == 0 ? 1 | 1 << 16 : 0)) +
          "\r\n";
  text += "10,20,30\r\n";
  std::ofstream(dir / "OLD.PIC", std::ios::binary) << text;

  ASSERT_EQ(convert(dir / "OLD.PIC", dir / "old.png").status, 0);
  RgbImage png;
  ASSERT_TRUE(readPng((dir / "old.png").string(), png));
  const std::uint8_t* p = png.rgb.data();  // (56,33): the block's corner
  EXPECT_EQ(p[0], dacTo8(10));
  EXPECT_EQ(p[1], dacTo8(20));
  EXPECT_EQ(p[2], dacTo8(30));
}

TEST_F(Convert, TheSixteenStandardColoursConvertExactly) {
  // 16 columns of 3 pixels, 2 rows, RGB.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 48; ++x)
      for (int c : kStandard[static_cast<std::size_t>(x / 3)])
        rgb.push_back(static_cast<std::uint8_t>(c));
  writeTruePng(dir / "sixteen.png", 48, 2, 3, rgb);
  ASSERT_EQ(convert(dir / "sixteen.png", dir / "S.QZ1").status, 0);
  const RunOutcome r = loaded(dir / "S.QZ1");
  for (int y = 33; y <= 34; ++y)
    for (int x = 0; x < 48; ++x) EXPECT_EQ(at(r, 56 + x, y), x / 3) << x;
  // The rest of the canvas is black, the yellow frame bits in the saved rectangles included.
  EXPECT_EQ(test::countColour(r, 56, 33, 634, 429, 0), 579 * 397 - 2 * 45);
  EXPECT_EQ(at(r, 635, 100), 14);  // the frame's right column is never saved or cleared
}

TEST_F(Convert, APhotoBecomesTheNearestColours) {
  // A gradient over red and green, blue falling, and a row of alpha.
  const int w = 256, h = 64;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rgba.push_back(static_cast<std::uint8_t>(x));
      rgba.push_back(static_cast<std::uint8_t>(y * 4));
      rgba.push_back(static_cast<std::uint8_t>(255 - x));
      rgba.push_back(static_cast<std::uint8_t>(y == h - 1 ? x : 255));
    }
  writeTruePng(dir / "photo.png", w, h, 4, rgba);
  ASSERT_EQ(convert(dir / "photo.png", dir / "P.QZ1", {"--dither", "none"}).status, 0);
  const RunOutcome r = loaded(dir / "P.QZ1");
  int wrong = 0;
  for (int y = 0; y < h - 1; ++y)
    for (int x = 0; x < w; ++x)
      wrong += at(r, 56 + x, 33 + y) != expectedNearest(x, y * 4, 255 - x);
  EXPECT_EQ(wrong, 0);
  // Alpha goes over black: level * alpha / 255, rounded.
  for (int x : {0, 60, 128, 200, 255}) {
    const auto over = [&](int level) { return (level * x + 127) / 255; };
    EXPECT_EQ(at(r, 56 + x, 33 + h - 1), expectedNearest(over(x), over(252), over(255 - x))) << x;
  }
  // 16-bit grey: the high byte of each sample, as a browser decodes it.
  png_image grey{};
  grey.version = PNG_IMAGE_VERSION;
  grey.width = 5;
  grey.height = 1;
  grey.format = PNG_FORMAT_LINEAR_Y;
  // The first grey level whose nearest colour is not that of the level
  // below: a sample just under it keeps the lower colour only when cut.
  int step = 1;
  while (step < 255 &&
         expectedNearest(step, step, step) == expectedNearest(step - 1, step - 1, step - 1))
    ++step;
  const std::vector<png_uint_16> levels = {0, 65535, 170 * 257, 85 * 257,
                                           static_cast<png_uint_16>((step - 1) * 256 + 255)};
  ASSERT_TRUE(
      png_image_write_to_file(&grey, (dir / "grey.png").c_str(), 0, levels.data(), 0, nullptr));
  ASSERT_EQ(convert(dir / "grey.png", dir / "G.QZ1", {"--dither=none"}).status, 0);
  const RunOutcome g = loaded(dir / "G.QZ1");
  for (int x = 0; x < 5; ++x) {
    const int high = levels[static_cast<std::size_t>(x)] >> 8;
    EXPECT_EQ(at(g, 56 + x, 33), expectedNearest(high, high, high)) << x;
  }

  // Perceptually, not by the levels: 212 looks nearer white than grey 170,
  // though its levels lie halfway.
  EXPECT_EQ(nearestShownColour(212, 212, 212), 15);
  EXPECT_EQ(nearestShownLevels(212, 212, 212), 7);
  // By the levels a tie goes to the lower colour number: (0,0,85) lies as
  // far from black as from blue.
  EXPECT_EQ(nearestShownLevels(0, 0, 85), 0);
  EXPECT_EQ(nearestShownLevels(0, 0, 86), 1);
}

TEST_F(Convert, LargerImagesAreRefusedUnlessFitScalesThemDown) {
  // 800 x 600: red on the left half, white on the right.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      for (int c : x < 400 ? std::array<int, 3>{170, 0, 0} : std::array<int, 3>{255, 255, 255})
        rgb.push_back(static_cast<std::uint8_t>(c));
  writeTruePng(dir / "big.png", 800, 600, 3, rgb);

  const test::CommandRun refused = convert(dir / "big.png", dir / "BIG.QZ1");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "kolvex: convert: " + (dir / "big.png").string() +
                " is 800 x 600 pixels; the canvas takes at most 579 x 397 (--fit scales it down, "
                "--cover fills it)\n");
  EXPECT_FALSE(fs::exists(dir / "BIG.QZ1"));

  ASSERT_EQ(convert(dir / "big.png", dir / "BIG.QZ1", {"--fit"}).status, 0);
  const RunOutcome r = loaded(dir / "BIG.QZ1");
  // 800 x 600 to 529 x 397 (600 limits: 800 * 397 / 600 = 529.3).
  EXPECT_EQ(test::countColour(r, 56, 33, 56 + 528, 429, 0), 0);
  EXPECT_EQ(test::countColour(r, 56 + 529, 33, 634, 429, 0), (579 - 529) * 397);
  EXPECT_EQ(at(r, 56 + 10, 200), 4);
  EXPECT_EQ(at(r, 56 + 500, 200), 15);
  // The area filter in linear light: each new pixel the mean light of the
  // old ones it covers (a quarter of white's light is level 137, not 64).
  const RgbImage stripes =
      fitImage(RgbImage{4, 2, {0, 0, 0, 255, 255, 255, 10, 20, 30, 10, 20, 31,
                               0, 0, 0, 0,   0,   0,   10, 20, 30, 10, 20, 30}},
               2, 2);
  EXPECT_EQ(stripes.width, 2);
  EXPECT_EQ(stripes.height, 1);
  EXPECT_EQ(stripes.rgb, (std::vector<std::uint8_t>{137, 137, 137, 10, 20, 30}));

  // --frame: the image must fit the frame; it is written as one frame.
  std::vector<std::uint8_t> white(290 * 199 * 3, 255);
  writeTruePng(dir / "f1.png", 290, 199, 3, white);
  const test::CommandRun tooWide = convert(dir / "f1.png", dir / "F.QZ1", {"--frame", "2"});
  EXPECT_EQ(tooWide.status, 1);
  EXPECT_NE(tooWide.err.find("frame 2 takes at most 289 x 199"), std::string::npos) << tooWide.err;
  EXPECT_FALSE(fs::exists(dir / "F.QZ1"));
  ASSERT_EQ(convert(dir / "f1.png", dir / "F.QZ1", {"--frame", "1"}).status, 0);
  const std::string file = test::readFile(dir / "F.QZ1");
  EXPECT_EQ(file.substr(0, 9), "\"NEW\",1\r\n");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1501);
  const RunOutcome one = loaded(dir / "F.QZ1");
  EXPECT_EQ(test::countColour(one, 56, 33, 345, 231, 15), 290 * 199);
  EXPECT_EQ(test::countColour(one, 56, 33, 634, 429, 0), 579 * 397 - 290 * 199);
  // --fit with --frame fits the frame: 800 x 600 into 289 x 198 is 264 x 198.
  ASSERT_EQ(convert(dir / "big.png", dir / "F4.QZ1", {"--frame", "4", "--fit"}).status, 0);
  const RunOutcome four = loaded(dir / "F4.QZ1");
  EXPECT_EQ(test::countColour(four, 56, 33, 634, 429, 0), 579 * 397 - 264 * 198);
}

TEST_F(Convert, BadInputGivesAMessageAStatusAndNoOutput) {
  std::vector<std::uint8_t> rgb(100 * 80 * 3, 170);
  writeTruePng(dir / "good.png", 100, 80, 3, rgb);
  const std::string good = test::readFile(dir / "good.png");
  std::ofstream(dir / "cut.png", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(dir / "text.txt", std::ios::binary) << "hello, world\r\n";
  std::ofstream(dir / "damaged.png", std::ios::binary)
      << good.substr(0, 40) + std::string(200, 'x') + good.substr(240);
  const std::vector<std::string> inputs = names();

  struct Case {
    const char* in;
    const char* out;
    std::vector<std::string> options;
    int status;
    const char* inMessage;
  };
  const std::vector<Case> cases = {
      {"missing.png", "out.QZ1", {}, 1, "cannot read"},
      {"missing.QZ1", "out.png", {}, 1, "cannot read"},
      {"cut.png", "out.QZ1", {}, 1, "damaged or unreadable PNG"},
      {"damaged.png", "out.QZ1", {}, 1, "damaged or unreadable PNG"},
      {"text.txt",
       "out.png",
       {},
       1,
       "text.txt: not a picture file, and not an image kolvex reads (PNG, JPEG, GIF, WebP)"},
      {"good.png", "none/out.QZ1", {}, 1, "cannot write"},
      {"good.png", "out.QZ1", {"--screen"}, 2, "--screen is for a picture file to PNG"},
      {"good.png", "out.png", {"--thumbnail", "64"}, 2, "--thumbnail is for a picture file to PNG"},
      {"text.txt",
       "out.png",
       {"--thumbnail", "64"},
       1,
       "text.txt: not a picture file, and not an image kolvex reads"},
      {"text.txt",
       "out.png",
       {"--fit"},
       2,
       "--frame, --fit, --cover and --dither are for an image"},
      {"text.txt", "out.png", {"--dither", "ordered"}, 2, "--cover and --dither are for an image"},
      // The output is the input itself (also under another name): refused,
      // the input kept.
      {"good.png", "good.png", {}, 2, "is the input itself"},
      {"good.png", "./good.png", {}, 2, "is the input itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const test::CommandRun r = convert(dir / c.in, dir / c.out, c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with("kolvex: convert: ")) << r.err;
    EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << r.err;
    EXPECT_EQ(names(), inputs);  // no output, no temporary file left
  }
  EXPECT_EQ(test::readFile(dir / "good.png"), good);
  const test::CommandRun usage = test::runKolvex({"convert", "only.png"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("convert needs an input and an output file"), std::string::npos);
}

// A picture in every shown colour, slate included, goes to PNG and back to
// the same bytes: no colour is dithered or moved. The four-frame file the
// program saved itself comes back byte for byte too.
TEST_F(Convert, PictureToPngToPictureIsByteIdentical) {
  // 16 bands of the 16 colours over the canvas, then the program's drawing.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 397; ++y)
    for (int x = 0; x < 579; ++x)
      for (int c : kStandard[static_cast<std::size_t>((x / 7 + y / 5) % 16)])
        rgb.push_back(static_cast<std::uint8_t>(c));
  writeTruePng(dir / "bands.png", 579, 397, 3, rgb);
  const std::vector<std::string> date = {"--date", "03-04-2027"};
  ASSERT_EQ(convert(dir / "bands.png", dir / "A.QZ1", date).status, 0);
  ASSERT_EQ(convert(dir / "A.QZ1", dir / "a.png", date).status, 0);
  ASSERT_EQ(convert(dir / "a.png", dir / "B.QZ1", date).status, 0);
  EXPECT_EQ(test::readFile(dir / "A.QZ1"), test::readFile(dir / "B.QZ1"));
  RgbImage back;
  ASSERT_TRUE(readPng((dir / "a.png").string(), back));
  EXPECT_EQ(back.rgb, rgb);

  const RunOutcome drawn = test::run(kDrawing + saveAll((dir / "PIC").string()));
  ASSERT_EQ(convert(dir / "PIC.QZ1", dir / "pic.png", date).status, 0);
  ASSERT_EQ(convert(dir / "pic.png", dir / "BACK.QZ1", date).status, 0);
  EXPECT_EQ(test::readFile(dir / "PIC.QZ1"), test::readFile(dir / "BACK.QZ1"));
  // Every way of dithering leaves such a picture as it is.
  for (const char* way : {"none", "floyd-steinberg", "ordered"}) {
    ASSERT_EQ(
        convert(dir / "pic.png", dir / "WAY.QZ1", {"--dither", way, "--date=03-04-2027"}).status, 0)
        << way;
    EXPECT_EQ(test::readFile(dir / "WAY.QZ1"), test::readFile(dir / "PIC.QZ1")) << way;
  }
}

// A photo-like image is dithered by default (many colours mixed where the
// undithered conversion gives bands), and --cover fills the canvas.
TEST_F(Convert, PhotosAreDitheredAndCoverFillsTheCanvas) {
  // A smooth gradient, 600 x 300: wider than the canvas, lower.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 600; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 255 / 599),
                             static_cast<std::uint8_t>(y * 255 / 299), 96});
  writeTruePng(dir / "grad.png", 600, 300, 3, rgb);
  // Changes of colour along row 100 of the picture: a dithered row changes
  // colour often, a banded one a few times.
  const auto changes = [&](const RunOutcome& r, int width) {
    int n = 0;
    for (int x = 1; x < width; ++x) n += at(r, 56 + x, 133) != at(r, 55 + x, 133);
    return n;
  };
  ASSERT_EQ(convert(dir / "grad.png", dir / "D.QZ1", {"--fit"}).status, 0);
  ASSERT_EQ(convert(dir / "grad.png", dir / "N.QZ1", {"--fit", "--dither", "none"}).status, 0);
  const RunOutcome dithered = loaded(dir / "D.QZ1"), banded = loaded(dir / "N.QZ1");
  EXPECT_GT(changes(dithered, 579), 100);
  EXPECT_LT(changes(banded, 579), 20);
  // --fit: 579 x 290, black below; --cover: the whole canvas.
  EXPECT_EQ(test::countColour(dithered, 56, 33 + 290, 634, 429, 0), 579 * (397 - 290));
  ASSERT_EQ(convert(dir / "grad.png", dir / "C.QZ1", {"--cover", "--dither=none"}).status, 0);
  const RunOutcome covered = loaded(dir / "C.QZ1");
  EXPECT_LT(test::countColour(covered, 56, 33 + 290, 634, 429, 0), 579 * (397 - 290) / 4);
  // --cover with --frame fills that frame only.
  ASSERT_EQ(convert(dir / "grad.png", dir / "F.QZ1", {"--cover", "--frame", "2"}).status, 0);
  const std::string frame = test::readFile(dir / "F.QZ1");
  EXPECT_EQ(frame.substr(0, 9), "\"NEW\",1\r\n");
}

// --palette OUT writes the shown colours in the format OUT's extension
// names; with a legacy picture file, its colour 12.
TEST_F(Convert, PaletteFilesHoldTheShownColours) {
  ASSERT_EQ(test::runKolvex({"convert", "--palette", (dir / "k.gpl").string()}).status, 0);
  const std::string gpl = test::readFile(dir / "k.gpl");
  EXPECT_TRUE(gpl.starts_with("GIMP Palette\nName: Kolvex\n")) << gpl;
  EXPECT_NE(gpl.find("\n 81 101 142\tcolour 8\n"), std::string::npos) << gpl;
  EXPECT_NE(gpl.find("\n255  85  85\tcolour 12\n"), std::string::npos) << gpl;
  EXPECT_EQ(std::count(gpl.begin(), gpl.end(), '\n'), 4 + 16);

  ASSERT_EQ(test::runKolvex({"convert", "--palette", (dir / "k.PAL").string()}).status, 0);
  std::string pal = "JASC-PAL\r\n0100\r\n16\r\n";
  for (const auto& c : kStandard)
    pal += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
  EXPECT_EQ(test::readFile(dir / "k.PAL"), pal);

  ASSERT_EQ(test::runKolvex({"convert", "--palette", (dir / "k.png").string()}).status, 0);
  RgbImage strip;
  ASSERT_TRUE(readPng((dir / "k.png").string(), strip));
  ASSERT_EQ(strip.width, 16);
  ASSERT_EQ(strip.height, 1);
  for (std::size_t i = 0; i < 16; ++i)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(strip.rgb[i * 3 + k], kStandard[i][k]) << i;

  // A legacy picture file that sets colour 12 to 10, 20, 30; a picture
  // file of kind 2 leaves the colours as they are.
  std::string legacy;
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 9000; ++i) legacy += std::to_string(i == 0 ? 1 | 1 << 16 : 0) + "\r\n";
  legacy += "10,20,30\r\n";
  std::ofstream(dir / "OLD.PIC", std::ios::binary) << legacy;
  ASSERT_EQ(test::runKolvex(
                {"convert", "--palette", (dir / "old.pal").string(), (dir / "OLD.PIC").string()})
                .status,
            0);
  const std::string old = test::readFile(dir / "old.pal");
  const std::string twelve = std::to_string(dacTo8(10)) + " " + std::to_string(dacTo8(20)) + " " +
                             std::to_string(dacTo8(30)) + "\r\n";
  EXPECT_EQ(old, pal.substr(0, pal.find("255 85 85\r\n")) + twelve +
                     pal.substr(pal.find("255 85 85\r\n") + 11));
  const RunOutcome drawn = test::run(kDrawing + saveAll((dir / "PIC").string()));
  ASSERT_EQ(test::runKolvex(
                {"convert", "--palette", (dir / "pic.pal").string(), (dir / "PIC.QZ1").string()})
                .status,
            0);
  EXPECT_EQ(test::readFile(dir / "pic.pal"), pal);

  // Failures: no file left, a message, status 1.
  const std::vector<std::string> before = names();
  const test::CommandRun missing = test::runKolvex(
      {"convert", "--palette", (dir / "m.gpl").string(), (dir / "MISSING.QZ1").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  const test::CommandRun unwritable =
      test::runKolvex({"convert", "--palette", (dir / "no/such.gpl").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
  EXPECT_EQ(test::runKolvex({"convert", "--palette", (dir / "x.txt").string()}).status, 2);
  EXPECT_EQ(names(), before);
}

// `kolvex FILE` reads a PNG as convert does by default: dithered, fitted.
TEST_F(Convert, OpeningAPngGivesWhatConvertGives) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 450; ++y)
    for (int x = 0; x < 700; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 255 / 699),
                             static_cast<std::uint8_t>(y * 255 / 449),
                             static_cast<std::uint8_t>((x + y) % 256)});
  writeTruePng(dir / "photo.png", 700, 450, 3, rgb);
  ASSERT_EQ(convert(dir / "photo.png", dir / "P.QZ1", {"--fit"}).status, 0);
  ASSERT_EQ(convert(dir / "P.QZ1", dir / "converted.png").status, 0);
  std::ofstream(dir / "empty.txt");
  const test::CommandRun opened =
      test::runKolvex({"--script", (dir / "empty.txt").string(), "--shot",
                       (dir / "shot.png").string(), (dir / "photo.png").string()});
  ASSERT_EQ(opened.status, 0) << opened.err;
  RgbImage converted, shot;
  ASSERT_TRUE(readPng((dir / "converted.png").string(), converted));
  ASSERT_TRUE(readPng((dir / "shot.png").string(), shot));
  int differ = 0;
  for (int y = 0; y < 397; ++y)
    for (int x = 0; x < 579; ++x)
      for (std::size_t k = 0; k < 3; ++k)
        differ += converted.rgb[(static_cast<std::size_t>(y) * 579 + x) * 3 + k] !=
                  shot.rgb[(static_cast<std::size_t>(y + 33) * 640 + 56 + x) * 3 + k];
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace kolvex
