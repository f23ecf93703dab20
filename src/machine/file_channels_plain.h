// The plain twins of the file facility's fast routines: the obvious way to
// read items (one byte at a time, by the item rules alone) and to write
// numbers (one at a time). They give the same values, bytes, errors and
// read positions as FileChannels' own routines; the tests and fuzz targets
// compare the two, and a build with KOLVEX_PLAIN_ROUTINES runs on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "machine/file_channels.h"

namespace kolvex {

// Whether this build runs on the plain twins (the CMake option
// KOLVEX_PLAIN_ROUTINES): FileChannels' fast readers and writer then hand
// every call on to them, and the legacy picture reader reads five numbers at
// a time.
#ifdef KOLVEX_PLAIN_ROUTINES
inline constexpr bool kPlainFileRoutines = true;
#else
inline constexpr bool kPlainFileRoutines = false;
#endif

struct PlainFileRoutines {
  static std::string readText(FileChannels& files, int channel);
  static std::int32_t readInteger(FileChannels& files, int channel);
  static void readIntegers(FileChannels& files, int channel, std::span<std::int32_t> out);
  static float readSingle(FileChannels& files, int channel);
  static void writeNumbers(FileChannels& files, int channel, std::span<const std::int32_t> numbers,
                           std::size_t perRecord = 0);

  // Where the next read of input channel `channel` starts, in bytes from the
  // start of the file (0 for a channel not open).
  static std::size_t readPosition(const FileChannels& files, int channel);
};

}  // namespace kolvex
