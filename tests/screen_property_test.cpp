// The screen's fast routines against their plain twins (machine/plain_screen.h)
// on random screens, at every edge and corner and for every short length:
// the same pixels, and a damage that holds every pixel that changed.
//
// Each run takes a new random seed, shown with any failure; to replay it,
// run with KOLVEX_PROPERTY_SEED set to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "machine/plain_screen.h"
#include "machine/screen.h"
#include "support/random_images.h"

namespace kolvex {
namespace {

constexpr int kW = kScreenWidth, kH = kScreenHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kW) * kH;
using Image = std::vector<std::uint8_t>;

std::uint32_t propertySeed() {
  static const std::uint32_t seed = [] {
    if (const char* given = std::getenv("KOLVEX_PROPERTY_SEED"))
      return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0));
    return static_cast<std::uint32_t>(std::random_device{}());
  }();
  return seed;
}

std::string seedNote() {
  return "replay with KOLVEX_PROPERTY_SEED=" + std::to_string(propertySeed());
}

int uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A fast screen and the plain twin's pixels, loaded with the same image;
// after each call on both, same() compares them.
class Twins {
 public:
  Twins()
      : screen_(std::make_unique<Screen>()),
        snap_(std::make_unique<Screen::Snapshot>(screen_->snapshot())),
        plain_(kPixels),
        before_(kPixels) {}

  void load(const Image& image, int mode = 12) {
    std::copy(image.begin(), image.end(), snap_->pixels.begin());
    snap_->mode = mode;
    snap_->row = 1;
    snap_->column = 1;
    screen_->restore(*snap_);
    screen_->takeDamage();
    plain_ = image;
    before_ = image;
  }

  Screen& fast() { return *screen_; }
  std::uint8_t* plain() { return plain_.data(); }

  // The fast screen holds the plain pixels, and its damage since the last
  // look every pixel that changed since then.
  ::testing::AssertionResult same() {
    const ScreenDamage damage = screen_->takeDamage();
    const std::uint8_t* now = screen_->pixels();
    if (std::memcmp(now, plain_.data(), kPixels) != 0) {
      std::size_t i = 0;
      while (now[i] == plain_[i]) ++i;
      return ::testing::AssertionFailure() << "pixel " << i % kW << "," << i / kW << " is "
                                           << int{now[i]} << ", plain " << int{plain_[i]};
    }
    for (int y = 0; y < kH; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * kW;
      if (std::memcmp(now + row, before_.data() + row, kW) == 0) continue;
      for (int x = 0; x < kW; ++x) {
        if (x % 8 == 0 && std::memcmp(now + row + x, before_.data() + row + x, 8) == 0) {
          x += 7;  // eight alike
          continue;
        }
        if (now[row + x] == before_[row + x]) continue;
        bool covered = false;
        for (const PixelRect& r : damage.rects())
          covered = covered || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
        if (!covered)
          return ::testing::AssertionFailure()
                 << "pixel " << x << "," << y << " changed outside the damage";
      }
      std::memcpy(before_.data() + row, now + row, kW);
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Screen::Snapshot> snap_;
  Image plain_, before_;
};

// Random images of every kind, one for each wall colour.
struct Gallery {
  std::array<Image, 16> byWall;
  std::array<test::ImageKind, 16> kinds;
};

const Gallery& gallery() {
  static const Gallery g = [] {
    Gallery made;
    std::mt19937 rng(propertySeed());
    const int kinds = static_cast<int>(test::ImageKind::Count);
    for (int wall = 0; wall < 16; ++wall) {
      made.kinds[wall] = static_cast<test::ImageKind>(wall % kinds);
      made.byWall[wall].resize(kPixels);
      test::drawRandomImage(made.byWall[wall].data(), made.kinds[wall], wall, rng);
    }
    return made;
  }();
  return g;
}

std::string describe(const char* what, std::initializer_list<double> numbers) {
  std::ostringstream out;
  out << what << "(";
  const char* sep = "";
  for (double n : numbers) {
    out << sep << n;
    sep = ", ";
  }
  out << ")";
  return out.str();
}

// --- Flood fill -------------------------------------------------------------

TEST(ScreenProperty, FillFromEveryEdgeAndCornerMatchesThePlainFill) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 1);
  Twins twins;
  std::vector<std::pair<int, int>> seeds;
  // The ends of the top and bottom rows at every alignment of an
  // eight-pixel word, the ends of the side columns, more at random along
  // each edge, and just off the screen.
  for (int x = 0; x < 9; ++x)
    for (int y : {0, kH - 1}) seeds.push_back({x, y}), seeds.push_back({kW - 1 - x, y});
  for (int y = 1; y < 3; ++y)
    for (int x : {0, kW - 1}) seeds.push_back({x, y}), seeds.push_back({x, kH - 1 - y});
  for (int i = 0; i < 8; ++i) {
    const int x = uniform(rng, 0, kW - 1), y = uniform(rng, 0, kH - 1);
    seeds.insert(seeds.end(), {{x, 0}, {x, kH - 1}, {0, y}, {kW - 1, y}});
  }
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {kW, 5}, {5, kH}, {-1, -1}, {kW, kH}})
    seeds.push_back({x, y});
  for (auto [x, y] : seeds) {
    const int wall = uniform(rng, 0, 15);
    const int border = uniform(rng, 0, 7) ? wall : uniform(rng, 0, 15);
    const int fill = uniform(rng, 0, 15);
    SCOPED_TRACE(describe("floodFill", {double(x), double(y), double(fill), double(border)}) +
                 " on " + std::string(test::kindName(gallery().kinds[wall])));
    twins.load(gallery().byWall[wall]);
    twins.fast().floodFill(x, y, fill, border);
    plain::floodFill(twins.plain(), x, y, fill, border);
    ASSERT_TRUE(twins.same());
  }
}

