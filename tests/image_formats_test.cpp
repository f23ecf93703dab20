// The image formats read (PNG, JPEG, GIF, WebP): pixels as the source had
// them, every EXIF orientation the right way up, first frames, refusals of
// damaged and oversized files, and the messages of `kolvex FILE` and
// convert for a file that is no image. The fixtures are made at test time
// with ImageMagick's convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_run.h"
#include "app/image_formats.h"
#include "app/png_image.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;

// Runs ImageMagick's convert with `args` (paths quoted by the caller).
bool magick(const std::string& args) {
  return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0;
}

std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Level {
  std::uint8_t r, g, b;
};

Level pixelAt(const RgbImage& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

int distance(Level a, Level b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The largest and the mean difference of any sample of two images of one size.
struct Difference {
  int most = 0;
  double mean = 0;
};
Difference difference(const RgbImage& a, const RgbImage& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
    d.most = 256;
    return d;
  }
  long sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    const int e = std::abs(a.rgb[i] - b.rgb[i]);
    d.most = std::max(d.most, e);
    sum += e;
  }
  d.mean = a.rgb.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(a.rgb.size());
  return d;
}

RgbImage imageOf(int width, int height, const std::function<Level(int, int)>& level) {
  RgbImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Level l = level(x, y);
      image.rgb.insert(image.rgb.end(), {l.r, l.g, l.b});
    }
  return image;
}

// Four flat quadrants, wider than tall, so that a turn or a mirror of any
// kind shows: red top left, blue top right, lime bottom left, white bottom
// right.
constexpr int kQuadW = 32, kQuadH = 16;
constexpr Level kRed{255, 0, 0}, kBlue{0, 0, 255}, kLime{0, 255, 0}, kWhite{255, 255, 255};
RgbImage quadrants() {
  return imageOf(kQuadW, kQuadH, [](int x, int y) {
    return y < kQuadH / 2 ? (x < kQuadW / 2 ? kRed : kBlue) : (x < kQuadW / 2 ? kLime : kWhite);
  });
}

// The colour at the middle of each quadrant, within `tolerance`.
void expectQuadrants(const RgbImage& image, int tolerance) {
  ASSERT_EQ(image.width, kQuadW);
  ASSERT_EQ(image.height, kQuadH);
  const int left = kQuadW / 4, right = 3 * kQuadW / 4, top = kQuadH / 4, bottom = 3 * kQuadH / 4;
  EXPECT_LE(distance(pixelAt(image, left, top), kRed), tolerance);
  EXPECT_LE(distance(pixelAt(image, right, top), kBlue), tolerance);
  EXPECT_LE(distance(pixelAt(image, left, bottom), kLime), tolerance);
  EXPECT_LE(distance(pixelAt(image, right, bottom), kWhite), tolerance);
}

// The APP1 segment of an EXIF block with one entry, the orientation, in
// either byte order.
std::string exifSegment(int orientation, bool lowByteFirst) {
  const auto u16 = [&](unsigned v) {
    return lowByteFirst ? std::string{char(v & 0xFF), char(v >> 8)}
                        : std::string{char(v >> 8), char(v & 0xFF)};
  };
  const auto u32 = [&](std::uint32_t v) {
    return lowByteFirst ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF);
  };
  std::string tiff = (lowByteFirst ? "II" : "MM") + u16(42) + u32(8);
  tiff += u16(1) + u16(0x0112) + u16(3) + u32(1) + u16(static_cast<unsigned>(orientation)) + u16(0);
  tiff += u32(0);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = body.size() + 2;
  return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// runKolvex, with what the run itself writes to std::cerr (as a run's
// messages go there) added to the command's standard error.
test::CommandRun runCatchingCerr(const std::vector<std::string>& args) {
  std::ostringstream cerr;
  std::streambuf* const saved = std::cerr.rdbuf(cerr.rdbuf());
  test::CommandRun r = test::runKolvex(args);
  std::cerr.rdbuf(saved);
  r.err = cerr.str() + r.err;
  return r;
}

