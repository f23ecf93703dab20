#include "app/image_colours.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "core/start_up.h"
#include "hosts/common/null_host.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "program/layout.h"
#include "program/program.h"

namespace kolvex {

namespace {

// The light of each 8-bit sRGB level, from 0 to 1.
const std::array<float, 256>& linearLevels() {
  static const std::array<float, 256> levels = [] {
    std::array<float, 256> out{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      out[static_cast<std::size_t>(i)] =
          static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return out;
  }();
  return levels;
}

float toLinear(std::uint8_t level) {
  return linearLevels()[level];
}

// The 8-bit sRGB level of the light `v` (clamped to 0 to 1): the light is
// first rounded to one of 4096 steps, whose levels a table holds.
constexpr int kLightSteps = 4095;
std::uint8_t toLevel(float v) {
  static const std::array<std::uint8_t, kLightSteps + 1> levels = [] {
    std::array<std::uint8_t, kLightSteps + 1> out{};
    for (int i = 0; i <= kLightSteps; ++i) {
      const double l = static_cast<double>(i) / kLightSteps;
      const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(s * 255));
    }
    return out;
  }();
  const float clamped = std::clamp(v, 0.0f, 1.0f);
  return levels[static_cast<std::size_t>(std::lround(clamped * kLightSteps))];
}

struct Lab {
  double l, a, b;
};

// OKLab: light to cone responses (all weights positive, so each grows with
// each of red, green and blue), their cube roots, then to L, a and b.
constexpr double kToCones[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                   {0.2119034982, 0.6806995451, 0.1073969566},
                                   {0.0883024619, 0.2817188376, 0.6299787005}};
constexpr double kToLab[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                 {1.9779984951, -2.4285922050, 0.4505937099},
                                 {0.0259040371, 0.7827717662, -0.8086757660}};

// The cube roots of the cone responses of an 8-bit sRGB colour.
std::array<double, 3> coneRoots(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const double light[3] = {toLinear(red), toLinear(green), toLinear(blue)};
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i)
    out[i] = std::cbrt(kToCones[i][0] * light[0] + kToCones[i][1] * light[1] +
                       kToCones[i][2] * light[2]);
  return out;
}

// OKLab from an 8-bit sRGB colour.
Lab toOklab(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::array<double, 3> c = coneRoots(red, green, blue);
  const auto row = [&](std::size_t j) {
    return kToLab[j][0] * c[0] + kToLab[j][1] * c[1] + kToLab[j][2] * c[2];
  };
  return {row(0), row(1), row(2)};
}

double labDistance(const Lab& p, const Lab& c) {
  const double dl = p.l - c.l, da = p.a - c.a, db = p.b - c.b;
  return dl * dl + da * da + db * db;
}

const std::array<Lab, 16>& shownLab() {
  static const std::array<Lab, 16> lab = [] {
    std::array<Lab, 16> out{};
    const Colours& c = shownColours();
    for (std::size_t i = 0; i < 16; ++i) out[i] = toOklab(c[i][0], c[i][1], c[i][2]);
    return out;
  }();
  return lab;
}

// The perceptual match asked every time.
struct PlainPerceptual {
  int operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return nearestShownColour(r, g, b);
  }
};

