// An image's colours made into the 16 colours of the canvas: the one mapping
// that convert, `kolvex FILE`, a dropped image and the page all use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/session.h"

namespace kolvex {

// An image of 8-bit red, green and blue samples, row by row from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 * width * height
};

// The 16 standard colours at 8 bits per level (DAC levels 0, 21, 42, 63 as
// 0, 85, 170, 255).
std::array<std::array<std::uint8_t, 3>, 16> standardColours();

// The standard colour nearest to (r, g, b) by squared Euclidean distance of
// the 8-bit levels; a tie goes to the lower colour number.
int nearestStandardColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Scales `image` down to fit `width` x `height`, keeping its aspect (each
// side rounded, at least 1): every new pixel is the rounded mean of the
// block of old pixels it covers (a box filter). An image that fits already
// is returned as it is.
RgbImage fitImage(const RgbImage& image, int width, int height);

// Each pixel of `image` as one of the 16 colours, row by row.
std::vector<std::uint8_t> mapToColours(const RgbImage& image);

// `image` for the canvas: scaled down to fit it when larger, then mapped to
// the 16 colours.
CanvasImage imageForCanvas(const RgbImage& image);

}  // namespace kolvex
