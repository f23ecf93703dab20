#include "os/folders.h"

#include <cerrno>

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

int reserveFile(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  ::fchmod(fd, mode);  // whatever the umask
  ::close(fd);
  return 0;
}

}  // namespace kolvex
