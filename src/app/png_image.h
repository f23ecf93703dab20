// Screenshots: the screen as an indexed-colour PNG; and any PNG read back
// as 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/image_colours.h"
#include "machine/host.h"

namespace kolvex {

// Writes a 640 x 480 (or `width` x `height`) image of colour numbers as a
// PNG of colour type 3: each pixel's value is its colour number, and the 16
// palette entries are the DAC levels scaled from 6 to 8 bits. Returns false
// (with `error` set) when the file cannot be written.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Rgb6* palette, std::string* error = nullptr);

// Writes `image` as an 8-bit RGB PNG (colour type 2). Returns false (with
// `error` set) when the file cannot be written.
bool writeRgbPng(const std::string& path, const RgbImage& image, std::string* error = nullptr);

// The largest width and height readPng takes.
constexpr int kMaxPngSide = 8192;

// Reads a PNG of any colour type and bit depth: palette and grey images are
// expanded to RGB, 16-bit samples cut to their high byte (as browsers
// decode them), and alpha (or a tRNS colour) composited over black as
// overBlack() does. The samples are taken as stored (no gamma or colour profile is
// applied). Returns false (with `error` set) for a file that cannot be read,
// is not a PNG, is damaged or cut short, or is wider or taller than
// kMaxPngSide.
bool readPng(const std::string& path, RgbImage& image, std::string* error = nullptr);

// Writes a presentation's screen as writeIndexedPng does: what `shot` lines
// of a headless run write.
bool writeScreenPng(const std::string& path, const Presentation& presentation,
                    std::string* error = nullptr);

// True when the file starts with the eight bytes of the PNG signature.
bool looksLikePng(const std::string& path);

}  // namespace kolvex
