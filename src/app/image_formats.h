// The image formats kolvex reads (PNG, JPEG, GIF, WebP): one table, each
// entry a signature test and a decoder, walked by one loop. Every decoder
// gives 8-bit RGBA; one function makes that RGB the same way for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "app/image_colours.h"

namespace kolvex {

// The largest width and height any image may have, in every format. A file
// whose header says more is refused before a pixel is decoded.
constexpr int kMaxImageSide = 8192;

// The largest image file read (bytes).
constexpr std::size_t kMaxImageFileBytes = std::size_t{256} << 20;

// A decoded image: 8-bit red, green, blue and alpha (not premultiplied), row
// by row from the top. The samples are malloc'ed: the C decoders fill them
// between a setjmp and its longjmp, where no C++ object may be made.
struct RgbaImage {
  int width = 0, height = 0;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> rgba{nullptr, &std::free};
  // Room for width x height pixels (any earlier samples dropped); false when
  // there is no memory for it.
  bool allocate(int w, int h);
};

// One image format: its name, whether bytes start as it does, and its
// decoder. A decoder refuses (false, `error` set) a damaged or cut-short
// file, and one wider or taller than `maxSide` (kMaxImageSide but in the
// fuzz target, which takes less to stay quick), which it tells from the
// header before decoding any pixel.
struct ImageFormat {
  const char* name;
  bool (*matches)(std::span<const std::uint8_t> bytes);
  bool (*decode)(std::span<const std::uint8_t> bytes, int maxSide, RgbaImage& image,
                 std::string& error);
};

// What a decoder says of an image too large: "JPEG of 9000 x 600 pixels:
// larger than 8192 x 8192".
std::string tooLargeText(const char* format, long width, long height, int maxSide);

// Every format read, in the order the table is walked.
std::span<const ImageFormat> imageFormats();

// The format whose signature `bytes` start with, or null.
const ImageFormat* imageFormatOf(std::span<const std::uint8_t> bytes);
// The format whose signature the plain file `path` starts with, or null
// (also for a file that cannot be read).
const ImageFormat* imageFormatOfFile(const std::string& path);

// The names of the formats read, as "PNG, JPEG, GIF, WebP".
std::string imageFormatNames();

// What is said of a file that is neither a picture file nor an image:
// "NAME: not a picture file, and not an image kolvex reads (PNG, ...)",
// the name as messages show names.
std::string notAnImageText(const std::string& path);

// The image as RGB: each level times alpha / 255, rounded (alpha composited
// over black).
RgbImage overBlack(const RgbaImage& image);

// Reads the image in `bytes` in whichever format its signature says.
// Returns false (with `error` set) for bytes of no format read, or an image
// its decoder refuses; `error` then names the format ("damaged or
// unreadable JPEG: ...").
bool readImageBytes(std::span<const std::uint8_t> bytes, RgbImage& image, std::string& error,
                    int maxSide = kMaxImageSide);

// readImageBytes on the plain file `path` (a pipe or a device refused
// without waiting on it; one larger than kMaxImageFileBytes refused too).
bool readImage(const std::string& path, RgbImage& image, std::string& error);

// The orientation (1 to 8, as EXIF numbers them) that the EXIF block of a
// JPEG's APP1 segment (`app1`, starting "Exif\0\0") records; 1 when it
// records none or cannot be read.
int exifOrientation(std::span<const std::uint8_t> app1);

// `image` turned the right way up from the EXIF orientation it was stored
// in (2: mirrored left to right, 3: turned half round, 4: mirrored top to
// bottom, 5: mirrored along the top-left to bottom-right diagonal, 6: turned
// a quarter anticlockwise, 7: mirrored along the other diagonal, 8: turned a
// quarter clockwise). Any other orientation leaves it as it is. False when
// there is no memory for the turned image.
bool orientImage(RgbaImage& image, int orientation);

}  // namespace kolvex
