// Writing a file so that a crash or a failure never leaves it half written.
//
// The bytes go to a temporary file beside the target. Only once it is whole
// is it synced to the disk and renamed over the target, and the folder is
// synced so that the rename itself lasts. Until then the target, if there is
// one, stays as it was; a file that is never committed leaves nothing behind
// (only a crash can leave the temporary, a hidden ".NAME.XXXXXX" beside it).
//
// Every file the program writes goes through here: saves, PNG output,
// recordings, state records.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kolvex {

// The temporary's name: this prefix, the target's name (its first 200
// bytes), then this suffix with its X's made unique by mkostemp (letters
// and digits). Whoever lists a folder tells a temporary by this pattern.
inline constexpr std::string_view kTemporaryPrefix = ".";
inline constexpr std::string_view kTemporarySuffix = ".XXXXXX";

class AtomicFile {
 public:
  // The step at which a commit failed.
  enum class Step { None, Write, Sync, Rename };

  AtomicFile() = default;
  ~AtomicFile();  // a file not committed is discarded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the file that will replace `target`, with permissions `mode`
  // (the caller's choice: an existing target's, or 0666 less the umask).
  // 0, or the errno of the failure.
  int open(const std::string& target, mode_t mode);
  // Adds bytes. The first failure is kept and returned by every later call
  // and by commit(). 0, or the errno.
  int write(std::string_view bytes);
  // Syncs, closes and renames the file over its target, then syncs the
  // folder. 0, or the errno of the failure (failedStep() says where); on a
  // failure the temporary is gone and the target is as it was.
  int commit();
  // Drops the file; the target is as it was.
  void discard();

  bool isOpen() const { return fd_ >= 0; }
  Step failedStep() const { return failedStep_; }
  const std::string& target() const { return target_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  mode_t mode_ = 0644;
  Step failedStep_ = Step::None;
  std::string target_, temporary_;
};

// An output stream onto an AtomicFile, for a file that is written a piece at
// a time while the program runs (a recording): each flush hands what the
// stream holds to the temporary, and commit() puts the file in place of its
// target. A failed write sets the stream's badbit; commit() reports it.
class AtomicFileStream : public std::ostream {
 public:
  AtomicFileStream();
  ~AtomicFileStream() override;  // a file not committed is discarded

  // AtomicFile::open.
  int open(const std::string& target, mode_t mode);
  // Flushes, then AtomicFile::commit. 0, or the errno of the first failure.
  int commit();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(AtomicFile& file);

   protected:
    int_type overflow(int_type ch) override;
    int sync() override;

   private:
    AtomicFile& file_;
    std::array<char, 4096> bytes_{};
  };

  AtomicFile file_;
  Buffer buffer_;
};

// Replaces `path` with `bytes` whole, through AtomicFile, with an existing
// plain file's permissions. A name resolveOutputTarget refuses (a folder, a
// device, a pipe, a file that may not be written) is left as it is. "", or
// why the file was not written.
std::string replaceFile(const std::string& path, std::string_view bytes);

// The permissions a new file gets: 0666 less the process's umask.
mode_t newFileMode();

// The text of an errno ("No such file or directory").
std::string errorText(int err);

}  // namespace kolvex
