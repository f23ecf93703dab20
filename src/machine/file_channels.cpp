#include "machine/file_channels.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/errors.h"
#include "os/atomic_file.h"
#include "text/number_text.h"

namespace kolvex {

namespace fs = std::filesystem;

// Channel numbers the facility accepts.
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 255;
// Output is written to the disk in pieces of this size.
constexpr std::size_t kWriteChunk = 64 * 1024;
// An input file is held in memory whole; a picture file is well under 1 MB,
// so anything past this is refused with "Out of memory".
constexpr std::size_t kMaxInputFile = 64 * 1024 * 1024;

struct FileChannels::Channel {
  FileMode mode = FileMode::Input;
  std::string name;   // as given to open
  fs::path absolute;  // the name made absolute, to tell two channels on one file
  std::optional<std::pair<dev_t, ino_t>> identity;  // of the file, when it exists

  // Input: the whole file, the read position, and the end of the last byte
  // that is not a blank or a line end (no item can start at or after it).
  std::string data;
  std::size_t pos = 0;
  std::size_t contentEnd = 0;

  // Output: the file that will replace the target, the bytes not yet
  // written to it, and the first error met while writing (0: none).
  AtomicFile out;
  std::string pending;
  int error = 0;
};

namespace {

bool isLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// The end of the last byte that is not a blank or a line end.
std::size_t contentEndOf(std::string_view data) {
  std::size_t end = data.size();
  while (end > 0 && (isBlank(data[end - 1]) || isLineEnd(data[end - 1]))) --end;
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

std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// Writes out what is pending; the first failure is kept in the channel.
void flushPending(FileChannels::Channel& ch) {
  if (ch.error != 0 || ch.pending.empty()) {
    ch.pending.clear();
    return;
  }
  if (int err = ch.out.write(ch.pending)) ch.error = outputError(err);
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

void FileChannels::open(std::string_view name, int channel, FileMode mode) {
  const char* where = "open";
  if (channel < kFirstChannel || channel > kLastChannel) raiseError(kBadFileNameOrNumber, where);
  if (isOpen(channel)) raiseError(kFileAlreadyOpen, where);

  auto ch = std::make_unique<Channel>();
  ch->mode = mode;
  ch->name = std::string(name);
  ch->absolute = absoluteName(name);
  bool badName = name.empty() || name.find('\0') != std::string_view::npos;
  if (!badName) ch->identity = identityOf(ch->name);

  // One file may be read on several channels at once, but a file that is
  // being written is open to nothing else: output of a file open on another
  // channel, and input of a file being written on another one, are refused.
  for (const auto& [number, other] : channels_) {
    if (mode == FileMode::Input && other->mode == FileMode::Input) continue;
    bool same = other->absolute == ch->absolute ||
                (ch->identity && other->identity && *ch->identity == *other->identity);
    if (same) raiseError(kFileAlreadyOpen, where);
  }

  if (mode == FileMode::Input) {
    // Every refusal but a denied access reads as a missing file; a folder or
    // a device is no file to read either.
    if (badName) raiseError(kFileNotFound, where);
    if (!memoryName_.empty() && name == memoryName_) {
      ch->data.assign(memoryBytes_);
      ch->contentEnd = contentEndOf(ch->data);
      channels_[channel] = std::move(ch);
      return;
    }
    int fd = ::open(ch->name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      raiseError(errno == EACCES || errno == EPERM ? kPathFileAccessError : kFileNotFound, where);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      raiseError(kFileNotFound, where);
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxInputFile) {
      ::close(fd);
      raiseError(kOutOfMemory, where);
    }
    ch->identity = std::make_pair(st.st_dev, st.st_ino);
    ch->data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[kWriteChunk];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        raiseError(kPathFileAccessError, where);
      }
      if (n == 0) break;
      ch->data.append(buffer, static_cast<std::size_t>(n));
      if (ch->data.size() > kMaxInputFile) {
        ::close(fd);
        raiseError(kOutOfMemory, where);
      }
    }
    ::close(fd);
    ch->contentEnd = ch->data.size();
    while (ch->contentEnd > 0 &&
           (isBlank(ch->data[ch->contentEnd - 1]) || isLineEnd(ch->data[ch->contentEnd - 1])))
      --ch->contentEnd;
    channels_[channel] = std::move(ch);
    return;
  }

  // Output. The name is kept as given; only a link is followed to the file it
  // names, so that the file and not the link is replaced.
  fs::path target(ch->name);
  if (badName || !target.has_filename() || target.filename() == "." || target.filename() == "..")
    raiseError(kBadFileName, where);
  if (target.filename().native().size() > NAME_MAX) raiseError(kBadFileName, where);
  struct stat st;
  if (::lstat(ch->name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(ch->name.c_str(), nullptr);
    if (real) {
      target = real;
      std::free(real);
    }
  }
  const std::string targetName = target.native();
  mode_t fileMode = newFileMode();
  if (::stat(targetName.c_str(), &st) == 0) {
    // Only a plain file we may write is replaced: never a folder, a device
    // or a read-only file.
    if (!S_ISREG(st.st_mode) || ::access(targetName.c_str(), W_OK) != 0)
      raiseError(kPathFileAccessError, where);
    fileMode = st.st_mode & 07777;
  } else if (errno == ENOTDIR) {
    raiseError(kPathNotFound, where);
  }

  if (int err = ch->out.open(targetName, fileMode)) raiseError(outputError(err), where);
  ch->pending.reserve(kWriteChunk + 4096);
  channels_[channel] = std::move(ch);
}

namespace {

void appendNumber(std::string& out, std::int32_t value) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

// Texts are written between double quotes as they stand; a text holding a
// double quote would read back as more than one item (the program writes
// none).
void FileChannels::writeRecord(int channel, const std::vector<RecordItem>& items) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != FileMode::Output)
    raiseError(kBadFileNameOrNumber, "writeRecord");
  Channel& ch = *it->second;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) ch.pending.push_back(',');
    if (const auto* text = std::get_if<std::string>(&items[i])) {
      ch.pending.push_back('"');
      ch.pending += *text;
      ch.pending.push_back('"');
    } else {
      appendNumber(ch.pending, std::get<std::int32_t>(items[i]));
    }
  }
  ch.pending += "\r\n";
  if (ch.pending.size() >= kWriteChunk) flushPending(ch);
  if (ch.error != 0) raiseError(ch.error, "writeRecord");
}

