#include "os/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {

namespace {

FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Closes the file when the reading ends, however it ends.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

WholeFile readWholeFile(const std::string& name, std::size_t limit, std::string& data) {
  WholeFile result;
  const auto fail = [&](WholeFile::Step step, int error) {
    result.failedStep = step;
    result.error = error;
    return result;
  };
  // Not blocking: a pipe with no writer opens at once (and is then refused).
  const OpenFile file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd() < 0) return fail(WholeFile::Step::Open, errno);
  struct stat st;
  if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(WholeFile::Step::Kind, 0);
  if (static_cast<std::size_t>(st.st_size) > limit) return fail(WholeFile::Step::Size, 0);
  result.identity = identityOf(st);
  // Read straight into the buffer, sized from the file (one byte more, to see
  // its end at once); a file that grows meanwhile gets more room.
  std::size_t got = 0;
  data.resize(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    if (got == data.size()) {
      if (data.size() > limit) return fail(WholeFile::Step::Size, 0);
      data.resize(std::min(2 * data.size(), limit + 1));
    }
    const ssize_t n = ::read(file.fd(), data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(WholeFile::Step::Read, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return result;
}

std::FILE* openPlainFile(const std::string& name, WholeFile& why) {
  why = {};
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why.failedStep = WholeFile::Step::Open;
    why.error = errno;
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why.failedStep = WholeFile::Step::Kind;
    return nullptr;
  }
  why.identity = identityOf(st);
  // A plain file never blocks; the flag only kept the open from waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    why.failedStep = WholeFile::Step::Open;
    why.error = errno;
    ::close(fd);
  }
  return file;
}

std::string readFailureText(const WholeFile& read) {
  switch (read.failedStep) {
    case WholeFile::Step::None:
      return "";
    case WholeFile::Step::Kind:
      return "not a plain file";
    case WholeFile::Step::Size:
      return "too large";
    case WholeFile::Step::Open:
    case WholeFile::Step::Read:
      break;
  }
  return std::strerror(read.error);
}

}  // namespace kolvex
