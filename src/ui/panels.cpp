// Placeholder: being written.
#include "ui/panels.h"

namespace kolvex {

void drawPanel(Program&, const std::string&) {}

}  // namespace kolvex
