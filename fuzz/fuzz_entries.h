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

// The picture readers, fast: loadPicture (kinds 1 and 2, or a legacy file
// handed on) and loadLegacyPicture on one program kept between runs, the
// input read from memory. After a load that worked no channel is open.
bool pictureFile(std::span<const std::uint8_t> input);
bool legacyPicture(std::span<const std::uint8_t> input);
// The same readers through whole commands, slow: a picture file loaded
// through the "LOAD" dialogue on a new program (a failed load must leave
// the screen and the palette as they were), and the legacy reader on a new
// program; both read the input from a file.
bool pictureCommand(std::span<const std::uint8_t> input);
bool legacyCommand(std::span<const std::uint8_t> input);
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

// Every target, by name: "picture_file", "legacy_picture",
// "picture_command", "legacy_command", "read_item", "line_input", "script",
// "png", and "window_redraw" (redraw_session.h).
std::span<const Target> targets();
const Target* findTarget(std::string_view name);

// Where the file-reading entries write their input: a per-process file in
// /dev/shm when there is one, else the temporary folder.
std::string scratchFile(std::string_view extension);

}  // namespace kolvex::fuzz
