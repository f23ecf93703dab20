/*
 * Gathers the screen's and the mouse's state into one Frame for the host. Both key reads do so
 * first, so a wait begins with the current picture.
 */
#include "platform/platform.h"

namespace kolvex {

void Platform::present() {
  Frame frame;
  frame.pixels = screen.pixels();
  frame.palette = screen.palette();
  frame.generation = screen.generation();
  frame.pointerShown = mouse.shown();
  frame.pointerX = mouse.x();
  frame.pointerY = mouse.y();
  frame.pointerRange = mouse.range();
  machine.present(frame);
}

std::string Platform::readKey() {
  present();
  return machine.readKey();
}

std::string Platform::waitKey() {
  present();
  return machine.waitKey();
}

}  // namespace kolvex
