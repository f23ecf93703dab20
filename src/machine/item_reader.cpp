// The item reader of the file facility, and its plain twin.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/errors.h"
#include "machine/file_channel.h"
#include "machine/file_channels.h"
#include "machine/file_channels_plain.h"
#include "text/number_text.h"

namespace kolvex {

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
  if constexpr (kPlainFileRoutines) return PlainFileRoutines::readText(*this, channel);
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

// A number item's text as an integer.
std::int32_t integerFromItem(std::string_view item, const char* where) {
  double rounded = std::nearbyint(numberFromText(item));
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) raiseError(kOverflow, where);
  return static_cast<std::int32_t>(rounded);
}

std::int32_t generalInteger(FileChannels::Channel& ch, const char* where) {
  return integerFromItem(readRaw(ch, true, where), where);
}

// A number item's text in single precision: a value beyond it is an
// overflow (error 6); one too small for it reads as 0.
float singleFromItem(std::string_view item, const char* where) {
  std::size_t length = numberTextLength(item);
  if (length == 0) return 0.0f;
  auto value = numberTextToFloat(item.substr(0, length));
  if (!value) raiseError(kOverflow, where);
  return *value;
}

}  // namespace

std::int32_t FileChannels::readInteger(int channel) {
  if constexpr (kPlainFileRoutines) return PlainFileRoutines::readInteger(*this, channel);
  const char* where = "readInteger";
  Channel& ch = channelFor(channel, FileMode::Input, where);
  std::int32_t value;
  return quickInteger(ch, value) ? value : generalInteger(ch, where);
}

void FileChannels::readIntegers(int channel, std::span<std::int32_t> out) {
  if constexpr (kPlainFileRoutines) return PlainFileRoutines::readIntegers(*this, channel, out);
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

float FileChannels::readSingle(int channel) {
  if constexpr (kPlainFileRoutines) return PlainFileRoutines::readSingle(*this, channel);
  const char* where = "readSingle";
  return singleFromItem(readRaw(channelFor(channel, FileMode::Input, where), true, where), where);
}

// The plain twins: the obvious way, for the tests and fuzz targets to
// compare the fast routines with, and for a build on them.
namespace {

// The item reader one byte at a time, by the rules alone: nothing known of
// the data ahead but what it looks at.
std::string plainItem(FileChannels::Channel& ch, bool number, const char* where) {
  const std::string& d = ch.data;
  std::size_t& p = ch.pos;
  auto atEnd = [&] { return p >= d.size(); };
  while (!atEnd() && isSpace(d[p])) ++p;
  bool itemLeft = false;
  for (std::size_t q = p; q < d.size() && !itemLeft; ++q)
    itemLeft = !isSpace(d[q]) && !isLineEnd(d[q]);
  if (!itemLeft) raiseError(kInputPastEndOfFile, where);

  std::string item;
  if (!number && d[p] == '"') {
    ++p;
    while (!atEnd() && d[p] != '"') item.push_back(d[p++]);
    if (!atEnd()) ++p;  // the closing quote
  } else {
    std::string blanks;  // held back until more of the item follows them
    while (!atEnd() && d[p] != ',' && !isLineEnd(d[p]) && !(number && isSpace(d[p]))) {
      if (isSpace(d[p])) {
        blanks.push_back(d[p]);
      } else {
        item += blanks;
        blanks.clear();
        item.push_back(d[p]);
      }
      ++p;
    }
  }

  while (!atEnd() && isSpace(d[p])) ++p;
  if (!atEnd() && d[p] == ',') {
    ++p;
  } else if (!atEnd() && d[p] == '\r') {
    ++p;
    if (!atEnd() && d[p] == '\n') ++p;
  } else if (!atEnd() && d[p] == '\n') {
    ++p;
  }
  return item;
}

}  // namespace

std::string PlainFileRoutines::readText(FileChannels& files, int channel) {
  const char* where = "readText";
  return plainItem(files.channelFor(channel, FileMode::Input, where), false, where);
}

std::int32_t PlainFileRoutines::readInteger(FileChannels& files, int channel) {
  const char* where = "readInteger";
  return integerFromItem(plainItem(files.channelFor(channel, FileMode::Input, where), true, where),
                         where);
}

void PlainFileRoutines::readIntegers(FileChannels& files, int channel,
                                     std::span<std::int32_t> out) {
  const char* where = "readIntegers";
  FileChannels::Channel& ch = files.channelFor(channel, FileMode::Input, where);
  for (std::int32_t& v : out) v = integerFromItem(plainItem(ch, true, where), where);
}

float PlainFileRoutines::readSingle(FileChannels& files, int channel) {
  const char* where = "readSingle";
  return singleFromItem(plainItem(files.channelFor(channel, FileMode::Input, where), true, where),
                        where);
}

std::size_t PlainFileRoutines::readPosition(const FileChannels& files, int channel) {
  auto it = files.channels_.find(channel);
  return it == files.channels_.end() ? 0 : it->second->pos;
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
