#include "app/image_colours.h"

#include <algorithm>

#include "machine/screen.h"
#include "program/layout.h"

namespace kolvex {

std::array<std::array<std::uint8_t, 3>, 16> standardColours() {
  Screen screen;
  screen.setMode(12);
  std::array<std::array<std::uint8_t, 3>, 16> out{};
  for (int i = 0; i < 16; ++i) {
    const Rgb6 c = screen.dac(i);
    out[static_cast<std::size_t>(i)] = {dacTo8(c.r), dacTo8(c.g), dacTo8(c.b)};
  }
  return out;
}

int nearestStandardColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  static const auto colours = standardColours();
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

RgbImage fitImage(const RgbImage& image, int width, int height) {
  if (image.width <= width && image.height <= height) return image;
  const long w = image.width, h = image.height;
  RgbImage out;
  if (w * height >= h * width) {  // the width limits
    out.width = width;
    out.height = static_cast<int>(std::max(1L, (2 * h * width + w) / (2 * w)));
  } else {
    out.height = height;
    out.width = static_cast<int>(std::max(1L, (2 * w * height + h) / (2 * h)));
  }
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int Y = 0; Y < out.height; ++Y) {
    const long sy1 = Y * h / out.height, sy2 = (Y + 1) * h / out.height;
    for (int X = 0; X < out.width; ++X) {
      const long sx1 = X * w / out.width, sx2 = (X + 1) * w / out.width;
      const long count = (sy2 - sy1) * (sx2 - sx1);
      long sum[3] = {0, 0, 0};
      for (long y = sy1; y < sy2; ++y)
        for (long x = sx1; x < sx2; ++x)
          for (int c = 0; c < 3; ++c)
            sum[c] += image.rgb[static_cast<std::size_t>((y * w + x) * 3 + c)];
      for (int c = 0; c < 3; ++c)
        out.rgb[(static_cast<std::size_t>(Y) * out.width + X) * 3 + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

std::vector<std::uint8_t> mapToColours(const RgbImage& image) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t* p = &image.rgb[i * 3];
    out[i] = static_cast<std::uint8_t>(nearestStandardColour(p[0], p[1], p[2]));
  }
  return out;
}

CanvasImage imageForCanvas(const RgbImage& image) {
  const RgbImage fitted = fitImage(image, kCanvas.width(), kCanvas.height());
  CanvasImage out;
  out.width = fitted.width;
  out.height = fitted.height;
  out.colours = mapToColours(fitted);
  return out;
}

}  // namespace kolvex
