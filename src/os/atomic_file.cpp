/*
 * Carries bytes to a temporary file and puts it in the target's place by a rename. An AtomicFile
 * goes from open() through write() calls to commit() or discard(), and the first error stays in
 * error_, so a caller may check the commit alone. AtomicFileStream puts a buffer in front of the
 * same steps, and replaceFile runs them at once for bytes already in memory.
 */
#include "os/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/output_target.h"

namespace kolvex {

namespace fs = std::filesystem;

namespace {

// Room left in a file name for the temporary's marks.
constexpr std::size_t kMaxBaseName = 200;

}  // namespace

AtomicFile::~AtomicFile() {
  discard();
}

int AtomicFile::open(const std::string& target, mode_t mode) {
  discard();
  error_ = 0;
  failedStep_ = Step::None;
  const fs::path path(target);
  std::string base = path.filename().native();
  // The whole name is then at most 1 + 200 + 7 = 208 bytes, below the usual limit of 255.
  if (base.size() > kMaxBaseName) base.resize(kMaxBaseName);
  const std::string name = std::string(kTemporaryPrefix) + base + std::string(kTemporarySuffix);
  // The temporary shares the target's folder because a rename cannot cross file systems.
  std::string temporary = (path.parent_path() / name).native();
  // mkostemp writes the unique letters into the string itself and makes the file with mode 0600;
  // commit() sets the wanted mode.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = fd;
  mode_ = mode;
  target_ = target;
  temporary_ = std::move(temporary);
  return 0;
}

int AtomicFile::write(std::string_view bytes) {
  // After a failed commit the descriptor is gone but its error is still reported; without one the
  // answer is EBADF.
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  while (error_ == 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      failedStep_ = Step::Write;
      break;
    }
    // A write may take fewer bytes than asked: of 10 with 6 taken, the next round sends the other
    // 4.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return error_;
}

int AtomicFile::commit() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  // An earlier write error skips the sync and the rename, but the file is still closed and
  // unlinked.
  int err = error_;
  if (err == 0) {
    ::fchmod(fd_, mode_);
    // A file system that cannot sync (EINVAL, EROFS) has nothing to lose.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      err = errno;
      failedStep_ = Step::Sync;
    }
  }
  if (::close(fd_) != 0 && err == 0 && errno != EINTR) {
    err = errno;
    failedStep_ = Step::Sync;
  }
  fd_ = -1;
  if (err == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    err = errno;
    failedStep_ = Step::Rename;
  }
  if (err != 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    error_ = err;
    return err;
  }
  // With the name cleared, a later discard() has nothing to unlink.
  temporary_.clear();
  // Make the rename itself last: sync the folder that holds the file.
  const fs::path folder = fs::path(target_).parent_path();
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return 0;
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

AtomicFileStream::Buffer::Buffer(AtomicFile& file) : file_(file) {
  setp(bytes_.data(), bytes_.data() + bytes_.size());
}

AtomicFileStream::Buffer::int_type AtomicFileStream::Buffer::overflow(int_type ch) {
  // sync() empties the buffer first, so there is room for ch; an eof argument asks for the flush
  // alone.
  if (sync() != 0) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int AtomicFileStream::Buffer::sync() {
  const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  return file_.write(held) == 0 ? 0 : -1;
}

AtomicFileStream::AtomicFileStream() : std::ostream(nullptr), buffer_(file_) {
  // The base is built before buffer_, so it starts with no buffer; setting one here also clears
  // the badbit that caused.
  rdbuf(&buffer_);
}

AtomicFileStream::~AtomicFileStream() = default;

int AtomicFileStream::open(const std::string& target, mode_t mode) {
  clear();
  return file_.open(target, mode);
}

int AtomicFileStream::commit() {
  // On a stream already bad the flush does nothing, and the commit returns the error the file
  // kept.
  flush();
  return file_.commit();
}

std::string replaceFile(const std::string& path, std::string_view bytes) {
  // Only the permissions are taken from what is there: the name itself is
  // replaced, a link as well.
  const OutputTarget target = resolveOutputTarget(path);
  if (target.refusal != OutputTarget::Refusal::None) return refusalText(target);
  AtomicFile file;
  int err = file.open(path, target.mode);
  if (err == 0) err = file.write(bytes);
  if (err == 0) err = file.commit();
  return err == 0 ? std::string() : errorText(err);
}

mode_t newFileMode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string errorText(int err) {
  return std::strerror(err);
}

}  // namespace kolvex
