#include "mouse/mouse_gateway.h"

#include <charconv>

#include "machine/errors.h"

namespace kolvex {

// push bp / mov bp,sp / push si / push di / load AX, BX, CX, DX through the
// four argument addresses / int 21h (patched to 33h) / store the four
// registers back / pop di / pop si / pop bp / retf 8.
const std::array<std::string_view, 3> kMouseRoutineText = {
    " 55,8b,ec,56,57,8b,76,0c,8b,04,8b,76,0a,8b,1c,8b,76,08,8b,0c,8b,76,06,8b",
    " 14,cd,21,8b,76,0c,89,04,8b,76,0a,89,1c,8b,76,08,89,0c,8b,76,06,89,14,5f",
    " 5e,5d,ca,08,00",
};

void loadMouseRoutine(Program& program) {
  std::size_t i = 0;
  for (std::string_view line : kMouseRoutineText) {
    line.remove_prefix(1);  // the reader drops the line's leading blank
    while (!line.empty() && i < program.mouseCodeArea.size()) {
      std::size_t comma = line.find(',');
      std::string_view item = line.substr(0, comma);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      unsigned value = 0;
      std::from_chars(item.data(), item.data() + item.size(), value, 16);  // "&H" + item
      program.mouseCodeArea[i++] = static_cast<std::uint8_t>(value);
      line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
    }
  }
}

void callMouseDriver(Program& program, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                     std::int16_t& dx) {
  auto& code = program.mouseCodeArea;
  if (code[0] == 0 && code[1] == 0) throw MouseStop{"Mouse error, program stopped"};
  code[26] = 0x33;  // INT 21h becomes INT 33h
  // The routine loads the four registers from the variables, raises the
  // mouse interrupt and stores the registers back: our driver does the same.
  program.machine.mouseInterrupt(ax, bx, cx, dx);
}

}  // namespace kolvex
