#include "machine/file_channels.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "machine/errors.h"
#include "os/atomic_file.h"
#include "os/output_target.h"
#include "os/read_file.h"
#include "text/number_text.h"

namespace kolvex {

namespace fs = std::filesystem;

// Channel numbers the facility accepts.
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 255;
// Room an output channel's text starts with: a picture file is 150-170 KB.
constexpr std::size_t kOutputRoom = 256 * 1024;
// The most room a closed channel's buffers keep for the next one.
constexpr std::size_t kKeptRoom = 4 * 1024 * 1024;
// An input file is held in memory whole; a picture file is well under 1 MB,
// so anything past this is refused with "Out of memory".
constexpr std::size_t kMaxInputFile = 64 * 1024 * 1024;

namespace {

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

}  // namespace

struct FileChannels::Channel {
  FileMode mode = FileMode::Input;
  std::string name;                      // as given to open
  fs::path absolute;                     // the name made absolute, to tell two channels on one file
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

namespace {

bool isLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// A blank between items is a space; a tab is a character of an item like
// any other.
bool isSpace(char c) {
  return c == ' ';
}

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

namespace {

void appendNumber(TextBuffer& out, std::int32_t value) {
  char* at = out.room(12);
  out.grow(std::to_chars(at, at + 12, value).ptr);
}

// A record of ten zeros, the most common line of a picture file.
constexpr std::string_view kTenZeros = "0,0,0,0,0,0,0,0,0,0\r\n";

}  // namespace

// Texts are written between double quotes as they stand; a text holding a
// double quote would read back as more than one item (the program writes
// none).
void FileChannels::writeRecord(int channel, const std::vector<RecordItem>& items) {
  Channel& ch = channelFor(channel, FileMode::Output, "writeRecord");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) ch.pending.push(',');
    if (const auto* text = std::get_if<std::string>(&items[i])) {
      ch.pending.push('"');
      ch.pending.append(*text);
      ch.pending.push('"');
    } else {
      appendNumber(ch.pending, std::get<std::int32_t>(items[i]));
    }
  }
  ch.pending.append("\r\n");
  if (ch.error != 0) raiseError(ch.error, "writeRecord");
}

void FileChannels::writeNumbers(int channel, std::span<const std::int32_t> numbers,
                                std::size_t perRecord) {
  const char* where = "writeNumbers";
  Channel& ch = channelFor(channel, FileMode::Output, where);
  // Room for the longest text the numbers can make (a comma or CR LF after
  // each number of up to 11 characters, and a last CR LF), written in place.
  const std::size_t records = perRecord == 0 ? 1 : numbers.size() / perRecord + 1;
  char* const start = ch.pending.room(12 * numbers.size() + records * 2 + 2);
  char* out = start;
  const std::int32_t* n = numbers.data();
  const std::int32_t* const end = n + numbers.size();
  if (perRecord == 10) {
    // Whole records of ten zeros, the blank parts of a picture, in one copy.
    while (end - n >= 10) {
      std::int32_t any = 0;
      for (int k = 0; k < 10; ++k) any |= n[k];
      if (any == 0) {
        std::memcpy(out, kTenZeros.data(), kTenZeros.size());
        out += kTenZeros.size();
      } else {
        for (int k = 0; k < 9; ++k) {
          out = std::to_chars(out, out + 11, n[k]).ptr;
          *out++ = ',';
        }
        out = std::to_chars(out, out + 11, n[9]).ptr;
        *out++ = '\r';
        *out++ = '\n';
      }
      n += 10;
    }
  }
  std::size_t inRecord = 0;
  for (; n < end; ++n) {
    if (inRecord > 0) *out++ = ',';
    out = std::to_chars(out, out + 11, *n).ptr;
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
  ch.pending.grow(out);
  if (ch.error != 0) raiseError(ch.error, where);
}

namespace {

// Finds the next item and consumes it with what ends it. Only blanks are
// skipped before an item: at a line end the item is empty (read as "" or 0),
// so an empty line is one empty item, and so is what stands between a comma
// and the line end. Blanks and line ends up to the end of the file hold no
// item at all. The item's text is given as a view into the channel's data.
std::string_view readRaw(FileChannels::Channel& ch, bool number, const char* where) {
  const std::string& d = ch.data;
  std::size_t& p = ch.pos;
  const std::size_t end = d.size();
  while (p < end && isSpace(d[p])) ++p;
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
    while (p < end && d[p] != ',' && !isLineEnd(d[p]) && !(number && isSpace(d[p]))) ++p;
    std::size_t stop = p;
    while (stop > start && isSpace(d[stop - 1])) --stop;
    item = std::string_view(d).substr(start, stop - start);
  }

  while (p < end && isSpace(d[p])) ++p;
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
  const char* where = "readText";
  return std::string(readRaw(channelFor(channel, FileMode::Input, where), false, where));
}

// Number items are rounded to the nearest integer, halves to even; a value
// that does not fit in 32 bits is an overflow (error 6).
namespace {

// The quick way for what picture files hold: an optional minus sign and up
// to ten digits that fit in 32 bits, ended by a comma, a line end or the end
// of the file. It reads exactly as the general way does, or reads nothing
// and gives false.
// It works on the data `d` (`end` bytes, items before `contentEnd`) from
// `pos`, which it moves past what it read; the callers keep these in hand.
[[gnu::always_inline]] inline bool quickInteger(const char* d, std::size_t end,
                                                std::size_t contentEnd, std::size_t& pos,
                                                std::int32_t& out) {
  std::size_t p = pos;
  while (p < end && isSpace(d[p])) ++p;
  if (p >= contentEnd) return false;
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
  pos = q;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool quickInteger(FileChannels::Channel& ch, std::int32_t& out) {
  return quickInteger(ch.data.data(), ch.data.size(), ch.contentEnd, ch.pos, out);
}

std::int32_t generalInteger(FileChannels::Channel& ch, const char* where) {
  double value = numberFromText(readRaw(ch, true, where));
  double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) raiseError(kOverflow, where);
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int32_t FileChannels::readInteger(int channel) {
  const char* where = "readInteger";
  Channel& ch = channelFor(channel, FileMode::Input, where);
  std::int32_t value;
  return quickInteger(ch, value) ? value : generalInteger(ch, where);
}

void FileChannels::readIntegers(int channel, std::span<std::int32_t> out) {
  const char* where = "readIntegers";
  Channel& ch = channelFor(channel, FileMode::Input, where);
  const char* d = ch.data.data();
  const std::size_t end = ch.data.size(), contentEnd = ch.contentEnd;
  std::size_t pos = ch.pos;
  for (std::int32_t& v : out) {
    if (quickInteger(d, end, contentEnd, pos, v)) continue;
    ch.pos = pos;
    v = generalInteger(ch, where);
    pos = ch.pos;
  }
  ch.pos = pos;
}

// A value beyond single precision is an overflow (error 6); one too small
// for it reads as 0.
float FileChannels::readSingle(int channel) {
  const char* where = "readSingle";
  const std::string_view text = readRaw(channelFor(channel, FileMode::Input, where), true, where);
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
  const int err = ch->mode == FileMode::Output ? commitOutput(*ch) : 0;
  ch->reset();
  spare_ = std::move(ch);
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
