// Placeholder: being written.
#include "platform/line_input.h"
#include "platform/platform.h"

namespace kolvex {

// The result is a copy of its own, so it stays valid after the text behind `line` is gone.
std::optional<std::string> parseTextItem(std::string_view line) {
  return std::string(line);
}
std::optional<float> parseNumberItem(std::string_view) {
  return 0.0f;
}
std::string inputText(Platform&, std::string_view) {
  return {};
}
float inputNumber(Platform&, std::string_view) {
  return 0;
}

}  // namespace kolvex
