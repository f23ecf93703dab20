// An image's colours made into the 16 shown colours: the palette, the exact
// mapping of images already in it, dithering that keeps the mean colour,
// the area filter in linear light, --cover, and the fast path against its
// plain twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/image_colours.h"
#include "machine/host.h"

namespace kolvex {
namespace {

RgbImage solid(int width, int height, std::array<int, 3> colour) {
  RgbImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    for (int c : colour) image.rgb.push_back(static_cast<std::uint8_t>(c));
  return image;
}

// The mean of the shown colours of `colours` (row by row, `width` wide) over
// columns x0 to x1 - 1, every row.
std::array<double, 3> meanColour(const std::vector<std::uint8_t>& colours, int width, int x0,
                                 int x1) {
  std::array<double, 3> sum{};
  int count = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int x = static_cast<int>(i % static_cast<std::size_t>(width));
    if (x < x0 || x >= x1) continue;
    for (std::size_t k = 0; k < 3; ++k) sum[k] += shownColours()[colours[i]][k];
    ++count;
  }
  for (double& s : sum) s /= count;
  return sum;
}

TEST(ImageColours, TheShownColoursAreThoseAfterStartUp) {
  const Colours& c = shownColours();
  // Colour 8 is the menu bar's slate (registers 20, 25, 35), not a grey.
  EXPECT_EQ(c[8], (std::array<std::uint8_t, 3>{dacTo8(20), dacTo8(25), dacTo8(35)}));
  EXPECT_EQ(c[6], (std::array<std::uint8_t, 3>{170, 85, 0}));
  EXPECT_EQ(c[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(c[15], (std::array<std::uint8_t, 3>{255, 255, 255}));
  for (int i = 0; i < 16; ++i) {
    const auto& s = c[static_cast<std::size_t>(i)];
    EXPECT_EQ(nearestShownColour(s[0], s[1], s[2]), i);
    EXPECT_EQ(nearestShownLevels(s[0], s[1], s[2]), i);
  }
}

// An image made only of shown colours keeps every pixel, whatever the
// dithering: a random scatter of them, so that each is next to every other.
TEST(ImageColours, AnImageInTheShownColoursMapsExactly) {
  std::mt19937 rng(7);
  RgbImage image{37, 23, {}};
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < image.width * image.height; ++i) {
    const auto colour = static_cast<std::uint8_t>(rng() % 16);
    expected.push_back(colour);
    const auto& s = shownColours()[colour];
    image.rgb.insert(image.rgb.end(), s.begin(), s.end());
  }
  for (Dither d : {Dither::None, Dither::FloydSteinberg, Dither::Ordered}) {
    EXPECT_EQ(mapToColours(image, d), expected) << static_cast<int>(d);
    EXPECT_EQ(mapToColoursPlain(image, d), expected) << static_cast<int>(d);
  }
  // One pixel off a shown colour and the image is dithered: the rest no
  // longer maps one to one.
  image.rgb[0] = 1;
  EXPECT_NE(mapToColours(image, Dither::FloydSteinberg), expected);
}

// Error diffusion keeps the mean colour of a flat area, for colours
// between the shown ones: a colour the 16 mix only with black (dark green)
// included, where a match in another space than the error's drifts to slate.
TEST(ImageColours, DiffusionKeepsTheMeanColour) {
  const std::array<std::array<int, 3>, 6> colours = {
      {{30, 120, 50}, {128, 128, 128}, {200, 120, 40}, {20, 20, 60}, {240, 240, 200}, {90, 0, 0}}};
  for (const auto& colour : colours) {
    SCOPED_TRACE(::testing::Message() << colour[0] << "," << colour[1] << "," << colour[2]);
    const RgbImage image = solid(96, 64, colour);
    const std::vector<std::uint8_t> out = mapToColours(image, Dither::FloydSteinberg);
    const std::array<double, 3> mean = meanColour(out, 96, 0, 96);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(mean[k], colour[k], 4.0) << k;
    // Ordered dithering mixes too, less closely: its pattern is the same
    // for every colour, whatever the shown colours around it.
    const std::vector<std::uint8_t> pattern = mapToColours(image, Dither::Ordered);
    const std::array<double, 3> orderedMean = meanColour(pattern, 96, 0, 96);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(orderedMean[k], colour[k], 40.0) << k;
    EXPECT_NE(std::count(pattern.begin(), pattern.end(), pattern[0]),
              static_cast<long>(pattern.size()));
  }
}

// A grey ramp comes out as a mix whose mean follows the ramp, not as a few
// flat bands: each 16-column strip's mean lies within a few levels of the
// ramp's there, and every strip between black and white mixes colours.
TEST(ImageColours, AGreyRampIsMixedNotBanded) {
  RgbImage ramp{256, 32, {}};
  for (int y = 0; y < ramp.height; ++y)
    for (int x = 0; x < ramp.width; ++x)
      for (int k = 0; k < 3; ++k) ramp.rgb.push_back(static_cast<std::uint8_t>(x));
  const std::vector<std::uint8_t> dithered = mapToColours(ramp);
  const std::vector<std::uint8_t> banded = mapToColours(ramp, Dither::None);
  int worstDithered = 0, worstBanded = 0;
  for (int x0 = 0; x0 < 256; x0 += 16) {
    const double ramped = x0 + 7.5;
    const double mean = meanColour(dithered, 256, x0, x0 + 16)[1];
    worstDithered = std::max(worstDithered, static_cast<int>(std::abs(mean - ramped)));
    worstBanded = std::max(
        worstBanded, static_cast<int>(std::abs(meanColour(banded, 256, x0, x0 + 16)[1] - ramped)));
    if (x0 > 0 && x0 < 240) {
      std::vector<std::uint8_t> used;
      for (int y = 0; y < 32; ++y)
        for (int x = x0; x < x0 + 16; ++x)
          used.push_back(dithered[static_cast<std::size_t>(y) * 256 + x]);
      std::sort(used.begin(), used.end());
      EXPECT_GT(std::unique(used.begin(), used.end()) - used.begin(), 1) << x0;
    }
  }
  EXPECT_LE(worstDithered, 4);
  EXPECT_GE(worstBanded, 20);  // what the undithered mapping does, for scale
}

// The area filter weighs each old pixel by how much of it a new pixel
// covers, and averages light, not levels.
TEST(ImageColours, FittingAveragesLightOverTheAreaCovered) {
  struct Case {
    const char* name;
    RgbImage in;
    int width, height;
    RgbImage out;
  };
  const std::uint8_t q = 137;  // a quarter of white's light
  const std::uint8_t half = 188;
  const std::vector<Case> cases = {
      // 3 to 2 across: the middle pixel is split between the two, so the
      // first new one has two thirds of white's light (level 213).
      {"thirds", {3, 1, {255, 255, 255, 0, 0, 0, 0, 0, 0}}, 2, 1, {2, 1, {213, 213, 213, 0, 0, 0}}},
      // 4 to 1: a quarter of white's light is level 137, not 64.
      {"quarter", {4, 1, {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, 1, 1, {1, 1, {q, q, q}}},
      // Black and white to one pixel: half the light, level 188, not 128.
      {"half", {2, 1, {0, 0, 0, 255, 255, 255}}, 1, 1, {1, 1, {half, half, half}}},
      // Down a column; each channel on its own.
      {"column", {1, 2, {255, 0, 0, 0, 0, 255}}, 1, 1, {1, 1, {half, 0, half}}},
      // Fits already: as it is.
      {"fits", {2, 1, {1, 2, 3, 4, 5, 6}}, 2, 1, {2, 1, {1, 2, 3, 4, 5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbImage out = fitImage(c.in, c.width, c.height);
    EXPECT_EQ(out.width, c.out.width);
    EXPECT_EQ(out.height, c.out.height);
    EXPECT_EQ(out.rgb, c.out.rgb);
  }
  // A flat colour stays that colour at any scale: every level survives the
  // trip to light and back.
  RgbImage levels{256, 3, {}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 256; ++x)
      for (int k = 0; k < 3; ++k) levels.rgb.push_back(static_cast<std::uint8_t>(x));
  const RgbImage same = coverImage(levels, 256, 2);  // height 3 to 2, crop none
  ASSERT_EQ(same.width, 256);
  ASSERT_EQ(same.height, 2);
  EXPECT_TRUE(std::equal(same.rgb.begin(), same.rgb.end(), levels.rgb.begin()));
}

// --cover fills the frame exactly, cropping what lies over, centred; a
// smaller image is scaled up.
TEST(ImageColours, CoverFillsAndCropsCentred) {
  // 1159 x 397, each column its own shade: the middle 579 columns (290 to
  // 868) are kept as they are, the scale being 1.
  RgbImage wide{1159, 397, {}};
  for (int y = 0; y < wide.height; ++y)
    for (int x = 0; x < wide.width; ++x)
      wide.rgb.insert(wide.rgb.end(),
                      {static_cast<std::uint8_t>(x % 251), static_cast<std::uint8_t>(x / 251), 0});
  const RgbImage kept = coverImage(wide, 579, 397);
  ASSERT_EQ(kept.width, 579);
  ASSERT_EQ(kept.height, 397);
  for (int x : {0, 1, 300, 578}) {
    EXPECT_EQ(kept.rgb[static_cast<std::size_t>(x) * 3], (x + 290) % 251) << x;
    EXPECT_EQ(kept.rgb[static_cast<std::size_t>(x) * 3 + 1], (x + 290) / 251) << x;
  }
  // Tall: 10 x 40 into 10 x 10 keeps rows 15 to 24 (white), the rest is black.
  RgbImage tall{10, 40, {}};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 10; ++x)
      for (int k = 0; k < 3; ++k)
        tall.rgb.push_back(static_cast<std::uint8_t>(y >= 15 && y < 25 ? 255 : 0));
  EXPECT_EQ(coverImage(tall, 10, 10).rgb, solid(10, 10, {255, 255, 255}).rgb);
  // Small: 2 x 1 up to 4 x 4 crops the sides: the middle of each pixel.
  const RgbImage up = coverImage(RgbImage{2, 1, {255, 0, 0, 0, 0, 255}}, 4, 4);
  ASSERT_EQ(up.width, 4);
  ASSERT_EQ(up.height, 4);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(up.rgb[static_cast<std::size_t>(y) * 12], 255);
    EXPECT_EQ(up.rgb[static_cast<std::size_t>(y) * 12 + 11], 255);
  }
  // imageForCanvas with cover: the canvas's size whatever the image's.
  const CanvasImage filled =
      imageForCanvas(solid(30, 20, {170, 0, 0}), ImageOptions{Dither::None, true});
  EXPECT_EQ(filled.width, 579);
  EXPECT_EQ(filled.height, 397);
  EXPECT_TRUE(std::all_of(filled.colours.begin(), filled.colours.end(),
                          [](std::uint8_t c) { return c == 4; }));
}

// The fast path (answers cached) against its plain twin on random images:
// all sizes down to one pixel, a row, a column; colours anywhere, near the
// shown ones, or only a few; one image with more colours than the cache
// has entries, so that answers are thrown out and asked again.
TEST(ImageColours, CachedMappingMatchesThePlainTwin) {
  std::mt19937 rng(2027);
  const auto randomImage = [&](int width, int height, int style) {
    RgbImage image{width, height, {}};
    std::vector<std::array<std::uint8_t, 3>> few(3);
    for (auto& c : few)
      for (auto& v : c) v = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < width * height; ++i) {
      std::array<std::uint8_t, 3> c{};
      if (style == 0) {
        for (auto& v : c) v = static_cast<std::uint8_t>(rng());
      } else if (style == 1) {
        const auto& s = shownColours()[rng() % 16];
        for (std::size_t k = 0; k < 3; ++k)
          c[k] =
              static_cast<std::uint8_t>(std::clamp(s[k] + static_cast<int>(rng() % 9) - 4, 0, 255));
      } else {
        c = few[rng() % few.size()];
      }
      image.rgb.insert(image.rgb.end(), c.begin(), c.end());
    }
    return image;
  };
  for (int round = 0; round < 60; ++round) {
    const int width = round < 3 ? 1 : static_cast<int>(1 + rng() % 48);
    const int height = round % 3 == 1 ? 1 : static_cast<int>(1 + rng() % 32);
    const RgbImage image = randomImage(width, height, round % 3);
    for (Dither d : {Dither::None, Dither::FloydSteinberg, Dither::Ordered}) {
      ASSERT_EQ(mapToColours(image, d), mapToColoursPlain(image, d))
          << width << " x " << height << " style " << round % 3 << " dither "
          << static_cast<int>(d);
    }
  }
  const RgbImage crowded = randomImage(320, 256, 0);
  for (Dither d : {Dither::None, Dither::FloydSteinberg})
    EXPECT_EQ(mapToColours(crowded, d), mapToColoursPlain(crowded, d)) << static_cast<int>(d);
}

TEST(ImageColours, DitherWords) {
  Dither d = Dither::None;
  EXPECT_TRUE(parseDither("floyd-steinberg", d));
  EXPECT_TRUE(d == Dither::FloydSteinberg);
  EXPECT_TRUE(parseDither("ordered", d));
  EXPECT_TRUE(d == Dither::Ordered);
  EXPECT_TRUE(parseDither("none", d));
  EXPECT_TRUE(d == Dither::None);
  for (const char* bad : {"", "None", "floyd", "floyd-steinberg ", "ordered\n"})
    EXPECT_FALSE(parseDither(bad, d)) << bad;
}

}  // namespace
}  // namespace kolvex
