// The channel table: opening, closing and finding channels. The item reader
// is in item_reader.cpp, the record writer in record_writer.cpp.
#include "machine/file_channels.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "machine/errors.h"
#include "machine/file_channel.h"
#include "machine/file_channels_plain.h"
#include "os/atomic_file.h"
#include "os/output_target.h"
#include "os/read_file.h"
#include "text/cp437.h"

namespace kolvex {

namespace fs = std::filesystem;

// Channel numbers the facility accepts.
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 255;
// An input file is held in memory whole; a picture file is well under 1 MB,
// so anything past this is refused with "Out of memory".
constexpr std::size_t kMaxInputFile = 64 * 1024 * 1024;

namespace {

// The end of the last byte that is not a blank or a line end (no item can
// start at or after it).
std::size_t contentEndOf(std::string_view data) {
  std::size_t end = data.size();
  while (end > 0 && (isSpace(data[end - 1]) || isLineEnd(data[end - 1]))) --end;
  return end;
}

int outputError(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    default:  // EACCES, EPERM, EROFS, EIO and the rest
      return kPathFileAccessError;
  }
}

fs::path absoluteName(std::string_view name) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(name), ec);
  if (ec) p = fs::path(name);
  return p.lexically_normal();
}

// Writes out the text; the first failure is kept in the channel.
void flushPending(FileChannels::Channel& ch) {
  if (ch.error != 0 || ch.pending.empty()) {
    ch.pending.clear();
    return;
  }
  if (int err = ch.out.write(ch.pending.text())) ch.error = outputError(err);
  ch.pending.clear();
}

// Writes out what is pending and commits the file over its target. Gives 0,
// or the error; on an error the target is left as it was.
int commitOutput(FileChannels::Channel& ch) {
  flushPending(ch);
  if (ch.error != 0) {
    ch.out.discard();
    return ch.error;
  }
  const int err = ch.out.commit();
  if (err == 0) return 0;
  if (ch.out.failedStep() == AtomicFile::Step::Rename)
    return err == ENOSPC || err == EDQUOT ? kDiskFull : kPathFileAccessError;
  return outputError(err);
}

}  // namespace

FileChannels::FileChannels() = default;

FileChannels::~FileChannels() {
  abandonAll();
}

void FileChannels::setMemoryInput(std::string name, std::string_view bytes) {
  memoryName_ = std::move(name);
  memoryBytes_ = bytes;
}

void FileChannels::clearMemoryInput() {
  memoryName_.clear();
  memoryBytes_ = {};
}

bool FileChannels::isOpen(int channel) const {
  return channels_.count(channel) != 0;
}

namespace {

// `name` in the base folder when it is relative (and a folder is given).
std::string inFolder(const std::string& folder, std::string name) {
  if (folder.empty() || name.empty() || name.front() == '/') return name;
  return (fs::path(folder) / name).string();
}

}  // namespace

std::string FileChannels::typedName(std::string_view typed) const {
  return inFolder(baseFolder_, cp437NameToUtf8(typed));
}

std::string FileChannels::typedNameToRead(std::string_view typed) const {
  std::string name = typedName(typed);
  std::string raw = inFolder(baseFolder_, std::string(typed));
  if (raw == name) return name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(name, ec)) && fs::exists(fs::symlink_status(raw, ec)))
    return raw;
  return name;
}