// The perceptual match, fast, with the same answers. The colours are cut
// into cells of 8 x 8 x 8 levels; a cell's OKLab values lie in a box (light
// grows with each level, the cone responses with the light, their roots
// with them, and L, a and b are sums of the roots with known signs), and a
// shown colour can be nearest to a point of the cell only if its least
// distance to the box is within the least of the colours' greatest
// distances. Most cells have one such colour: their pixels need no OKLab
// at all. In the others the answers are kept in a table of 2^16 entries
// (each the 24-bit colour asked and its answer, bits of the colour choosing
// the entry), for the screenshots and drawings that repeat a few colours,
// and a new colour is searched among the cell's few.
class FastPerceptual {
 public:
  int operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint16_t& cell = cells_[static_cast<std::size_t>(r >> 3 << 10 | g >> 3 << 5 | b >> 3)];
    if (cell == 0) cell = candidates(r >> 3, g >> 3, b >> 3);
    if ((cell & (cell - 1)) == 0) return std::countr_zero(cell);
    const std::uint32_t key =
        static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
    std::uint32_t& entry = entries_[(key ^ key >> 11) & (kEntries - 1)];
    if (entry != kEmpty && entry >> 8 == key) return static_cast<int>(entry & 0xFF);
    const int colour = nearestAmong(toOklab(r, g, b), cell);
    entry = key << 8 | static_cast<std::uint32_t>(colour);
    return colour;
  }

 private:
  // The colours that can be nearest somewhere in the cell (cr, cg, cb), a
  // bit each. Never 0: the colour of the least greatest distance is one.
  static std::uint16_t candidates(int cr, int cg, int cb) {
    const std::array<double, 3> low =
        coneRoots(static_cast<std::uint8_t>(cr * 8), static_cast<std::uint8_t>(cg * 8),
                  static_cast<std::uint8_t>(cb * 8));
    const std::array<double, 3> high =
        coneRoots(static_cast<std::uint8_t>(cr * 8 + 7), static_cast<std::uint8_t>(cg * 8 + 7),
                  static_cast<std::uint8_t>(cb * 8 + 7));
    double boxLow[3] = {0, 0, 0}, boxHigh[3] = {0, 0, 0};
    for (std::size_t j = 0; j < 3; ++j)
      for (std::size_t i = 0; i < 3; ++i) {
        const double w = kToLab[j][i];
        boxLow[j] += w * (w > 0 ? low[i] : high[i]);
        boxHigh[j] += w * (w > 0 ? high[i] : low[i]);
      }
    std::array<double, 16> least{}, greatest{};
    double bound = 1e9;
    for (std::size_t c = 0; c < 16; ++c) {
      const Lab& lab = shownLab()[c];
      const double v[3] = {lab.l, lab.a, lab.b};
      for (std::size_t j = 0; j < 3; ++j) {
        const double outside = std::max({boxLow[j] - v[j], v[j] - boxHigh[j], 0.0});
        const double far = std::max(v[j] - boxLow[j], boxHigh[j] - v[j]);
        least[c] += outside * outside;
        greatest[c] += far * far;
      }
      bound = std::min(bound, greatest[c]);
    }
    // A margin for the rounding of the sums, far below any distance that
    // tells two colours apart.
    bound += 1e-9;
    std::uint16_t mask = 0;
    for (std::size_t c = 0; c < 16; ++c)
      if (least[c] <= bound) mask = static_cast<std::uint16_t>(mask | 1u << c);
    return mask;
  }

  // nearestShownColour's search over the colours of `mask` only.
  static int nearestAmong(const Lab& p, std::uint16_t mask) {
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < 16; ++i) {
      if ((mask >> i & 1) == 0) continue;
      const double d = labDistance(p, shownLab()[static_cast<std::size_t>(i)]);
      if (best < 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  }

  static constexpr std::size_t kEntries = 1 << 16;
  // No colour's entry: its answer byte would be 255, and answers are 0-15.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<std::uint16_t> cells_ = std::vector<std::uint16_t>(32 * 32 * 32, 0);
  std::vector<std::uint32_t> entries_ = std::vector<std::uint32_t>(kEntries, kEmpty);
};

// The match by levels, asked every time: it costs less than a look in a
// table would.
struct ByLevels {
  int operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return nearestShownLevels(r, g, b);
  }
};

// True when every pixel is one of the shown colours.
bool onlyShownColours(const RgbImage& image) {
  const Colours& colours = shownColours();
  const auto shown = [&](const std::uint8_t* p) {
    for (const auto& c : colours)
      if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) return true;
    return false;
  };
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    if (!shown(&image.rgb[i])) return false;
  return true;
}

template <typename Nearest>
std::vector<std::uint8_t> nearestEach(const RgbImage& image, Nearest& nearest) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = &image.rgb[i * 3];
    out[i] = static_cast<std::uint8_t>(nearest(p[0], p[1], p[2]));
  }
  return out;
}