void FileChannels::writeNumbers(int channel, std::span<const std::int32_t> numbers,
                                std::size_t perRecord) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != FileMode::Output)
    raiseError(kBadFileNameOrNumber, "writeRecord");
  Channel& ch = *it->second;
  // The text is put together on the stack, a few kilobytes at a time.
  char buffer[4096];
  char* out = buffer;
  auto spill = [&] {
    ch.pending.append(buffer, static_cast<std::size_t>(out - buffer));
    out = buffer;
    if (ch.pending.size() >= kWriteChunk) flushPending(ch);
  };
  std::size_t inRecord = 0;
  for (std::int32_t n : numbers) {
    if (buffer + sizeof buffer - out < 16) spill();  // a comma, 11 characters, CR LF
    if (inRecord > 0) *out++ = ',';
    out = std::to_chars(out, buffer + sizeof buffer, n).ptr;
    if (++inRecord == perRecord) {
      *out++ = '\r';
      *out++ = '\n';
      inRecord = 0;
    }
  }
  if (perRecord == 0 || inRecord > 0) {
    *out++ = '\r';
    *out++ = '\n';
  }
  spill();
  if (ch.error != 0) raiseError(ch.error, "writeRecord");
}

namespace {

// Finds the next item and consumes it with what ends it. A line end before
// any item (an empty line) is an empty item, read as "" or 0; blanks and line
// ends up to the end of the file are no item at all. The item's text is
// given as a view into the channel's data.
std::string_view readRaw(FileChannels::Channel& ch, bool number, const char* where) {
  const std::string& d = ch.data;
  std::size_t& p = ch.pos;
  const std::size_t end = d.size();
  // A number skips line ends before it as well as blanks, so numbers may be
  // laid out freely over lines (blank lines included); a text item at an
  // empty line reads as "".
  while (p < end && (isBlank(d[p]) || (number && isLineEnd(d[p])))) ++p;
  if (p >= ch.contentEnd) raiseError(kInputPastEndOfFile, where);

  std::string_view item;
  if (!number && d[p] == '"') {
    // A quoted text runs to the closing quote, line ends and all, or to the
    // end of the file.
    std::size_t close = d.find('"', p + 1);
    if (close == std::string::npos) close = end;
    item = std::string_view(d).substr(p + 1, close - p - 1);
    p = close < end ? close + 1 : end;
  } else {
    std::size_t start = p;
    while (p < end && d[p] != ',' && !isLineEnd(d[p]) && !(number && isBlank(d[p]))) ++p;
    std::size_t stop = p;
    while (stop > start && isBlank(d[stop - 1])) --stop;
    item = std::string_view(d).substr(start, stop - start);
  }

  while (p < end && isBlank(d[p])) ++p;
  if (p < end) {
    if (d[p] == ',') {
      ++p;
    } else if (d[p] == '\r') {
      ++p;
      if (p < end && d[p] == '\n') ++p;
    } else if (d[p] == '\n') {
      ++p;
    }
  }
  return item;
}

}  // namespace