namespace {

constexpr const char* kOpen = "open";

// The error of a file that could not be read. Every refusal but a denied
// access reads as a missing file; a folder or a device is no file to read
// either.
int inputError(const WholeFile& read) {
  switch (read.failedStep) {
    case WholeFile::Step::Open:
      return read.error == EACCES || read.error == EPERM ? kPathFileAccessError : kFileNotFound;
    case WholeFile::Step::Kind:
      return kFileNotFound;
    case WholeFile::Step::Size:
      return kOutOfMemory;
    case WholeFile::Step::Read:
    case WholeFile::Step::None:
      break;
  }
  return kPathFileAccessError;
}

// Reads the whole file into the channel.
void openInput(FileChannels::Channel& ch, bool badName) {
  if (badName) raiseError(kFileNotFound, kOpen);
  const WholeFile read = readWholeFile(ch.name, kMaxInputFile, ch.data);
  if (read.failedStep != WholeFile::Step::None) raiseError(inputError(read), kOpen);
  ch.identity = read.identity;
  ch.contentEnd = contentEndOf(ch.data);
}

// Starts the file that will replace the target. The name is kept as given;
// a link is followed to the file it names (resolveOutputTarget), so that the
// file and not the link is replaced.
void openOutput(FileChannels::Channel& ch, bool badName) {
  const fs::path name(ch.name);
  if (badName || !name.has_filename() || name.filename() == "." || name.filename() == "..")
    raiseError(kBadFileName, kOpen);
  if (name.filename().native().size() > NAME_MAX) raiseError(kBadFileName, kOpen);
  const OutputTarget target = resolveOutputTarget(ch.name);
  if (target.refusal != OutputTarget::Refusal::None) raiseError(kPathFileAccessError, kOpen);
  if (target.exists)
    ch.identity = target.identity;
  else if (target.error == ENOTDIR)
    raiseError(kPathNotFound, kOpen);
  if (int err = ch.out.open(target.path, target.mode)) raiseError(outputError(err), kOpen);
}

}  // namespace

void FileChannels::open(std::string_view name, int channel, FileMode mode) {
  if (channel < kFirstChannel || channel > kLastChannel) raiseError(kBadFileNameOrNumber, kOpen);
  if (isOpen(channel)) raiseError(kFileAlreadyOpen, kOpen);

  std::unique_ptr<Channel> ch = spare_ ? std::move(spare_) : std::make_unique<Channel>();
  ch->mode = mode;
  ch->name = std::string(name);
  ch->absolute = absoluteName(name);
  bool badName = name.empty() || name.find('\0') != std::string_view::npos;

  // One file may be read on several channels at once, but a file that is
  // being written is open to nothing else: output of a file open on another
  // channel, and input of a file being written on another one, are refused.
  // (With no channel to compare with, the file's identity comes from the
  // opening itself below.)
  bool compared = false;
  for (const auto& [number, other] : channels_) {
    if (mode == FileMode::Input && other->mode == FileMode::Input) continue;
    if (!compared && !badName) ch->identity = fileIdentity(ch->name);
    compared = true;
    bool same = other->absolute == ch->absolute ||
                (ch->identity && other->identity && *ch->identity == *other->identity);
    if (same) raiseError(kFileAlreadyOpen, kOpen);
  }

  if (mode == FileMode::Input && !badName && !memoryName_.empty() && name == memoryName_) {
    // The input given from memory (setMemoryInput): no disk at all.
    ch->data.assign(memoryBytes_);
    ch->contentEnd = contentEndOf(ch->data);
  } else if (mode == FileMode::Input) {
    openInput(*ch, badName);
  } else {
    openOutput(*ch, badName);
  }
  channels_[channel] = std::move(ch);
}

FileChannels::Channel& FileChannels::channelFor(int channel, FileMode mode, const char* where) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != mode) raiseError(kBadFileNameOrNumber, where);
  return *it->second;
}

// A failed output raises its error here, after the temporary file has been
// removed (the target is left as it was); a failure seen by an earlier
// writeRecord is raised again.
void FileChannels::close(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  std::unique_ptr<Channel> ch = std::move(it->second);
  channels_.erase(it);
  const int err = ch->mode == FileMode::Output ? commitOutput(*ch) : 0;
  ch->reset();
  // The plain way makes every channel anew.
  if (!kPlainFileRoutines) spare_ = std::move(ch);
  if (err != 0) raiseError(err, "close");
}

// Closes every channel, even when one fails; the first failure is raised.
void FileChannels::closeAll() {
  int first = 0;
  while (!channels_.empty()) {
    try {
      close(channels_.begin()->first);
    } catch (const ProgramError& e) {
      if (first == 0) first = e.number;
    }
  }
  if (first != 0) raiseError(first, "closeAll");
}

void FileChannels::abandonAll() {
  for (auto& [number, ch] : channels_) {
    if (ch->mode == FileMode::Output) ch->out.discard();
  }
  channels_.clear();
}

}  // namespace kolvex