// Floyd and Steinberg's error diffusion on the sRGB levels, each row the
// other way from the one before. A pixel's levels plus the error brought to
// it are clamped to 0-255, rounded and matched to the nearest colour by
// their levels, and what that colour misses by goes on: 7/16 to the next
// pixel in the row, 3, 5 and 1/16 to the three below. The error is kept in
// whole 1/256ths of a level, and the 7/16 takes what the others leave, so
// none is lost and every machine (the page's too) gives the same dots.
template <typename Nearest>
std::vector<std::uint8_t> diffuse(const RgbImage& image, Nearest& nearest) {
  const int w = image.width, h = image.height;
  const Colours& shown = shownColours();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  // The errors brought to this row and to the next, a pixel of margin each side.
  std::vector<int> here(static_cast<std::size_t>(w + 2) * 3), below(here.size());
  for (int y = 0; y < h; ++y) {
    std::fill(below.begin(), below.end(), 0);
    const bool rightward = y % 2 == 0;
    for (int n = 0; n < w; ++n) {
      const int x = rightward ? n : w - 1 - n;
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::size_t e = static_cast<std::size_t>(x + 1) * 3;
      const std::size_t ahead = rightward ? e + 3 : e - 3, behind = rightward ? e - 3 : e + 3;
      int v[3];
      std::uint8_t level[3];
      for (std::size_t k = 0; k < 3; ++k) {
        v[k] = std::clamp(image.rgb[i * 3 + k] * 256 + here[e + k], 0, 255 * 256);
        level[k] = static_cast<std::uint8_t>((v[k] + 128) >> 8);
      }
      const int colour = nearest(level[0], level[1], level[2]);
      out[i] = static_cast<std::uint8_t>(colour);
      for (std::size_t k = 0; k < 3; ++k) {
        const int error = v[k] - shown[static_cast<std::size_t>(colour)][k] * 256;
        const int one = error / 16, three = error * 3 / 16, five = error * 5 / 16;
        here[ahead + k] += error - one - three - five;
        below[behind + k] += three;
        below[e + k] += five;
        below[ahead + k] += one;
      }
    }
    std::swap(here, below);
  }
  return out;
}

// Bayer's 8 x 8 ordered pattern: an offset from about -1/2 to 1/2 of the
// step between the colours' levels (85) added to each pixel's levels before
// its nearest colour by levels is taken.
template <typename Nearest>
std::vector<std::uint8_t> ordered(const RgbImage& image, Nearest& nearest) {
  static constexpr int kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  constexpr int kStep = 85;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
      const int offset = (2 * kBayer[y & 7][x & 7] + 1) * kStep / 128 - kStep / 2;
      std::uint8_t level[3];
      for (std::size_t k = 0; k < 3; ++k)
        level[k] = static_cast<std::uint8_t>(std::clamp(image.rgb[i * 3 + k] + offset, 0, 255));
      out[i] = static_cast<std::uint8_t>(nearest(level[0], level[1], level[2]));
    }
  return out;
}

// The mapping, with `Perceptual` the perceptual match (fast or plain): a
// pixel matched on its own by the perceptual distance, a dithered one by
// its levels (the space its error is carried in).
template <typename Perceptual>
std::vector<std::uint8_t> mapWith(const RgbImage& image, Dither dither) {
  if (dither == Dither::None || onlyShownColours(image)) {
    Perceptual nearest;
    return nearestEach(image, nearest);
  }
  ByLevels nearest;
  return dither == Dither::Ordered ? ordered(image, nearest) : diffuse(image, nearest);
}

// For each new pixel along one side, the old pixels it covers and how much
// of each (the weights add up to 1): new pixel n covers old positions from
// start + n * span to start + (n + 1) * span.
struct Cover {
  int first = 0;
  std::vector<float> weights;
};
std::vector<Cover> covers(double start, double length, int count, int oldCount) {
  std::vector<Cover> out(static_cast<std::size_t>(count));
  const double span = length / count;
  for (int n = 0; n < count; ++n) {
    const double a = start + n * span, b = a + span;
    Cover& c = out[static_cast<std::size_t>(n)];
    c.first = std::clamp(static_cast<int>(std::floor(a)), 0, oldCount - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, c.first, oldCount - 1);
    for (int i = c.first; i <= last; ++i) {
      const double overlap = std::min<double>(b, i + 1) - std::max<double>(a, i);
      c.weights.push_back(static_cast<float>(std::max(0.0, overlap) / span));
    }
  }
  return out;
}

