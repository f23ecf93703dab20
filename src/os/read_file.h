// Reading a file whole, and telling whether two names stand for one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kolvex {

// Which file a name stands for: its device and its inode.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file `name` stands for, a link followed; nullopt when there is none.
std::optional<FileIdentity> fileIdentity(const std::string& name);

// What readWholeFile made of a file.
struct WholeFile {
  // The step at which the reading failed: opening it; its kind (no plain
  // file, or none that could be looked at); its size (over the limit, at the
  // start or as it grew); reading it.
  enum class Step { None, Open, Kind, Size, Read };
  Step failedStep = Step::None;
  int error = 0;          // the errno of a failed open or read
  FileIdentity identity;  // of the file, once it is open
};

// Reads the plain file `name` whole into `data`, whose room is used again.
// Only a plain file is read: a folder, a device or a pipe is refused without
// waiting on it. A file of more than `limit` bytes is refused too.
WholeFile readWholeFile(const std::string& name, std::size_t limit, std::string& data);

// Opens the plain file `name` to be read as a stream, refused as
// readWholeFile refuses it: a folder, a device or a pipe, without waiting on
// it. The stream (reads block as usual), or null with `why` saying which
// step failed (Open with the errno, or Kind).
std::FILE* openPlainFile(const std::string& name, WholeFile& why);

// Why a file could not be read, in words ("No such file or directory",
// "not a plain file", ...).
std::string readFailureText(const WholeFile& read);

}  // namespace kolvex
