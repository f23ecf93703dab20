// Placeholder: being written.
#include "ui/widgets.h"

namespace kolvex {

void drawBar(Program&, float, float, float, const std::string&) {}
void setDacColour(Program&, float, float, float, float) {}

}  // namespace kolvex