// The part of `image` from (x0, y0), `w` x `h` old pixels, scaled to
// `width` x `height` with the area filter in linear light. Each old row is
// filtered across once and added to the new rows it lies under.
RgbImage resample(const RgbImage& image, double x0, double y0, double w, double h, int width,
                  int height) {
  const std::vector<Cover> across = covers(x0, w, width, image.width);
  const std::vector<Cover> down = covers(y0, h, height, image.height);
  std::vector<std::vector<std::pair<int, float>>> reaches(static_cast<std::size_t>(image.height));
  for (int n = 0; n < height; ++n) {
    const Cover& c = down[static_cast<std::size_t>(n)];
    for (std::size_t j = 0; j < c.weights.size(); ++j)
      reaches[static_cast<std::size_t>(c.first) + j].emplace_back(n, c.weights[j]);
  }
  std::vector<float> sums(static_cast<std::size_t>(width) * height * 3, 0.0f);
  std::vector<float> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < image.height; ++y) {
    const auto& to = reaches[static_cast<std::size_t>(y)];
    if (to.empty()) continue;
    const std::uint8_t* old = &image.rgb[static_cast<std::size_t>(y) * image.width * 3];
    for (int n = 0; n < width; ++n) {
      const Cover& c = across[static_cast<std::size_t>(n)];
      float sum[3] = {0, 0, 0};
      for (std::size_t j = 0; j < c.weights.size(); ++j) {
        const std::uint8_t* p = old + (static_cast<std::size_t>(c.first) + j) * 3;
        for (std::size_t k = 0; k < 3; ++k) sum[k] += c.weights[j] * toLinear(p[k]);
      }
      for (std::size_t k = 0; k < 3; ++k) row[static_cast<std::size_t>(n) * 3 + k] = sum[k];
    }
    for (const auto& [n, weight] : to) {
      float* into = &sums[static_cast<std::size_t>(n) * width * 3];
      for (std::size_t i = 0; i < row.size(); ++i) into[i] += weight * row[i];
    }
  }
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) out.rgb[i] = toLevel(sums[i]);
  return out;
}

}  // namespace

const Colours& shownColours() {
  static const Colours colours = [] {
    // The registers as start-up leaves them, on a program nobody is at.
    NullHost host;
    Machine machine(host);
    Program program(machine);
    startUp(program);
    Colours out{};
    for (int i = 0; i < 16; ++i) {
      const Rgb6 c = program.screen.dac(i);
      out[static_cast<std::size_t>(i)] = {dacTo8(c.r), dacTo8(c.g), dacTo8(c.b)};
    }
    return out;
  }();
  return colours;
}

int nearestShownColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const Lab p = toOklab(r, g, b);
  const std::array<Lab, 16>& lab = shownLab();
  int best = 0;
  double bestDistance = 0;
  for (int i = 0; i < 16; ++i) {
    const double d = labDistance(p, lab[static_cast<std::size_t>(i)]);
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int nearestShownLevels(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const Colours& colours = shownColours();
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const auto& c = colours[static_cast<std::size_t>(i)];
    const long dr = r - c[0], dg = g - c[1], db = b - c[2];
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

bool parseDither(std::string_view word, Dither& dither) {
  if (word == "none")
    dither = Dither::None;
  else if (word == "floyd-steinberg")
    dither = Dither::FloydSteinberg;
  else if (word == "ordered")
    dither = Dither::Ordered;
  else
    return false;
  return true;
}

RgbImage fitImage(const RgbImage& image, int width, int height) {
  if (image.width <= width && image.height <= height) return image;
  const long w = image.width, h = image.height;
  int outWidth = width, outHeight = height;
  if (w * height >= h * width)  // the width limits
    outHeight = static_cast<int>(std::max(1L, (2 * h * width + w) / (2 * w)));
  else
    outWidth = static_cast<int>(std::max(1L, (2 * w * height + h) / (2 * h)));
  return resample(image, 0, 0, static_cast<double>(w), static_cast<double>(h), outWidth, outHeight);
}

RgbImage coverImage(const RgbImage& image, int width, int height) {
  if ((image.width == width && image.height == height) || image.width < 1 || image.height < 1)
    return image;
  const double w = image.width, h = image.height;
  if (w * height > h * width) {  // wider than the frame: its sides go
    const double kept = h * width / height;
    return resample(image, (w - kept) / 2, 0, kept, h, width, height);
  }
  const double kept = w * height / width;  // as wide or taller: its top and bottom go
  return resample(image, 0, (h - kept) / 2, w, kept, width, height);
}

std::vector<std::uint8_t> mapToColours(const RgbImage& image, Dither dither) {
#ifdef KOLVEX_PLAIN_ROUTINES
  return mapToColoursPlain(image, dither);
#else
  return mapWith<FastPerceptual>(image, dither);
#endif
}

std::vector<std::uint8_t> mapToColoursPlain(const RgbImage& image, Dither dither) {
  return mapWith<PlainPerceptual>(image, dither);
}

CanvasImage imageForCanvas(const RgbImage& image, const ImageOptions& options) {
  const int width = kCanvas.width(), height = kCanvas.height();
  const RgbImage sized =
      options.cover ? coverImage(image, width, height) : fitImage(image, width, height);
  CanvasImage out;
  out.width = sized.width;
  out.height = sized.height;
  out.colours = mapToColours(sized, options.dither);
  return out;
}

}  // namespace kolvex
