/*
 * Turns a command word into calls of the mouse driver, with the function number in ax. "get"
 * stores the buttons and position in program.app.mouse, and "coord" prints that stored position
 * without asking the driver, so a "get" has to come first for fresh numbers. The driver's
 * registers come back through the same references, so what a caller passes for "position" or
 * "area" may change.
 */
#include "mouse/mouse_commands.h"

#include "machine/errors.h"
#include "mouse/mouse_gateway.h"

namespace kolvex {

void mouseCommand(Program& program, const std::string& command, std::int16_t& first,
                  std::int16_t& second, std::int16_t& third, std::int16_t& fourth) {
  std::int16_t ax = 0, scratchB = 0, scratchC = 0, scratchD = 0;
  MouseState& m = program.app.mouse;
  if (command == "get") {
    ax = 3;
    callMouseDriver(program, ax, m.buttons, m.x, m.y);
  } else if (command == "show") {
    ax = 1;
    callMouseDriver(program, ax, scratchB, scratchC, scratchD);
  } else if (command == "hide") {
    ax = 2;
    callMouseDriver(program, ax, scratchB, scratchC, scratchD);
  } else if (command == "position") {
    ax = 4;
    callMouseDriver(program, ax, scratchB, first, second);
  } else if (command == "area") {
    // Function 7 sets the horizontal limits and function 8 the vertical ones.
    ax = 7;
    std::int16_t zero = 0;
    callMouseDriver(program, ax, zero, first, second);
    ax = 8;
    callMouseDriver(program, ax, scratchB, third, fourth);
  } else if (command == "coord") {
    Screen& s = program.screen;
    s.setTextColour(third);
    s.locate(first, second);
    s.print("X", false);
    s.printNumber(m.x, false);
    s.print("Y", false);
    s.printNumber(m.y, false);
    s.print("    ", true);
    s.setTextColour(fourth);
  } else {
    throw MouseStop{"Error - Wrong mouse command"};
  }
}

void mouseCommand(Program& program, const std::string& command) {
  std::int16_t a = 0, b = 0, c = 0, d = 0;
  mouseCommand(program, command, a, b, c, d);
}

}  // namespace kolvex
