/*
 * Turns text into a one-line form for messages. shownText walks the input one character at a time:
 * utf8Length decodes the next sequence or rejects it, and the outcome decides between a plain
 * copy, a short escape and appendHex. The limit counts input bytes, so the escaped output can be
 * longer than it.
 */
#include "text/shown_text.h"

#include <cstdint>

namespace kolvex {

namespace {

// The length of the UTF-8 sequence at the start of `s` and the character it
// encodes; 0 when it is none (a stray, overlong or cut sequence).
std::size_t utf8Length(std::string_view s, std::uint32_t& character) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // `s` must not be empty; shownText's loop condition ensures that.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) {
    character = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, character = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, character = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, character = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    character = (character << 6) | (byte(i) & 0x3F);
  }
  // `min` catches overlong forms: C0 AF decodes to 0x2F, below 0x80, and is refused.
  if (character < min || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return 0;
  return length;
}

// Characters a terminal acts on or that turn the text around.
bool unprintable(std::uint32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    // Where char is signed, a byte such as 0xE9 would otherwise give a negative index.
    const auto b = static_cast<unsigned char>(ch);
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

}  // namespace

std::string shownText(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t c = 0;
    std::size_t length = utf8Length(text.substr(i), c);
    // Tested before anything is appended, so a character straddling the limit is left out whole:
    // with limit 200, a 3-byte one starting at 199 is dropped.
    if (i + (length == 0 ? 1 : length) > limit) break;
    if (length == 0) {
      appendHex(out, text.substr(i, 1));
      // Only the one bad byte is consumed, so decoding resumes at the next.
      length = 1;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (unprintable(c)) {
      appendHex(out, text.substr(i, length));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  if (i < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace kolvex
