// An image's colours made into the 16 colours of the canvas: the one mapping
// that convert, `kolvex FILE`, a dropped image and the page all use.
//
// The colours matched are the 16 the screen shows once the program has
// started (colour 8 is the slate the menu bar sets, not the grey of the
// mode's default registers). A pixel matched on its own is compared in
// OKLab, where equal distances look about equally different; a dithered one
// by its sRGB levels, the space its error is carried in (a match in another
// space than the error's lets the error run away: docs/architecture.md).
// An image is scaled down in linear light (the mean of the light its pixels
// give), and dithered by error diffusion unless every pixel is one of the 16
// already.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/session.h"

namespace kolvex {

// An image of 8-bit red, green and blue samples, row by row from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 * width * height
};

using Colours = std::array<std::array<std::uint8_t, 3>, 16>;

// The 16 colours as the screen shows them right after start-up, the 6-bit
// colour registers scaled to 8 bits (dacTo8).
const Colours& shownColours();

// The shown colour nearest to (r, g, b) in OKLab (squared distance); a tie
// goes to the lower colour number. Every shown colour is nearest to itself.
int nearestShownColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The shown colour nearest to (r, g, b) by the squared distance of the 8-bit
// levels; a tie goes to the lower colour number. What the dithering matches by.
int nearestShownLevels(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// How the colours between the 16 are made of dots of them.
enum class Dither {
  None,            // each pixel the nearest colour (nearestShownColour)
  FloydSteinberg,  // error diffusion, each row the other way (serpentine)
  Ordered,         // an 8 x 8 threshold pattern added before the nearest colour
};

// The option's words, as --dither takes them: "none", "floyd-steinberg",
// "ordered". parseDither gives false for any other word.
bool parseDither(std::string_view word, Dither& dither);

// Scales `image` down to fit `width` x `height`, keeping its aspect (each
// side rounded, at least 1), with an area filter in linear light: each new
// pixel is the mean light of the part of the old image it covers, each old
// pixel weighed by how much of it lies there. An image that fits already is
// returned as it is.
RgbImage fitImage(const RgbImage& image, int width, int height);

// Scales `image` to fill `width` x `height` exactly, keeping its aspect, and
// crops what lies over the sides, centred (the same area filter; a smaller
// image is scaled up). An image of that size already, or an empty one, is
// returned as it is.
RgbImage coverImage(const RgbImage& image, int width, int height);

// Each pixel of `image` as one of the 16 colours, row by row. An image whose
// every pixel is one of the shown colours keeps them exactly, whatever
// `dither` says.
std::vector<std::uint8_t> mapToColours(const RgbImage& image,
                                       Dither dither = Dither::FloydSteinberg);

// How an image is made ready for the canvas.
struct ImageOptions {
  Dither dither = Dither::FloydSteinberg;
  bool cover = false;  // fill the canvas (coverImage), not fit into it (fitImage)
};

// `image` for the canvas: scaled down to fit it when larger (or to fill it
// with `cover`), then mapped to the 16 colours. `kolvex FILE`, a drop and
// the page call it with the defaults.
CanvasImage imageForCanvas(const RgbImage& image, const ImageOptions& options = {});

// The plain twin of mapToColours, whose fast path keeps the answers of the
// nearest-colour routines in a cache: this one asks them for every pixel.
// The same colours for every image.
std::vector<std::uint8_t> mapToColoursPlain(const RgbImage& image,
                                            Dither dither = Dither::FloydSteinberg);

}  // namespace kolvex
