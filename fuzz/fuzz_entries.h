// The entry points through which the fuzz targets feed bytes to the
// program's readers of outside input. The regression test replays saved
// inputs through the same functions, so a crash found by fuzzing stays found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// Every image format through readImageBytes, with sides up to
// kFuzzImageSide: the size check is the same code at any limit, and a
// smaller one keeps each run quick (a few bytes of WebP or GIF can say
// 8192 x 8192 of one colour).
constexpr int kFuzzImageSide = 1024;
bool imageReader(std::span<const std::uint8_t> input);
// The screen's fast drawing routines against their plain twins
// (machine/plain_screen.h) on one screen kept between runs: the input
// chooses a random start screen and a list of calls, made on both. After
// each call both must hold the same pixels, and at the end the damage must
// hold every pixel that changed. screenFill: flood fills in any colour up
// to the walls' colour (the input's choice), with a few walls drawn between
// them, inside a window of the start screen (walls all round it) placed
// anywhere, up to a band across the whole screen. screenDraw: lines,
// boxes, filled boxes, circles, image blocks copied out and put with each
// action, and the text's scroll.
bool screenFill(std::span<const std::uint8_t> input);
bool screenDraw(std::span<const std::uint8_t> input);

// The file facility's fast routines against their plain twins
// (PlainFileRoutines). read_item_twins: the first byte gives how many of the
// following bytes are a schedule of reads (decodeItemReads); the rest is the
// file, read by the schedule both ways. write_numbers_twins: numbers written
// in several calls both ways (decodeNumberWrites). Any difference is a crash.
bool readItemTwins(std::span<const std::uint8_t> input);
bool writeNumberTwins(std::span<const std::uint8_t> input);
// The mapping to the 16 colours (its cache of answers) against its plain
// twin, after a fit or a cover to a box the input chooses now and then: the
// first byte gives the width, the second the dithering and the sizing, the
// rest are the pixels.
bool imageColourTwins(std::span<const std::uint8_t> input);

// One read of an item or of several integers: 'T' readText, 'I'
// readInteger, 'N' readIntegers of `count`, 'S' readSingle.
struct ItemRead {
  char kind = 'T';
  std::size_t count = 1;
};
std::vector<ItemRead> decodeItemReads(std::span<const std::uint8_t> schedule);
// Reads `file` (from memory) by `reads` in turn, over and over, until the end
// of the file has been met three times: through FileChannels' routines or,
// with `plain`, their plain twins. Gives every value, error (number and
// routine) and the read position after each read, one read to a line.
std::string itemTranscript(std::string_view file, std::span<const ItemRead> reads, bool plain);

// One call of writeNumbers.
struct NumberWrite {
  std::vector<std::int32_t> numbers;
  std::size_t perRecord = 0;
};
std::vector<NumberWrite> decodeNumberWrites(std::span<const std::uint8_t> input);
// The file that `writes` make in turn after a first record "NEW",1 (through
// writeNumbers or, with `plain`, its plain twin).
std::string writtenNumbers(std::span<const NumberWrite> writes, bool plain);

struct Target {
  const char* name;  // also the folder of its seeds and saved crash inputs
  Entry entry;
};

// Every target, by name: "picture_file", "legacy_picture",
// "picture_command", "legacy_command", "read_item", "line_input", "script",
// "png", "screen_fill", "screen_draw", "read_item_twins",
// "write_numbers_twins", "image_colour_twins" and "window_redraw"
// (redraw_session.h).
std::span<const Target> targets();
const Target* findTarget(std::string_view name);

// Where the file-reading entries write their input: a per-process file in
// /dev/shm when there is one, else the temporary folder.
std::string scratchFile(std::string_view extension);

}  // namespace kolvex::fuzz
