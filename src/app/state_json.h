// The state record as JSON, for --state.
#pragma once

#include <string>

#include "program/program.h"

namespace kolvex {

std::string stateJson(const Program& program);

}  // namespace kolvex
