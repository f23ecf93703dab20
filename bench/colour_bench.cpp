// The mapping of an image to the 16 colours, on a photo-like image of the
// canvas's size (smooth gradients with sensor-like noise) and a
// screenshot-like one (flat panels, text): the default dithering, and the
// undithered match through the cache of answers, against the plain loop
// over the pixels that asks the nearest-colour search for every one. And
// the area filter, a large image scaled down to the canvas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "app/image_colours.h"

namespace kolvex {
namespace {

RgbImage photoLike(int width, int height) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-8, 8);
  RgbImage image{width, height, {}};
  image.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      const double base[3] = {120 + 100 * std::sin(6 * u + 2 * v), 110 + 90 * std::cos(4 * v - u),
                              90 + 80 * std::sin(3 * u * v + 1)};
      for (double b : base)
        image.rgb.push_back(static_cast<std::uint8_t>(std::clamp(b + noise(rng), 0.0, 255.0)));
    }
  return image;
}

// A screenshot-like image: flat panels in 48 colours, with lines of
// "text" in a few more across them.
RgbImage screenshotLike(int width, int height) {
  std::mt19937 rng(7);
  std::vector<std::array<std::uint8_t, 3>> colours(56);
  for (auto& c : colours)
    for (auto& v : c) v = static_cast<std::uint8_t>(rng());
  RgbImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::size_t c = static_cast<std::size_t>((x / 48 + y / 40 * 7) % 48);
      if (y % 16 < 10 && (x * 7 + y * 3) % 11 < 4) c = 48 + static_cast<std::size_t>(y / 16 % 8);
      image.rgb.insert(image.rgb.end(), colours[c].begin(), colours[c].end());
    }
  return image;
}

const RgbImage& canvasPhoto() {
  static const RgbImage image = photoLike(579, 397);
  return image;
}

const RgbImage& canvasScreenshot() {
  static const RgbImage image = screenshotLike(579, 397);
  return image;
}

template <typename Map>
void mapBenchmark(benchmark::State& state, Map map, const RgbImage& image = canvasPhoto()) {
  for (auto _ : state) {
    std::vector<std::uint8_t> out = map(image);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * image.width * image.height);
}

void BM_MapPhotoFloydSteinberg(benchmark::State& state) {
  mapBenchmark(state, [](const RgbImage& i) { return mapToColours(i, Dither::FloydSteinberg); });
}
BENCHMARK(BM_MapPhotoFloydSteinberg);

void BM_MapPhotoNone(benchmark::State& state) {
  mapBenchmark(state, [](const RgbImage& i) { return mapToColours(i, Dither::None); });
}
BENCHMARK(BM_MapPhotoNone);

// The plain loop: the nearest colour searched for every pixel.
void BM_NearestColourLoop(benchmark::State& state) {
  mapBenchmark(state, [](const RgbImage& i) { return mapToColoursPlain(i, Dither::None); });
}
BENCHMARK(BM_NearestColourLoop);

void BM_MapScreenshotNone(benchmark::State& state) {
  mapBenchmark(
      state, [](const RgbImage& i) { return mapToColours(i, Dither::None); }, canvasScreenshot());
}
BENCHMARK(BM_MapScreenshotNone);

void BM_NearestColourLoopScreenshot(benchmark::State& state) {
  mapBenchmark(
      state, [](const RgbImage& i) { return mapToColoursPlain(i, Dither::None); },
      canvasScreenshot());
}
BENCHMARK(BM_NearestColourLoopScreenshot);

void BM_FitPhoto(benchmark::State& state) {
  static const RgbImage large = photoLike(2000, 1500);
  for (auto _ : state) {
    RgbImage out = fitImage(large, 579, 397);
    benchmark::DoNotOptimize(out.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * large.width * large.height);
}
BENCHMARK(BM_FitPhoto);

}  // namespace
}  // namespace kolvex
