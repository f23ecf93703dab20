#include "machine/machine.h"

namespace kolvex {

Presentation Machine::frame() const {
  Presentation frame;
  frame.pixels = screen.pixels();
  frame.palette = screen.palette();
  frame.generation = screen.generation();
  frame.pointerShown = mouse.shown();
  frame.pointerX = mouse.x();
  frame.pointerY = mouse.y();
  frame.pointerRange = mouse.range();
  frame.textCursorShown = textCursor_;
  frame.textCursorX = textCursorX_;
  frame.textCursorY = textCursorY_;
  frame.refusedKeys = refusedKeys_;
  return frame;
}

void Machine::present() {
  Presentation now = frame();
  now.damage = screen.takeDamage();
  host_.present(now);
}

std::string Machine::readKey() {
  present();
  return host_.readKey();
}

std::string Machine::waitKey() {
  present();
  return host_.waitKey();
}

void Machine::mouseInterrupt(std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                             std::int16_t& dx) {
  switch (ax) {
    case 3:
      present();
      mouse.takeReading(host_.readPointer(), bx, cx, dx);
      break;
    case 4:
      mouse.interrupt(ax, bx, cx, dx);
      host_.warpPointer(mouse.x(), mouse.y());
      break;
    default:
      mouse.interrupt(ax, bx, cx, dx);
      break;
  }
}

}  // namespace kolvex
