// One channel of the file facility: what the channel table, the item
// reader and the record writer share. Only their own files include this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "machine/file_channels.h"
#include "os/atomic_file.h"
#include "os/read_file.h"

namespace kolvex {

// Room an output channel's text starts with: a picture file is 150-170 KB.
constexpr std::size_t kOutputRoom = 256 * 1024;
// The most room a closed channel's buffers keep for the next one.
constexpr std::size_t kKeptRoom = 4 * 1024 * 1024;

// An output channel's text: the whole file, put together in memory and
// written at close. Unlike a std::string its room is not cleared before it
// is written into.
class TextBuffer {
 public:
  // Room for `n` more bytes at the end; write them there, then call grow.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) {
      std::size_t capacity = std::max({capacity_ * 2, size_ + n, kOutputRoom});
      std::unique_ptr<char[]> bytes(new char[capacity]);  // not cleared: written before read
      if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
      bytes_ = std::move(bytes);
      capacity_ = capacity;
    }
    return bytes_.get() + size_;
  }
  void grow(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
  void append(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  void push(char c) {
    *room(1) = c;
    ++size_;
  }
  std::string_view text() const { return {bytes_.get(), size_}; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  std::size_t capacity() const { return capacity_; }
  void release() { *this = TextBuffer(); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};

struct FileChannels::Channel {
  FileMode mode = FileMode::Input;
  std::string name;                      // as given to open
  std::filesystem::path absolute;        // the name made absolute, to tell two channels on one file
  std::optional<FileIdentity> identity;  // of the file, when it exists

  // Input: the whole file, the read position, and the end of the last byte
  // that is not a blank or a line end (no item can start at or after it).
  std::string data;
  std::size_t pos = 0;
  std::size_t contentEnd = 0;

  // Output: the file that will replace the target, its text (written at
  // close), and the first error met (0: none).
  AtomicFile out;
  TextBuffer pending;
  int error = 0;

  // Ready for another file, the buffers' room kept.
  void reset() {
    mode = FileMode::Input;
    name.clear();
    absolute.clear();
    identity.reset();
    data.clear();
    pos = contentEnd = 0;
    out.discard();
    pending.clear();
    error = 0;
    // Room for an unusually large file is not worth keeping.
    if (data.capacity() > kKeptRoom) std::string().swap(data);
    if (pending.capacity() > kKeptRoom) pending.release();
  }
};

inline bool isLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// A blank between items is a space; a tab is a character of an item like
// any other.
inline bool isSpace(char c) {
  return c == ' ';
}

}  // namespace kolvex
