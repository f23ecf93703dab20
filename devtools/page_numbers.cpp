// Build-time tool: the numbers the page's JavaScript shares with the program
// written out as an ES module, so that the page holds no copy of its own.
//
//   page_numbers OUT.mjs
//
// The event kinds, the requests and the first line of the page's picture
// file come from hosts/web/page_events.h, the screen's size from
// machine/host.h, the canvas rectangle from program/layout.h, the name of the
// atomic writer's temporary files from os/atomic_file.h, the characters a
// typed line takes from machine/line_input.h and text/cp437.h.
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "hosts/web/page_events.h"
#include "machine/host.h"
#include "machine/line_input.h"
#include "os/atomic_file.h"
#include "program/layout.h"
#include "text/cp437.h"

namespace {

#define KOLVEX_PAGE_MEMBER(name, number) "  " #name ": " #number ",\n"

constexpr const char* kEventKinds = KOLVEX_PAGE_EVENT_KINDS(KOLVEX_PAGE_MEMBER);
constexpr const char* kRequestKinds = KOLVEX_PAGE_REQUESTS(KOLVEX_PAGE_MEMBER);

#undef KOLVEX_PAGE_MEMBER

// `text` as a JavaScript string literal.
std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n')
      out += "\\n";
    else if (byte < 0x20 || byte == 0x7F)
      out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Every character a typed line takes, as the page gets it (UTF-8): each one
// that has a place in code page 437 (all of them below U+10000) at or above
// the line's first character.
std::string lineCharacters() {
  std::string out;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no characters
    const std::string text = utf8(c);
    const std::optional<unsigned char> ch = kolvex::cp437OfCharacter(text);
    if (ch && *ch >= kolvex::kFirstLineCharacter) out += text;
  }
  return out;
}

std::string pageNumbers() {
  std::ostringstream out;
  out << "// Made by devtools/page_numbers.cpp from src/hosts/web/page_events.h,\n"
         "// src/machine/host.h, src/program/layout.h, src/os/atomic_file.h,\n"
         "// src/machine/line_input.h and src/text/cp437.cpp: change them there.\n\n"
         "// The kinds of event the page queues for the program's reads.\n"
         "export const EventKind = Object.freeze({\n"
      << kEventKinds
      << "});\n\n"
         "// The requests a Request event carries (its first value).\n"
         "export const RequestKind = Object.freeze({\n"
      << kRequestKinds
      << "});\n\n"
         "// The screen's size in pixels.\n"
         "export const SCREEN = Object.freeze({ width: "
      << kolvex::kScreenWidth << ", height: " << kolvex::kScreenHeight
      << " });\n\n"
         "// The canvas: the picture's part of the screen, its top-left pixel and size.\n"
         "export const CANVAS = Object.freeze({ x: "
      << kolvex::kCanvas.x1 << ", y: " << kolvex::kCanvas.y1
      << ", width: " << kolvex::kCanvas.width() << ", height: " << kolvex::kCanvas.height()
      << " });\n\n"
         "// The first line of the page's own picture file (the canvas kept in the\n"
         "// browser): then the width and height, then a byte a pixel.\n"
         "export const CANVAS_FILE_MAGIC = "
      << quoted(kolvex::page::kCanvasFileMagic)
      << ";\n\n"
         "// The atomic writer's temporary beside a file it writes: the prefix, the\n"
         "// file's name, the suffix with its X's made letters and digits.\n"
         "export const TEMPORARY = Object.freeze({ prefix: "
      << quoted(kolvex::kTemporaryPrefix) << ", suffix: " << quoted(kolvex::kTemporarySuffix)
      << " });\n\n"
         "// Every character a typed line takes (the program's character set is\n"
         "// code page 437); the others do nothing there.\n"
         "export const LINE_CHARACTERS = "
      << quoted(lineCharacters()) << ";\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_numbers OUT.mjs\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << pageNumbers();
  if (!out.flush()) {
    std::cerr << "page_numbers: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
