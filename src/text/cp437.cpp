// Code page 437 and UTF-8: what typed text and the state record's texts go
// through between the program and the world outside.
#include "text/cp437.h"

#include <array>
#include <optional>
#include <utility>

namespace kolvex {

namespace {

// The Unicode character that each code page 437 byte shows. 0x00 is NUL;
// 0x01 to 0x1F and 0x7F are the glyphs the VGA font draws for them.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Look-alike characters that people type for the ones in the table.
constexpr std::array<std::pair<char32_t, unsigned char>, 5> kCp437Aliases = {{
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x2205, 0xED},  // empty set for phi
    {0x2208, 0xEE},  // element of for epsilon
}};

std::optional<unsigned char> unicodeToCp437(char32_t c) {
  // ASCII must bypass the table, which holds glyphs for the control bytes: a tab (U+0009) is not
  // in it and would otherwise find no place.
  if (c < 0x80) return static_cast<unsigned char>(c);
  // The search includes the control glyphs, so U+263A gives byte 0x01, and what cp437ToUtf8 writes
  // for a byte comes back as that byte.
  for (int i = 0; i < 256; ++i)
    if (kCp437[static_cast<std::size_t>(i)] == c) return static_cast<unsigned char>(i);
  for (const auto& [from, to] : kCp437Aliases)
    if (from == c) return to;
  return std::nullopt;
}

// Decodes one UTF-8 character at `pos` (advancing it); a malformed sequence
// gives nullopt and skips one byte.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
  // Plain char may be signed; without the cast a byte such as 0xE2 could turn negative and spoil
  // the mask tests and shifts below. The caller must pass a `pos` inside the text, since the first
  // byte is read unchecked.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  int extra = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    // The lead byte tells how many continuation bytes follow and holds the top bits of the
    // character.
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a character.
    ++pos;
    return std::nullopt;
  }
  // pos + extra is the index of the last byte needed. A text cut off after E2 82 fails here for
  // E2, then 82 fails as a lead byte, so utf8ToCp437 writes two '?'.
  if (pos + static_cast<std::size_t>(extra) >= text.size()) {
    ++pos;
    return std::nullopt;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = byte(pos + static_cast<std::size_t>(i));
    if ((b & 0xC0) != 0x80) {
      // Skipping just the lead byte lets the byte that broke the sequence be decoded by itself: C3
      // 41 gives a failure and then 'A'.
      ++pos;
      return std::nullopt;
    }
    // Six more bits per byte: E2 82 A7 goes from 0x02 to 0x82 to 0x20A7, which the table holds at
    // 0x9E.
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest value that needs each count of continuation bytes. It rejects overlong forms: C0
  // AF would decode to 0x2F, below the 0x80 required for two bytes. Surrogates and values past
  // 0x10FFFF also get through the bit tests above and are stopped here.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

// The inverse of decodeUtf8, without its checks: the caller must pass a valid character, as the
// entries of kCp437 are. U+00E9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf8ToCp437(std::string_view text) {
  std::string out;
  // Each pass eats at least one byte and writes exactly one, so the result cannot outgrow the
  // input.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> c = decodeUtf8(text, pos);
    // Malformed bytes and characters without a place both end up as nullopt, and so as '?'.
    std::optional<unsigned char> ch = c ? unicodeToCp437(*c) : std::nullopt;
    out += static_cast<char>(ch ? *ch : '?');
  }
  return out;
}

std::optional<unsigned char> cp437OfCharacter(std::string_view text) {
  // decodeUtf8 reads the byte at `pos` without a check, so empty text has to stop here.
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  std::optional<char32_t> c = decodeUtf8(text, pos);
  // Bytes left over mean more than one character, which is refused rather than cut short.
  if (!c || pos != text.size()) return std::nullopt;
  return unicodeToCp437(*c);
}

std::string cp437ToUtf8(unsigned char ch) {
  std::string out;
  // Control bytes come out as their glyphs: 0x0A gives U+25D9, not a line feed.
  appendUtf8(out, kCp437[ch]);
  return out;
}

std::string cp437NameToUtf8(std::string_view name) {
  std::string out;
  // Only a starting size: a byte from 0x80 up grows to two or three bytes.
  out.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else
      appendUtf8(out, kCp437[byte]);
  }
  return out;
}

std::string utf8OrCp437(std::string_view text) {
  // decodeUtf8 advances `pos` itself. One malformed sequence anywhere sends the whole text through
  // the code page: "caf" followed by 0x82 fails at 0x82 and comes back ending in U+00E9. Bytes
  // that happen to form valid UTF-8 are kept unchanged.
  for (std::size_t pos = 0; pos < text.size();)
    if (!decodeUtf8(text, pos)) return cp437NameToUtf8(text);
  return std::string(text);
}

}  // namespace kolvex
