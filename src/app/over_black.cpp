/*
 * Scales each pixel's three colours by its alpha, then drops the alpha.
 */
#include "app/over_black.h"

#include <cstddef>

namespace kolvex {

RgbImage overBlack(const std::uint8_t* rgba, int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.rgb.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    // Adding 127 rounds: 100 at alpha 129 is 12900, then 13027 / 255 gives 51, not 50.
    for (std::size_t c = 0; c < 3; ++c)
      image.rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + 127) / 255);
  }
  return image;
}

}  // namespace kolvex
