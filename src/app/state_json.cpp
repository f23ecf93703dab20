/*
 * Appends the state to one string in a fixed order: tool settings, option slots, mouse, date and
 * palette entry from `program.app`, then text colour, cursor and DAC from `program.screen`. Keys
 * and punctuation are literals, while every value goes through number() or string(), so the rules
 * for JSON's number and text forms sit in those two. The program is only read.
 */
#include "app/state_json.h"

#include <cmath>
#include <cstdio>

#include "text/cp437.h"

namespace kolvex {

namespace {

// Whole numbers (all the program stores) print without a fraction; anything
// else prints with the digits a single-precision number holds.
std::string number(double v) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(v)) return "null";
  char buf[40];
  // Catches negative zero too, which "%.0f" would print as "-0".
  if (v == 0) return "0";
  // Below 1e15 a whole number needs at most 15 digits; a larger one takes the other branch, 1e20
  // printing as 1e+20.
  if (v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// The program's texts are code page 437: control characters go out as
// escapes, the others as the Unicode characters they show.
std::string string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Plain char may be signed: bytes from 0x80 up would turn negative and pass the `< 0x20` test.
    const auto ch = static_cast<unsigned char>(c);
    if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\\') {
      out += "\\\\";
    } else if (ch < 0x20 || ch == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else if (ch < 0x80) {
      out += c;
    } else {
      out += cp437ToUtf8(ch);
    }
  }
  return out + "\"";
}

}  // namespace

std::string stateJson(const Program& program) {
  const AppState& app = program.app;
  const Screen& screen = program.screen;
  std::string j = "{\n";
  j += "  \"tool\": " + number(app.tool) + ",\n";
  j += "  \"colour\": " + number(app.colour) + ",\n";
  j += "  \"brushRadius\": " + number(app.brushRadius) + ",\n";
  j += "  \"filler\": " + number(app.filler) + ",\n";
  j += "  \"optionSlots\": [\n";
  // JSON allows no comma after the last element; with no slots the brackets stay empty.
  for (std::size_t i = 0; i < app.optionSlots.size(); ++i) {
    const OptionSlot& s = app.optionSlots[i];
    j += "    {\"command\": " + string(s.command) + ", \"x1\": " + number(s.x1) +
         ", \"y1\": " + number(s.y1) + ", \"x2\": " + number(s.x2) + ", \"y2\": " + number(s.y2) +
         "}" + (i + 1 < app.optionSlots.size() ? ",\n" : "\n");
  }
  j += "  ],\n";
  j += "  \"mouse\": {\"x\": " + number(app.mouse.x) + ", \"y\": " + number(app.mouse.y) +
       ", \"buttons\": " + number(app.mouse.buttons) + "},\n";
  j += "  \"dateText\": " + string(app.dateText) + ",\n";
  j += "  \"paletteEntry\": [" + number(app.paletteEntry[0]) + ", " + number(app.paletteEntry[1]) +
       ", " + number(app.paletteEntry[2]) + "],\n";
  j += "  \"textColour\": " + number(screen.textColour()) + ",\n";
  j += "  \"cursor\": {\"row\": " + number(screen.cursorRow()) +
       ", \"column\": " + number(screen.cursorColumn()) + "},\n";
  j += "  \"dac\": [\n";
  for (int i = 0; i < 16; ++i) {
    // The levels go out unscaled, as the DAC holds them.
    const Rgb6 c = screen.dac(i);
    j += "    [" + number(c.r) + ", " + number(c.g) + ", " + number(c.b) + "]" +
         (i < 15 ? ",\n" : "\n");
  }
  j += "  ]\n}\n";
  return j;
}

}  // namespace kolvex