// Mazes of small rooms in each border colour, filled one after another in
// every colour from the corners and from anywhere.
TEST(ScreenProperty, FillInEveryColourAndBorderMatchesThePlainFill) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 2);
  Twins twins;
  Image maze(kPixels);
  const std::pair<int, int> corners[] = {{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}};
  for (int border = 0; border < 16; ++border) {
    test::drawRandomImage(maze.data(), test::ImageKind::Maze, border, rng);
    twins.load(maze);
    for (int fill = 0; fill < 16; ++fill) {
      auto [x, y] = corners[(border + fill) % 4];
      if (fill % 2) x = uniform(rng, 0, kW - 1), y = uniform(rng, 0, kH - 1);
      SCOPED_TRACE(describe("floodFill", {double(x), double(y), double(fill), double(border)}));
      twins.fast().floodFill(x, y, fill, border);
      plain::floodFill(twins.plain(), x, y, fill, border);
      ASSERT_TRUE(twins.same());
    }
  }
}

// Spans and corridors that end on every column near both sides of the
// screen, of every short width: the fill's word-wide writes and its
// corridor path at the screen's edges.
TEST(ScreenProperty, FillOfNarrowSpansAndCorridorsAtTheSidesMatchesThePlainFill) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 3);
  Twins twins;
  Image image(kPixels);
  for (int width = 1; width <= 17; ++width)
    for (int shift = 0; shift < 9; ++shift) {
      // Columns left .. left + width - 1 open between walls (a wall off the
      // screen is no wall) on each side, rows cut by gaps and bars here and
      // there.
      const int lefts[] = {shift, kW - width - shift + 1};
      const int wall = uniform(rng, 0, 15), open = (wall + uniform(rng, 1, 15)) % 16;
      std::fill(image.begin(), image.end(), static_cast<std::uint8_t>(wall));
      for (int left : lefts)
        for (int y = 0; y < kH; ++y) {
          const bool bar = uniform(rng, 0, 40) == 0;
          for (int x = std::max(left, 0); x < std::min(left + width, kW); ++x)
            image[static_cast<std::size_t>(y) * kW + x] =
                bar && x != left ? wall : static_cast<std::uint8_t>(open);
          if (uniform(rng, 0, 30) == 0 && left - 1 >= 0)
            image[static_cast<std::size_t>(y) * kW + left - 1] = static_cast<std::uint8_t>(open);
        }
      twins.load(image);
      for (int left : lefts)
        for (int y : {0, kH - 1, uniform(rng, 1, kH - 2)}) {
          const int x = std::clamp(left + uniform(rng, 0, width - 1), 0, kW - 1);
          const int fill = uniform(rng, 0, 15);
          SCOPED_TRACE(describe("corridor", {double(left), double(width)}) +
                       describe(" floodFill", {double(x), double(y), double(fill), double(wall)}));
          twins.fast().floodFill(x, y, fill, wall);
          plain::floodFill(twins.plain(), x, y, fill, wall);
          ASSERT_TRUE(twins.same());
        }
    }
}

// --- Lines, boxes, circles ----------------------------------------------------

// A point on, next to or just off one of the four edges, or at a corner.
std::pair<int, int> edgePoint(std::mt19937& rng) {
  const int off = uniform(rng, -2, 2);
  switch (uniform(rng, 0, 4)) {
    case 0:
      return {off, uniform(rng, -2, kH + 1)};
    case 1:
      return {kW - 1 + off, uniform(rng, -2, kH + 1)};
    case 2:
      return {uniform(rng, -2, kW + 1), off};
    case 3:
      return {uniform(rng, -2, kW + 1), kH - 1 + off};
    default:
      return {uniform(rng, 0, 1) * (kW - 1) + off,
              uniform(rng, 0, 1) * (kH - 1) + uniform(rng, -2, 2)};
  }
}

