// Image blocks: a rectangle of the screen copied out in the planar block
// layout and put back with one of the five actions, eight or sixteen pixels
// at a time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "machine/errors.h"
#include "machine/plain_screen.h"
#include "machine/screen.h"
#include "machine/screen_pixels.h"

namespace kolvex {

using namespace screen_pixels;

static_assert(std::endian::native == std::endian::little,
              "image blocks are stored as little-endian elements");

namespace {

// Eight pixels (the leftmost in the lowest byte of `pixels`) as the plane
// byte for bit `plane` of their colours: the leftmost pixel in bit 7. The
// multiplication gathers bit 0 of byte i into bit 63 - i without carries.
std::uint8_t planeByte(std::uint64_t pixels, int plane) {
  const std::uint64_t bits = (pixels >> plane) & kEachByte;
  return static_cast<std::uint8_t>((bits * 0x8040201008040201ULL) >> 56);
}

// The inverse: a plane byte spread over eight bytes, bit 7 into bit 0 of the
// lowest byte.
constexpr std::array<std::uint64_t, 256> kSpreadPlane = [] {
  std::array<std::uint64_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    for (int i = 0; i < 8; ++i)
      if (v & (0x80 >> i)) table[v] |= std::uint64_t{1} << (8 * i);
  return table;
}();

// The rectangle's image block written into `out` (room already checked).
void encodeBlock(const std::uint8_t* pixels, int left, int top, int width, int height,
                 std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(width & 0xFF);
  out[1] = static_cast<std::uint8_t>(width >> 8);
  out[2] = static_cast<std::uint8_t>(height & 0xFF);
  out[3] = static_cast<std::uint8_t>(height >> 8);
  const int rowBytes = (width + 7) / 8;
  std::uint8_t* p = out + 4;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* src = pixels + indexOf(left, top + r);
    int byte = 0;
#ifdef __SSE2__
    // Sixteen pixels at a time. With each half of eight reversed (leftmost
    // pixel in the top byte) and shifted so that bit k of each colour is the
    // top bit of its byte, the top bits are plane k's two bytes.
    for (; 8 * byte + 16 <= width; byte += 2) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * byte));
      v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
      v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      for (int plane = 0; plane < 4; ++plane) {
        const auto bits =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7 - plane)));
        std::memcpy(p + plane * rowBytes + byte, &bits, 2);
      }
    }
#endif
    for (; byte < rowBytes; ++byte) {
      // Pixels past the width read as 0, so their bits stay 0.
      const int count = std::min(8, width - 8 * byte);
      std::uint64_t eight = 0;
      if (count == 8)
        eight = load8(src + 8 * byte);
      else
        std::memcpy(&eight, src + 8 * byte, static_cast<std::size_t>(count));
      for (int plane = 0; plane < 4; ++plane) p[plane * rowBytes + byte] = planeByte(eight, plane);
    }
    p += 4 * rowBytes;
  }
}

}  // namespace

// Element k of the storage holds the block's next four (or two) bytes,
// little-endian: the host's own order, so the bytes go straight in.
void Screen::copyOutBytes(double x1, double y1, double x2, double y2,
                          std::span<std::byte> storage) {
  const int ax = roundToInt(x1), ay = roundToInt(y1);
  const int bx = roundToInt(x2), by = roundToInt(y2);
  if (!onScreen(ax, ay) || !onScreen(bx, by)) raiseError(kIllegalFunctionCall, "GET");
  const int left = std::min(ax, bx), top = std::min(ay, by);
  const int width = std::abs(bx - ax) + 1, height = std::abs(by - ay) + 1;
  if (storage.size() < imageBlockBytes(width, height)) raiseError(kIllegalFunctionCall, "GET");
#if KOLVEX_PLAIN_ROUTINES
  plain::copyOut(pixels_.data(), left, top, width, height,
                 reinterpret_cast<std::uint8_t*>(storage.data()));
  return;
#endif
  encodeBlock(pixels_.data(), left, top, width, height,
              reinterpret_cast<std::uint8_t*>(storage.data()));
}

void Screen::copyOut(double x1, double y1, double x2, double y2, std::span<std::int32_t> storage) {
  copyOutBytes(x1, y1, x2, y2, std::as_writable_bytes(storage));
}

void Screen::copyOut(double x1, double y1, double x2, double y2, std::span<std::int16_t> storage) {
  copyOutBytes(x1, y1, x2, y2, std::as_writable_bytes(storage));
}

namespace {

// Puts the block held in `data` (size bytes) at (x, y).
bool putBlock(std::uint8_t* pixels, double x, double y, const std::uint8_t* data, std::size_t size,
              PutAction action) {
  if (size < 4) raiseError(kIllegalFunctionCall, "PUT");
  const int width = data[0] | (data[1] << 8);
  const int height = data[2] | (data[3] << 8);
  if (imageBlockBytes(width, height) > size) raiseError(kIllegalFunctionCall, "PUT");
  const long long left = roundToInt(x), top = roundToInt(y);
  if (!onScreen(left, top) || left + width > kW || top + height > kH)
    raiseError(kIllegalFunctionCall, "PUT");
  if (width == 0 || height == 0) return false;
#if KOLVEX_PLAIN_ROUTINES
  plain::put(pixels, static_cast<int>(left), static_cast<int>(top), data, action);
  return true;
#endif
  const int rowBytes = (width + 7) / 8;
  const std::uint8_t* p = data + 4;
  for (int r = 0; r < height; ++r) {
    std::uint8_t* dst = pixels + indexOf(static_cast<int>(left), static_cast<int>(top) + r);
    for (int byte = 0; byte < rowBytes; ++byte) {
      // Eight pixels at a time, the leftmost in the lowest byte.
      const std::uint64_t c = kSpreadPlane[p[byte]] | kSpreadPlane[p[rowBytes + byte]] << 1 |
                              kSpreadPlane[p[2 * rowBytes + byte]] << 2 |
                              kSpreadPlane[p[3 * rowBytes + byte]] << 3;
      const std::size_t count = static_cast<std::size_t>(std::min(8, width - 8 * byte));
      std::uint64_t s = 0;
      if (count == 8)
        s = load8(dst + 8 * byte);
      else
        std::memcpy(&s, dst + 8 * byte, count);
      switch (action) {
        case PutAction::Or:
          s = s | c;
          break;
        case PutAction::And:
          s = s & c;
          break;
        case PutAction::Preset:
          s = ~c & (kEachByte * 15);
          break;
        case PutAction::Pset:
          s = c;
          break;
        case PutAction::Xor:
          s = s ^ c;
          break;
      }
      if (count == 8)
        std::memcpy(dst + 8 * byte, &s, 8);
      else
        std::memcpy(dst + 8 * byte, &s, count);
    }
    p += 4 * rowBytes;
  }
  return true;
}

}  // namespace

void Screen::put(double x, double y, std::span<const std::int32_t> block, PutAction action) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
  if (putBlock(pixels_.data(), x, y, data, block.size_bytes(), action)) touchBlock(x, y, data);
}

void Screen::put(double x, double y, std::span<const std::int16_t> block, PutAction action) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(block.data());
  if (putBlock(pixels_.data(), x, y, data, block.size_bytes(), action)) touchBlock(x, y, data);
}

// The block just put from `data` at (x, y).
void Screen::touchBlock(double x, double y, const std::uint8_t* data) {
  const long long left = roundToInt(x), top = roundToInt(y);
  touch(left, top, left + (data[0] | (data[1] << 8)) - 1, top + (data[2] | (data[3] << 8)) - 1);
}

}  // namespace kolvex
