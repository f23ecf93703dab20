// Placeholder: being written.
#include "platform/headless/headless_machine.h"
#include "platform/errors.h"

namespace kolvex {

// The script is taken by value and moved in, so a caller that hands over a temporary pays for no
// copy of its lines.
HeadlessMachine::HeadlessMachine(std::vector<ScriptLine> s, HeadlessOptions o)
    : script_(std::move(s)), options_(o) {}
void HeadlessMachine::present(const Frame& f) {
  lastFrame_ = f;
}
// Leaves by exception: the caller gets no sample back.
PointerSample HeadlessMachine::readPointer() {
  throw ProgramEnd{0};
}
void HeadlessMachine::warpPointer(int, int) {}
std::string HeadlessMachine::readKey() {
  return {};
}
std::string HeadlessMachine::waitKey() {
  throw ProgramEnd{0};
}
void HeadlessMachine::flushKeys() {}
double HeadlessMachine::timeOfDay() {
  return 0;
}
Date HeadlessMachine::today() {
  return {};
}

}  // namespace kolvex