// The second point: `length` along the longer axis from the first, any
// amount up to it along the other, in any direction.
std::pair<int, int> pointAway(std::mt19937& rng, std::pair<int, int> from, int length) {
  const int major = length * (uniform(rng, 0, 1) ? 1 : -1);
  const int minor = uniform(rng, 0, length) * (uniform(rng, 0, 1) ? 1 : -1);
  return uniform(rng, 0, 1) ? std::pair{from.first + major, from.second + minor}
                            : std::pair{from.first + minor, from.second + major};
}

TEST(ScreenProperty, ShapesOfEveryShortLengthAtTheEdgesMatchThePlainOnes) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 4);
  Twins twins;
  twins.load(gallery().byWall[uniform(rng, 0, 15)]);
  for (int length = 0; length <= 17; ++length)
    for (int i = 0; i < 60; ++i) {
      auto [x1, y1] = edgePoint(rng);
      auto [x2, y2] = pointAway(rng, {x1, y1}, length);
      if (i % 2) std::swap(x1, x2), std::swap(y1, y2);
      const int colour = uniform(rng, 0, 15);
      {
        SCOPED_TRACE(describe("line", {double(x1), double(y1), double(x2), double(y2)}));
        twins.fast().line(x1, y1, x2, y2, colour);
        plain::line(twins.plain(), x1, y1, x2, y2, colour);
        ASSERT_TRUE(twins.same());
      }
      if (i % 3 == 0) {
        SCOPED_TRACE(describe("box", {double(x1), double(y1), double(x2), double(y2)}));
        twins.fast().box(x1, y1, x2, y2, colour);
        plain::box(twins.plain(), x1, y1, x2, y2, colour);
        ASSERT_TRUE(twins.same());
      } else if (i % 3 == 1) {
        SCOPED_TRACE(describe("fillBox", {double(x1), double(y1), double(x2), double(y2)}));
        twins.fast().fillBox(x1, y1, x2, y2, colour);
        plain::fillBox(twins.plain(), x1, y1, x2, y2, colour);
        ASSERT_TRUE(twins.same());
      } else {
        // A ring whose nearest point is about `length` off an edge or corner.
        auto [cx, cy] = edgePoint(rng);
        const int r = uniform(rng, 0, 1) ? length : uniform(rng, 0, 600);
        if (cx < 0) cx -= r;
        if (cx >= kW) cx += r;
        if (cy < 0) cy -= r;
        if (cy >= kH) cy += r;
        SCOPED_TRACE(describe("circle", {double(cx), double(cy), double(r)}));
        twins.fast().circle(cx, cy, r, colour);
        plain::circle(twins.plain(), cx, cy, r, colour);
        ASSERT_TRUE(twins.same());
      }
    }
}

TEST(ScreenProperty, LongLinesAndRingsFromAnywhereMatchThePlainOnes) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 5);
  Twins twins;
  twins.load(gallery().byWall[uniform(rng, 0, 15)]);
  // Far off the screen, through it, and halves that round either way.
  auto coordinate = [&](int size) {
    const double v =
        uniform(rng, 0, 3) ? uniform(rng, -size, 2 * size) : uniform(rng, -3000000, 3000000);
    return v + (uniform(rng, 0, 3) == 0 ? 0.5 : 0);
  };
  for (int i = 0; i < 300; ++i) {
    const double x1 = coordinate(kW), y1 = coordinate(kH), x2 = coordinate(kW), y2 = coordinate(kH);
    const int colour = uniform(rng, 0, 15);
    SCOPED_TRACE(describe("line", {x1, y1, x2, y2}));
    twins.fast().line(x1, y1, x2, y2, colour);
    plain::line(twins.plain(), x1, y1, x2, y2, colour);
    ASSERT_TRUE(twins.same());
  }
  // Rings about the screen whose radius is near the distance to its
  // nearest or farthest corner: they just touch it or just miss it.
  for (int i = 0; i < 60; ++i) {
    const int cx = uniform(rng, -200, kW + 200), cy = uniform(rng, -200, kH + 200);
    const int fx = std::max(cx, kW - 1 - cx), fy = std::max(cy, kH - 1 - cy);
    const int nx = cx - std::clamp(cx, 0, kW - 1), ny = cy - std::clamp(cy, 0, kH - 1);
    const double far = std::sqrt(double(fx) * fx + double(fy) * fy);
    const double near = std::sqrt(double(nx) * nx + double(ny) * ny);
    const int r = static_cast<int>(i % 2 ? far : near) + uniform(rng, -2, 2);
    if (r < 0) continue;
    SCOPED_TRACE(describe("circle", {double(cx), double(cy), double(r)}));
    twins.fast().circle(cx, cy, r, 15);
    plain::circle(twins.plain(), cx, cy, r, 15);
    ASSERT_TRUE(twins.same());
  }
}

