/*
 * Wraps the system calls that make, check and claim folders and file names. The functions that
 * return an int give 0 or the errno of the step that failed, while withHomeAsTilde and
 * userTempFolder work on text and the environment and leave the disk alone.
 */
#include "os/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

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

int privateFolder(const std::string& path, int levels, bool make) {
  std::vector<std::filesystem::path> chain{std::filesystem::path(path).lexically_normal()};
  // A path ending in a slash has an empty last part; dropping it makes "a/b/" name the folder
  // "a/b".
  if (chain.back().filename().empty()) chain.back() = chain.back().parent_path();
  // The chain runs from the outermost folder inwards, so each mkdir below finds its parent made.
  // With levels 2, "/x/kolvex/unsaved" gives "/x/kolvex" and then the path itself; the root is
  // never added.
  for (int i = 1; i < levels && chain.front().has_relative_path(); ++i)
    chain.insert(chain.begin(), chain.front().parent_path());
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(chain.front().parent_path(), ec);
    if (ec) return ec.value();
  }
  for (const std::filesystem::path& folder : chain) {
    if (make && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st {};
    // lstat looks at the name itself, where stat would follow a link and hide it from the next
    // test.
    if (::lstat(folder.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (st.st_uid != ::geteuid()) return EPERM;
    if (make && (st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return errno;
  }
  return 0;
}

std::string withHomeAsTilde(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return path;
  std::string prefix = std::filesystem::path(home).lexically_normal().string();
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  // With "/" as home the path stays as it is.
  if (prefix == "/") return path;
  if (path == prefix) return "~";
  // The slash test keeps "/home/annex" from counting as inside "/home/ann".
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
      path[prefix.size()] == '/')
    return "~" + path.substr(prefix.size());
  return path;
}

std::string userTempFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  // For the name "kolvex" and user number 1000 this gives "/tmp/kolvex-1000".
  return (std::filesystem::path(base) / (name + "-" + std::to_string(::geteuid()))).string();
}

int reserveFile(const std::string& path, mode_t mode) {
  // O_EXCL makes the test for a free name and the creation one step, and it fails on a link even
  // if that leads nowhere.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  ::fchmod(fd, mode);  // whatever the umask
  ::close(fd);
  return 0;
}

int renameIfFree(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
#else
  // No renameat2 (the web build's library): a new link is made only where
  // nothing is, then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
#endif
}

}  // namespace kolvex
