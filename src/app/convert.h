// `kolvex convert`: picture files to PNG and PNG to picture files, with no
// window and no input.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "app/command_line.h"
#include "app/png_image.h"
#include "core/session.h"
#include "machine/host.h"

namespace kolvex {

// Runs the conversion; messages go to `err` as "kolvex: convert: ...".
// Returns 0, or 1 when the input cannot be read or converted or the output
// cannot be written (no output file is left then).
int runConvert(const ConvertRequest& request, const std::optional<Date>& date, std::ostream& err);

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

// Reads a PNG for the canvas as convert reads it (nearest of the 16 colours,
// scaled down to fit when larger): the image reader `kolvex FILE` and a
// dropped file use. nullopt for a file that is no PNG or cannot be read.
std::optional<CanvasImage> readPngForCanvas(const std::string& path);

}  // namespace kolvex
