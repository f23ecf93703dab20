// Placeholder: being written.
#include "tools/option_boxes.h"

namespace kolvex {

void openPaintBox(Program&) {}
void openFillBox(Program&) {}
void openTitleBox(Program&, const std::string&, float) {}

}  // namespace kolvex
