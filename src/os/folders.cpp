#include "os/folders.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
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

int renameIfFree(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

}  // namespace kolvex
