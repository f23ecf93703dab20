// The state record as JSON, for --state.
#pragma once

#include <string>

#include "core/program.h"

namespace kolvex {

std::string stateJson(const Program& program);

}  // namespace kolvex
