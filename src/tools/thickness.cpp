#include "tools/thickness.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/line_input.h"
#include "machine/numbers.h"
#include "program/layout.h"
#include "tools/option_boxes.h"

namespace kolvex {

namespace {

constexpr long kThinnest = 1, kThickest = 25;

// The question, with the radius the next dab takes now.
std::string thicknessPrompt(float radius) {
  return "Thickness 1-25 (now " + std::to_string(roundHalfEven(radius)) + ")";
}

}  // namespace

// The prompt borrows the menu strip: what it showed (the Paint box, or the
// Fill box whose OFF press fired this cell's slot too) is put back as it was
// afterwards, and the tool and the option slots are left alone. An answer
// outside 1 to 25 is never dropped unseen: the strip says so and asks again,
// and only an empty answer leaves the radius as it was without a word.
void thicknessCommand(Program& program) {
  Screen& s = program.screen;
  const ScreenRect& strip = kMenuStrip;
  std::vector<std::int32_t> shown((imageBlockBytes(strip.width(), strip.height()) + 3) / 4);
  s.copyOut(strip.x1, strip.y1, strip.x2, strip.y2, shown);
  std::string note;
  for (;;) {
    promptInStrip(program);
    const std::string prompt = note + thicknessPrompt(program.app.brushRadius);
    const std::optional<float> answer = inputNumberOrBlank(program.machine, prompt, kStripArea);
    if (!answer) break;
    const long radius = roundHalfEven(*answer);
    if (radius >= kThinnest && radius <= kThickest) {
      program.app.brushRadius = static_cast<float>(radius);
      break;
    }
    note = "Outside 1-25.  ";
  }
  s.put(strip.x1, strip.y1, shown, PutAction::Pset);
}

}  // namespace kolvex
