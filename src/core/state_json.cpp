// Placeholder: being written.
#include "core/state_json.h"

namespace kolvex {

std::string stateJson(const Program&) {
  return "{}";
}

}  // namespace kolvex