std::string FileChannels::readText(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != FileMode::Input)
    raiseError(kBadFileNameOrNumber, "readText");
  return std::string(readRaw(*it->second, false, "readText"));
}

// Number items are rounded to the nearest integer, halves to even; a value
// that does not fit in 32 bits is an overflow (error 6).
namespace {

// The quick way for what picture files hold: an optional minus sign and up
// to ten digits that fit in 32 bits, ended by a comma, a line end or the end
// of the file. It reads exactly as the general way does, or reads nothing
// and gives false.
bool quickInteger(FileChannels::Channel& ch, std::int32_t& out) {
  const char* d = ch.data.data();
  const std::size_t end = ch.data.size();
  std::size_t p = ch.pos;
  while (p < end && (isBlank(d[p]) || isLineEnd(d[p]))) ++p;
  if (p >= ch.contentEnd) return false;
  const bool negative = d[p] == '-';
  const std::size_t digits = negative ? p + 1 : p;
  std::size_t q = digits;
  std::int64_t value = 0;
  for (; q < end && q - digits < 10 && d[q] >= '0' && d[q] <= '9'; ++q)
    value = value * 10 + (d[q] - '0');
  if (q == digits || !(q == end || d[q] == ',' || isLineEnd(d[q]))) return false;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  if (q < end && d[q] == '\r' && q + 1 < end && d[q + 1] == '\n')
    q += 2;
  else if (q < end)
    ++q;
  ch.pos = q;
  out = static_cast<std::int32_t>(value);
  return true;
}

std::int32_t generalInteger(FileChannels::Channel& ch) {
  double value = numberFromText(readRaw(ch, true, "readInteger"));
  double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) raiseError(kOverflow, "readInteger");
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int32_t FileChannels::readInteger(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != FileMode::Input)
    raiseError(kBadFileNameOrNumber, "readInteger");
  std::int32_t value;
  return quickInteger(*it->second, value) ? value : generalInteger(*it->second);
}

void FileChannels::readIntegers(int channel, std::span<std::int32_t> out) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != FileMode::Input)
    raiseError(kBadFileNameOrNumber, "readInteger");
  Channel& ch = *it->second;
  for (std::int32_t& v : out)
    if (!quickInteger(ch, v)) v = generalInteger(ch);
}

// A value beyond single precision is an overflow (error 6); one too small
// for it reads as 0.
float FileChannels::readSingle(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end() || it->second->mode != FileMode::Input)
    raiseError(kBadFileNameOrNumber, "readSingle");
  const std::string_view text = readRaw(*it->second, true, "readSingle");
  std::size_t length = numberTextLength(text);
  if (length == 0) return 0.0f;
  auto value = numberTextToFloat(text.substr(0, length));
  if (!value) raiseError(kOverflow, "readSingle");
  return *value;
}

// A failed output raises its error here, after the temporary file has been
// removed (the target is left as it was); a failure seen by an earlier
// writeRecord is raised again.
void FileChannels::close(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  std::unique_ptr<Channel> ch = std::move(it->second);
  channels_.erase(it);
  if (ch->mode == FileMode::Output) {
    if (int err = commitOutput(*ch)) raiseError(err, "close");
  }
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

// The longest number text at the start is taken ("12abc" is 12); none is 0.
// A value beyond double precision gives an infinity, which the readers
// report as an overflow.
double numberFromText(std::string_view text) {
  std::size_t length = numberTextLength(text);
  if (length == 0) return 0.0;
  std::string_view number = text.substr(0, length);
  if (auto value = numberTextToDouble(number)) return *value;
  return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
}

}  // namespace kolvex
