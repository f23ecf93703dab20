// Screenshots: the screen as an indexed-colour PNG.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace kolvex {

// Writes a 640 x 480 (or `width` x `height`) image of colour numbers as a
// PNG of colour type 3: each pixel's value is its colour number, and the 16
// palette entries are the DAC levels scaled from 6 to 8 bits. Returns false
// (with `error` set) when the file cannot be written.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Rgb6* palette, std::string* error = nullptr);

// Scales a 6-bit DAC level to 8 bits (63 -> 255, 42 -> 170, 21 -> 85).
constexpr std::uint8_t dacTo8(std::uint8_t level) {
  return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

}  // namespace kolvex
