// Placeholder: being written.
#include "platform/png_image.h"

namespace kolvex {

bool writeIndexedPng(const std::string&, const std::uint8_t*, int, int, const Rgb6*, std::string*) {
  return false;
}

}  // namespace kolvex
