/*
 * Gathers the screen, the mouse driver's state and the line input's typing point into one
 * Presentation, and hands it to the host before a key or the pointer is read. Presenting also
 * takes the screen's damage, so each hand-over carries only what was added since the one before.
 */
#include "machine/machine.h"

namespace kolvex {

Presentation Machine::presentation() const {
  Presentation presentation;
  presentation.pixels = screen.pixels();
  presentation.palette = screen.palette();
  presentation.generation = screen.generation();
  presentation.pointerShown = mouse.shown();
  presentation.pointerX = mouse.x();
  presentation.pointerY = mouse.y();
  presentation.pointerRange = mouse.range();
  presentation.textCursorShown = textCursor_;
  presentation.textCursorX = textCursorX_;
  presentation.textCursorY = textCursorY_;
  presentation.refusedKeys = refusedKeys_;
  return presentation;
}

void Machine::present() {
  Presentation now = presentation();
  // Taking the damage empties it, so it is done here and not in presentation(), which is const and
  // can be called without using it up.
  now.damage = screen.takeDamage();
  presentedGeneration_ = now.generation;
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
      // The driver's clamped position is sent, not cx and dx: with a horizontal range of 0..319, a
      // request for x = 400 puts the host's pointer at 319.
      host_.warpPointer(mouse.x(), mouse.y());
      break;
    default:
      mouse.interrupt(ax, bx, cx, dx);
      break;
  }
}

}  // namespace kolvex
