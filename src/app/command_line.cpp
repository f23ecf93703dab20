// Placeholder: being written.
#include "app/command_line.h"

namespace kolvex {

int runMain(int, char**) {
  return 0;
}

}  // namespace kolvex
