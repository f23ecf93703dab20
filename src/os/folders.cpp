#include "os/folders.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {

void setFileMask(mode_t mask) {
  ::umask(mask);
}

bool enterFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0777);  // already there, or entering it fails below
  return ::chdir(folder.c_str()) == 0;
}

}  // namespace kolvex
