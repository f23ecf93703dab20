// Placeholder: being written.
#include "ui/menus.h"

namespace kolvex {

void drawMenu(Program&, const std::string&, const std::string&) {}

}  // namespace kolvex