std::string withSegment(const std::string& jpeg, const std::string& segment) {
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

class ImageFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v convert >/dev/null"), 0)
        << "ImageMagick's convert makes these fixtures (make test-deps installs it)";
    ASSERT_TRUE(writeRgbPng((dir / "quadrants.png").string(), quadrants()));
  }
  RgbImage read(const fs::path& path) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(readImage(path.string(), image, error)) << path << ": " << error;
    return image;
  }
  std::string refusal(const fs::path& path) {
    RgbImage image;
    std::string error;
    EXPECT_FALSE(readImage(path.string(), image, error)) << path;
    return error;
  }
  fs::path dir = test::scratchDir();
};

TEST_F(ImageFormats, JpegOfEveryKindReadsCloseToTheSource) {
  // A smooth picture, which JPEG keeps well.
  const RgbImage source = imageOf(64, 48, [](int x, int y) {
    return Level{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                 static_cast<std::uint8_t>(128 + (x - y))};
  });
  ASSERT_TRUE(writeRgbPng((dir / "smooth.png").string(), source));
  struct Case {
    const char* name;
    const char* options;
    double meanFromSource;  // the mean difference from the source, at most
  };
  const Case cases[] = {
      {"baseline", "-quality 95", 2},
      {"progressive", "-quality 95 -interlace JPEG", 2},
      {"subsampled", "-quality 95 -sampling-factor 4:2:0", 3},
      // Grey is ImageMagick's own mix of the levels: only its decode says
      // what the pixels should be.
      {"grey", "-quality 95 -colorspace Gray", 256},
      {"cmyk", "-quality 95 -colorspace CMYK", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path jpeg = dir / (std::string(c.name) + ".jpg");
    const fs::path decoded = dir / (std::string(c.name) + "-magick.png");
    ASSERT_TRUE(magick(quoted(dir / "smooth.png") + " " + c.options + " " + quoted(jpeg)));
    ASSERT_TRUE(magick(quoted(jpeg) + " -colorspace sRGB -type TrueColor " + quoted(decoded)));
    const RgbImage image = read(jpeg);
    RgbImage reference;
    ASSERT_TRUE(readPng(decoded.string(), reference));
    // The same library decodes it in ImageMagick: a rounding apart at most.
    EXPECT_LE(difference(image, reference).most, 2);
    EXPECT_LE(difference(image, source).mean, c.meanFromSource);
  }
}

TEST_F(ImageFormats, EveryExifOrientationLandsTheRightWayUp) {
  // What turns the upright picture into what a camera in each orientation
  // stores: reading must undo it.
  const char* const stored[] = {"",           "-flop",       "-rotate 180", "-flip",
                                "-transpose", "-rotate -90", "-transverse", "-rotate 90"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const fs::path plain = dir / ("stored-" + std::to_string(orientation) + ".jpg");
    ASSERT_TRUE(magick(quoted(dir / "quadrants.png") + " " + stored[orientation - 1] +
                       " -quality 95 " + quoted(plain)));
    for (const bool lowByteFirst : {false, true}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) +
                   (lowByteFirst ? ", low byte first" : ", high byte first"));
      const fs::path tagged = dir / "tagged.jpg";
      writeBytes(tagged,
                 withSegment(test::readFile(plain), exifSegment(orientation, lowByteFirst)));
      expectQuadrants(read(tagged), 40);
      // ImageMagick reads the block as we do.
      const fs::path turned = dir / "turned.png";
      ASSERT_TRUE(magick(quoted(tagged) + " -auto-orient " + quoted(turned)));
      RgbImage byMagick;
      ASSERT_TRUE(readPng(turned.string(), byMagick));
      expectQuadrants(byMagick, 40);
    }
  }
}

