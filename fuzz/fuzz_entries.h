// The entry points through which the fuzz targets feed bytes to the
// program's readers of outside input. The regression test replays saved
// inputs through the same functions, so a crash found by fuzzing stays found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kolvex::fuzz {

// Each entry runs one input. The program's own error end (ProgramError) is
// an expected outcome. An entry returns false when the reader broke one of
// its promises (a failed load that does not put the screen back, a read
// that consumes nothing, ...); the fuzz target turns that into a crash.
// Anything else (a sanitizer report, an escaping exception) is a crash too.
using Entry = bool (*)(std::span<const std::uint8_t> input);

// A picture file (kinds 1 and 2, or a legacy file handed on) loaded through
// the "LOAD" dialogue: a failed load must leave the screen as it was.
bool pictureFile(std::span<const std::uint8_t> input);
// The legacy reader on its own.
bool legacyPicture(std::span<const std::uint8_t> input);
// The file facility's item reader. The first byte gives how many of the
// following bytes choose the item types (text, 32-bit integer, single) in
// turn; the rest is the file.
bool readItems(std::span<const std::uint8_t> input);
// A typed line: parseTextItem and parseNumberItem on the whole input, then
// the bytes typed as keys into the keyboard line input (0 starts an
// extended key), from a start row the first byte chooses.
bool lineInput(std::span<const std::uint8_t> input);
// The script reader.
bool scriptReader(std::span<const std::uint8_t> input);
// The PNG reader of `kolvex convert`.
bool pngReader(std::span<const std::uint8_t> input);

struct Target {
  const char* name;  // also the folder of its seeds and saved crash inputs
  Entry entry;
};

// Every target, by name: "picture_file", "legacy_picture", "read_item",
// "line_input", "script", "png".
std::span<const Target> targets();
const Target* findTarget(std::string_view name);

// Where the file-reading entries write their input: a per-process file in
// /dev/shm when there is one, else the temporary folder.
std::string scratchFile(std::string_view extension);

}  // namespace kolvex::fuzz