// --- Image blocks -------------------------------------------------------------

TEST(ScreenProperty, BlocksAtEveryEdgeCopyOutAndPutAsThePlainOnes) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 6);
  Twins twins;
  twins.load(gallery().byWall[uniform(rng, 0, 15)]);
  std::vector<std::int16_t> fast(2 + 4 * 3 * 20 + 8), plainBlock(fast.size());
  for (int width = 1; width <= 17; ++width)
    for (int height = 1; height <= 3; ++height)
      for (int at = 0; at < 8; ++at) {
        // The rectangle against each side and corner, and just in from it.
        const int left = at % 2 ? uniform(rng, 0, 2) : kW - width - uniform(rng, 0, 2);
        const int top = at / 2 % 2 ? uniform(rng, 0, 1) : kH - height - uniform(rng, 0, 1);
        const int x1 = at / 4 ? left : left + width - 1, x2 = at / 4 ? left + width - 1 : left;
        std::fill(fast.begin(), fast.end(), std::int16_t{0x5A5A});
        plainBlock = fast;
        SCOPED_TRACE(
            describe("copyOut", {double(x1), double(top), double(x2), double(top + height - 1)}));
        twins.fast().copyOut(x1, top, x2, top + height - 1, fast);
        plain::copyOut(twins.plain(), left, top, width, height,
                       reinterpret_cast<std::uint8_t*>(plainBlock.data()));
        ASSERT_EQ(fast, plainBlock);
        // A random block (bits past the width too) put back with each action.
        auto* bytes = reinterpret_cast<std::uint8_t*>(fast.data());
        for (std::size_t b = 4; b < imageBlockBytes(width, height); ++b)
          bytes[b] = static_cast<std::uint8_t>(uniform(rng, 0, 255));
        const auto action = static_cast<PutAction>(uniform(rng, 0, 4));
        SCOPED_TRACE(describe("put", {double(left), double(top), double(action)}));
        twins.fast().put(left, top, std::span<const std::int16_t>(fast), action);
        plain::put(twins.plain(), left, top, bytes, action);
        ASSERT_TRUE(twins.same());
      }
}

// --- Text ---------------------------------------------------------------------------

TEST(ScreenProperty, TextScrollsAsThePlainScrollInBothModes) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 7);
  Twins twins;
  for (int mode : {12, 0}) {
    const int lastRow = mode == 0 ? 25 : 30;
    twins.load(gallery().byWall[uniform(rng, 0, 15)], mode);
    for (int i = 0; i < 3; ++i) {
      twins.fast().locate(lastRow, 1);
      twins.fast().print("", true);  // a line end on the last row
      plain::scrollUp(twins.plain(), lastRow);
      SCOPED_TRACE(describe("scroll in mode", {double(mode)}));
      ASSERT_TRUE(twins.same());
    }
  }
}

// --- Damage ---------------------------------------------------------------------------

// Whatever rectangles the accumulator is given, at and past every edge, it
// keeps every pixel of them in at most eight rectangles on the screen.
TEST(ScreenProperty, DamageKeepsEveryPixelItIsGiven) {
  SCOPED_TRACE(seedNote());
  std::mt19937 rng(propertySeed() + 8);
  for (int run = 0; run < 12; ++run) {
    ScreenDamage damage, other;
    plain::ChangedPixels given;
    const int adds = uniform(rng, 1, 40);
    for (int i = 0; i < adds; ++i) {
      auto [x0, y0] = edgePoint(rng);
      auto [x1, y1] =
          pointAway(rng, {x0, y0}, uniform(rng, 0, 1) ? uniform(rng, 0, 17) : uniform(rng, 0, 700));
      (i % 3 ? damage : other).addCorners(x0, y0, x1, y1);
      given.addCorners(x0, y0, x1, y1);
    }
    damage.add(other);
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_LE(damage.rects().size(), std::size_t{ScreenDamage::kMaxRects});
    for (const PixelRect& r : damage.rects()) {
      EXPECT_FALSE(r.empty());
      EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= kW && r.y1 <= kH);
    }
    EXPECT_EQ(given.firstUncovered(damage), -1);
  }
}

}  // namespace
}  // namespace kolvex