TEST(ExifOrientation, ReadsOnlyWhatTheBlockHolds) {
  const std::string good = exifSegment(6, false).substr(4);  // the block, from "Exif"
  const auto read = [](const std::string& block) {
    return exifOrientation({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
  };
  EXPECT_EQ(read(good), 6);
  EXPECT_EQ(read(exifSegment(3, true).substr(4)), 3);
  // Cut anywhere before the end of its one entry, the block records nothing.
  const std::size_t entryEnd = 6 + 8 + 2 + 12;
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(read(good.substr(0, n)), n < entryEnd ? 1 : 6) << n << " bytes";
  struct Case {
    const char* what;
    std::size_t at;  // the byte changed, counted from "Exif"
    std::string bytes;
  };
  const Case cases[] = {
      {"another byte order", 6, "MI"},
      {"not 42", 9, "\x2B"},
      {"the directory past the end", 10, "\xFF\xFF\xFF\xF0"},
      {"its entry past the end", 14, std::string("\x00\x02\x01\x13", 4)},
      {"another tag", 16, "\x01\x13"},
      {"a LONG", 18, std::string("\x00\x04", 2)},
      {"no value", 20, std::string("\x00\x00\x00\x00", 4)},
      {"orientation 0", 24, std::string("\x00\x00", 2)},
      {"orientation 9", 24, std::string("\x00\x09", 2)},
      {"not EXIF", 0, "Exit"},
  };
  for (const Case& c : cases) {
    std::string block = good;
    block.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_EQ(read(block), 1) << c.what;
  }
}

TEST_F(ImageFormats, GifAndWebpRead) {
  const RgbImage source = quadrants();
  // The source with its red quarter transparent: black over black.
  const RgbImage redGone = imageOf(kQuadW, kQuadH, [&](int x, int y) {
    const Level l = pixelAt(source, x, y);
    return distance(l, kRed) == 0 ? Level{0, 0, 0} : l;
  });
  // The source in the middle of a larger logical screen, black around it.
  const RgbImage framed = imageOf(kQuadW + 16, kQuadH + 8, [&](int x, int y) {
    return x >= 8 && x < 8 + kQuadW && y >= 4 && y < 4 + kQuadH ? pixelAt(source, x - 8, y - 4)
                                                                : Level{0, 0, 0};
  });
  struct Case {
    const char* file;
    std::string options;  // applied to the source (in) ... out
    const RgbImage* expected;
    double mean;  // the mean difference allowed; 0 for every sample exact
  };
  const std::string negated = " \\( " + quoted(dir / "quadrants.png") + " -negate \\) ";
  const Case cases[] = {
      {"still.gif", "", &source, 0},
      {"interlaced.gif", "-interlace GIF", &source, 0},
      {"first-of-two.gif", "-delay 10" + negated + "-loop 0", &source, 0},
      {"transparent.gif", "-transparent red", &redGone, 0},
      {"framed.gif", "-repage 48x24+8+4", &framed, 0},
      {"lossless.webp", "-define webp:lossless=true", &source, 0},
      {"transparent.webp", "-transparent red -define webp:lossless=true", &redGone, 0},
      {"first-of-two.webp", "-delay 10" + negated + "-loop 0 -define webp:lossless=true", &source,
       0},
      {"lossy.webp", "-quality 90", &source, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path out = dir / c.file;
    ASSERT_TRUE(magick(quoted(dir / "quadrants.png") + " " + c.options + " " + quoted(out)));
    const Difference d = difference(read(out), *c.expected);
    if (c.mean == 0)
      EXPECT_EQ(d.most, 0);
    else
      EXPECT_LE(d.mean, c.mean);
  }
}

TEST_F(ImageFormats, ACutShortFileIsDamagedInItsFormat) {
  struct Case {
    const char* file;
    const char* options;
    const char* format;
  };
  const Case cases[] = {
      {"cut.png", "", "PNG"},
      {"cut.jpg", "-quality 95", "JPEG"},
      {"cut-progressive.jpg", "-quality 95 -interlace JPEG", "JPEG"},
      {"cut.gif", "", "GIF"},
      {"cut-lossy.webp", "-quality 90", "WebP"},
      {"cut-lossless.webp", "-define webp:lossless=true", "WebP"},
  };
  // Large enough that half of each file still holds its header.
  ASSERT_TRUE(magick("-size 256x128 plasma:red-blue -seed 1 " + quoted(dir / "plasma.png")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path whole = dir / "whole";
    ASSERT_TRUE(magick(quoted(dir / "plasma.png") + " " + c.options + " " +
                       fs::path(c.file).extension().string().substr(1) + ":" + quoted(whole)));
    read(whole);
    const std::string bytes = test::readFile(whole);
    const fs::path cut = dir / c.file;
    writeBytes(cut, bytes.substr(0, bytes.size() / 2));
    EXPECT_TRUE(refusal(cut).starts_with(std::string("damaged or unreadable ") + c.format + ": "))
        << refusal(cut);
  }
}

TEST_F(ImageFormats, AnImageLargerThanTheLimitIsRefusedFromItsHeader) {
  // One pixel high, so that the limit's side decodes quickly; each file is
  // then cut short after its header, which is all the refusal may read.
  struct Case {
    const char* extension;
    const char* format;
  };
  const Case cases[] = {{"png", "PNG"}, {"jpg", "JPEG"}, {"gif", "GIF"}, {"webp", "WebP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    for (const int width : {kMaxImageSide, kMaxImageSide + 1}) {
      const fs::path file = dir / ("wide-" + std::to_string(width) + "." + c.extension);
      ASSERT_TRUE(magick("-size " + std::to_string(width) + "x1 xc:gray " + quoted(file)));
      if (width == kMaxImageSide) {
        EXPECT_EQ(read(file).width, kMaxImageSide);
        continue;
      }
      const std::string bytes = test::readFile(file);
      std::size_t header = 0;  // the bytes up to the first pixel data
      if (c.format == std::string("PNG")) header = 8 + 25;
      if (c.format == std::string("JPEG")) {  // through the scan's header
        header = bytes.find("\xFF\xDA");
        header += 2 + (static_cast<std::uint8_t>(bytes[header + 2]) << 8 |
                       static_cast<std::uint8_t>(bytes[header + 3]));
      }
      if (c.format == std::string("GIF"))  // the screen and its colour table
        header = 13 + ((bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0);
      if (c.format == std::string("WebP")) header = 30;
      ASSERT_LT(header, bytes.size());
      writeBytes(file, bytes.substr(0, header));
      EXPECT_EQ(refusal(file),
                std::string(c.format) + " of 8193 x 1 pixels: larger than 8192 x 8192");
    }
  }
  // convert says so in its own words.
  const test::CommandRun r =
      test::runKolvex({"convert", (dir / "wide-8193.gif").string(), (dir / "out.QZ1").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kolvex: convert: cannot read " + (dir / "wide-8193.gif").string() +
                       ": GIF of 8193 x 1 pixels: larger than 8192 x 8192\n");
}

TEST_F(ImageFormats, AFileThatIsNoImageAndNoPictureFileSaysSo) {
  writeBytes(dir / "photo.xyz", "hello, world\r\n");
  ASSERT_TRUE(magick(quoted(dir / "quadrants.png") + " " + quoted(dir / "whole.jpg")));
  const std::string jpeg = test::readFile(dir / "whole.jpg");
  writeBytes(dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  writeBytes(dir / "script.txt", "key Esc\n");
  const std::string script = (dir / "script.txt").string();
  const std::string list = "(PNG, JPEG, GIF, WebP)";
  EXPECT_EQ(imageFormatNames(), "PNG, JPEG, GIF, WebP");

  const std::string text = (dir / "photo.xyz").string();
  const test::CommandRun converted = test::runKolvex({"convert", text, (dir / "o.png").string()});
  EXPECT_EQ(converted.status, 1);
  EXPECT_EQ(converted.err, "kolvex: convert: " + text +
                               ": not a picture file, and not an image kolvex reads " + list +
                               "\n");
  EXPECT_FALSE(fs::exists(dir / "o.png"));
  // `kolvex FILE` says it on standard error; the failed Load shows on the
  // screen as ever.
  const test::CommandRun opened = runCatchingCerr({"--script", script, text});
  EXPECT_EQ(opened.status, 0);
  EXPECT_EQ(opened.err, "kolvex: " + text + ": not a picture file, and not an image kolvex reads " +
                            list + "\n");
  // A damaged image names its format, both ways.
  const std::string cut = (dir / "cut.jpg").string();
  EXPECT_TRUE(runCatchingCerr({"--script", script, cut})
                  .err.starts_with("kolvex: " + cut + ": damaged or unreadable JPEG: "));
  EXPECT_TRUE(test::runKolvex({"convert", cut, (dir / "o.QZ1").string()})
                  .err.starts_with("kolvex: convert: cannot read " + cut +
                                   ": damaged or unreadable JPEG: "));
  // A missing file, and a picture file cut short, are no such file: Load
  // reports them as it does.
  writeBytes(dir / "cut.QZ1", std::string("\"NEW\",2\r\n0,0,0,\r\n"));
  EXPECT_EQ(runCatchingCerr({"--script", script, (dir / "missing.QZ1").string()}).err, "");
  EXPECT_EQ(runCatchingCerr({"--script", script, (dir / "cut.QZ1").string()}).err, "");
  EXPECT_NE(test::runKolvex({"convert", (dir / "cut.QZ1").string(), (dir / "o.png").string()})
                .err.find("cut.QZ1 as a picture file: "),
            std::string::npos);
}

TEST_F(ImageFormats, EveryLosslessFormatGivesThePngsPicture) {
  // The 16 colours as a picture file shows them, in stripes: the same picture
  // file from the PNG and from a GIF or a lossless WebP of it.
  const Colours& colours = shownColours();
  const RgbImage stripes = imageOf(64, 20, [&](int x, int) {
    const auto& c = colours[static_cast<std::size_t>(x / 4)];
    return Level{c[0], c[1], c[2]};
  });
  ASSERT_TRUE(writeRgbPng((dir / "stripes.png").string(), stripes));
  const auto convert = [&](const fs::path& in, const fs::path& out) {
    return test::runKolvex({"convert", in.string(), out.string(), "--date", "01-02-2027"}).status;
  };
  ASSERT_EQ(convert(dir / "stripes.png", dir / "stripes.QZ1"), 0);
  ASSERT_EQ(convert(dir / "stripes.QZ1", dir / "shown.png"), 0);
  ASSERT_EQ(convert(dir / "shown.png", dir / "shown.QZ1"), 0);
  const std::string picture = test::readFile(dir / "shown.QZ1");
  for (const char* file : {"shown.gif", "shown.webp"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(
        magick(quoted(dir / "shown.png") + " -define webp:lossless=true " + quoted(dir / file)));
    ASSERT_EQ(convert(dir / file, dir / "again.QZ1"), 0);
    EXPECT_EQ(test::readFile(dir / "again.QZ1"), picture);
  }
}

TEST_F(ImageFormats, KolvexFileAndAnOpenLineShowWhatConvertMakes) {
  // The quadrants stored a quarter turned, with the EXIF orientation that
  // turns them back; a GIF and a WebP of them.
  ASSERT_TRUE(magick(quoted(dir / "quadrants.png") + " -rotate -90 -quality 95 " +
                     quoted(dir / "plain.jpg")));
  writeBytes(dir / "turned.jpg",
             withSegment(test::readFile(dir / "plain.jpg"), exifSegment(6, false)));
  ASSERT_TRUE(magick(quoted(dir / "quadrants.png") + " " + quoted(dir / "image.gif")));
  ASSERT_TRUE(magick(quoted(dir / "quadrants.png") + " -quality 90 " + quoted(dir / "image.webp")));
  for (const char* file : {"turned.jpg", "image.gif", "image.webp"}) {
    SCOPED_TRACE(file);
    const std::string path = (dir / file).string();
    ASSERT_EQ(test::runKolvex({"convert", path, (dir / "made.QZ1").string()}).status, 0);
    const RunOutcome loaded = test::run("", dir / "made.QZ1");
    const RunOutcome opened = test::run("", dir / file);
    const RunOutcome openLine = test::run("open " + path + "\npoll 1\n");
    EXPECT_TRUE(test::sameScreen(opened, loaded));
    EXPECT_TRUE(test::sameScreen(openLine, loaded));
    // The red quarter (colour 4) is at the top left, whatever way the file
    // stored it (its edges two pixels in, where lossy formats blur).
    EXPECT_EQ(test::countColour(loaded, 58, 35, 56 + kQuadW / 2 - 3, 33 + kQuadH / 2 - 3, 4),
              (kQuadW / 2 - 4) * (kQuadH / 2 - 4));
  }
}

}  // namespace
}  // namespace kolvex
