// Placeholder: being written.
#include "platform/headless/script.h"

namespace kolvex {

ScriptError::ScriptError(int l, const std::string& m) : std::runtime_error(m), line(l) {}
std::vector<ScriptLine> parseScript(std::string_view) {
  return {};
}
std::string utf8ToCp437(std::string_view t) {
  return std::string(t);
}
std::string cp437ToUtf8(unsigned char c) {
  return std::string(1, static_cast<char>(c));
}

}  // namespace kolvex
