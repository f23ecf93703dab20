// The record writer of the file facility, and the plain twin of its
// number writer.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "machine/errors.h"
#include "machine/file_channel.h"
#include "machine/file_channels.h"
#include "machine/file_channels_plain.h"

namespace kolvex {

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
  if constexpr (kPlainFileRoutines)
    return PlainFileRoutines::writeNumbers(*this, channel, numbers, perRecord);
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

// One number at a time: a comma before each but the first of a record, CR
// LF after the last of each.
void PlainFileRoutines::writeNumbers(FileChannels& files, int channel,
                                     std::span<const std::int32_t> numbers, std::size_t perRecord) {
  const char* where = "writeNumbers";
  FileChannels::Channel& ch = files.channelFor(channel, FileMode::Output, where);
  std::size_t inRecord = 0;
  for (const std::int32_t n : numbers) {
    if (inRecord > 0) ch.pending.push(',');
    appendNumber(ch.pending, n);
    if (++inRecord == perRecord) {
      ch.pending.append("\r\n");
      inRecord = 0;
    }
  }
  if (perRecord == 0 || inRecord > 0) ch.pending.append("\r\n");
  if (ch.error != 0) raiseError(ch.error, where);
}

}  // namespace kolvex
