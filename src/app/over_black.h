// Red, green, blue and alpha samples made into the image as it shows over
// black: the one rule for transparency that a PNG read here and an image
// the page's browser decoded both follow.
#pragma once

#include <cstdint>

#include "app/image_colours.h"

namespace kolvex {

// `rgba` holds width * height pixels of four 8-bit samples, alpha last and
// not premultiplied. Each level becomes level * alpha / 255, rounded (half
// up, which no such quotient ever is exactly): an opaque pixel stays as it
// is and a clear one is black.
RgbImage overBlack(const std::uint8_t* rgba, int width, int height);

}  // namespace kolvex
