#include "files/picture_file.h"

#include <cmath>
#include <span>
#include <vector>

#include "machine/errors.h"
#include "machine/file_channels.h"
#include "machine/file_channels_plain.h"
#include "ui/widgets.h"

namespace kolvex {

namespace {

using FrameBuffer = std::vector<std::int32_t>;

void copyFrame(Program& program, const FrameRect& frame, FrameBuffer& buffer) {
  program.screen.copyOut(frame.x1, frame.y1, frame.x2, frame.y2, std::span<std::int32_t>(buffer));
}

// Elements 0..14999 of the buffer, ten to a line.
void writeFrame(FileChannels& files, const FrameBuffer& buffer) {
  files.writeNumbers(1, std::span<const std::int32_t>(buffer.data(), kStoredElements),
                     kElementsPerLine);
}

void readFrame(FileChannels& files, int channel, FrameBuffer& buffer) {
  files.readIntegers(channel, std::span<std::int32_t>(buffer.data(), kStoredElements));
}

void putBlock(Program& program, float x, float y, const std::vector<std::int32_t>& block,
              PutAction action) {
  program.screen.put(x, y, std::span<const std::int32_t>(block), action);
}

// Colour 12, where a kept picture records it.
constexpr int kKeptColour = 12;

void writeFile(Program& program, const std::string& fileName, const std::string& frameName,
               bool keptColour = false) {
  FileChannels& files = program.machine.files;
  FrameBuffer buffer(kFrameBufferElements, 0);

  const FrameRect* single = nullptr;
  for (const FrameRect& f : kFrames)
    if (frameName == f.name) single = &f;
  if (!single && frameName != "FULL") raiseError(kCaseElseExpected, "saveFrames");

  if (single) {
    copyFrame(program, *single, buffer);
    files.open(fileName, 1, FileMode::Output);
    files.writeRecord(1, {std::string("NEW"), std::int32_t{1}});
    writeFrame(files, buffer);
  } else {
    // One buffer for all four frames, not cleared in between: a shorter
    // block leaves the tail of the one before it in place.
    copyFrame(program, kFrames[0], buffer);
    files.open(fileName, 1, FileMode::Output);
    files.writeRecord(1, {std::string("NEW"), std::int32_t{2}});
    writeFrame(files, buffer);
    for (int f = 1; f < 4; ++f) {
      copyFrame(program, kFrames[f], buffer);
      writeFrame(files, buffer);
    }
  }
  if (keptColour) {
    const Rgb6 c = program.screen.dac(kKeptColour);
    files.writeNumbers(1, std::array<std::int32_t, 3>{c.r, c.g, c.b});
  }
  files.close(1);
}

}  // namespace

void saveFrames(Program& program, const std::string& fileName, const std::string& frameName) {
  try {
    writeFile(program, fileName, frameName);
  } catch (...) {
    // Only channel 1 is open while a picture is written: drop it uncommitted,
    // so an existing file of that name is left as it was.
    program.machine.files.abandonAll();
    throw;
  }
}

void saveKeptPicture(Program& program, const std::string& fileName) {
  try {
    writeFile(program, fileName, "FULL", true);
  } catch (...) {
    program.machine.files.abandonAll();
    throw;
  }
}

std::optional<Rgb6> readKeptColour(Program& program, const std::string& fileName) {
  FileChannels& files = program.machine.files;
  std::array<std::int32_t, 3> levels{};
  try {
    files.open(fileName, 1, FileMode::Input);
    if (files.readText(1) != "NEW" || files.readSingle(1) != 2) {
      files.close(1);
      return std::nullopt;
    }
    FrameBuffer buffer(kFrameBufferElements, 0);
    for (std::size_t f = 0; f < kFrames.size(); ++f) readFrame(files, 1, buffer);
    files.readIntegers(1, levels);
    files.close(1);
  } catch (const ProgramError&) {
    files.close(1);  // input: closing cannot fail
    return std::nullopt;
  }
  for (std::int32_t level : levels)
    if (level < 0 || level > 63) return std::nullopt;
  return Rgb6{static_cast<std::uint8_t>(levels[0]), static_cast<std::uint8_t>(levels[1]),
              static_cast<std::uint8_t>(levels[2])};
}

void loadPicture(Program& program, const std::string& fileName) {
  FileChannels& files = program.machine.files;
  FrameBuffer buffer(kFrameBufferElements, 0);

  files.open(fileName, 1, FileMode::Input);
  const std::string tag = files.readText(1);
  if (tag != "NEW") {
    FrameBuffer().swap(buffer);
    loadLegacyPicture(program, fileName, kCanvas.x1, kCanvas.y1);
    files.close(1);  // already closed by the legacy reader
    return;
  }

  files.close(1);
  files.open(fileName, 2, FileMode::Input);
  files.readText(2);
  const float kind = files.readSingle(2);
  if (kind == 1) {
    readFrame(files, 2, buffer);
    putBlock(program, kFrames[0].x1, kFrames[0].y1, buffer, PutAction::Xor);
  } else if (kind == 2) {
    // The first frame over the cleared canvas, the others OR-ed beside it.
    for (std::size_t f = 0; f < kFrames.size(); ++f) {
      readFrame(files, 2, buffer);
      putBlock(program, kFrames[f].x1, kFrames[f].y1, buffer,
               f == 0 ? PutAction::Xor : PutAction::Or);
    }
  } else {
    raiseError(kCaseElseExpected, "loadPicture");
  }
  FrameBuffer().swap(buffer);
  files.close(2);
}

int advanceLegacyProgress(float& progress) {
  progress = progress + 0.018518518f;
  return static_cast<int>(std::floor(progress));
}

void loadLegacyPicture(Program& program, const std::string& fileName, float x, float y) {
  FileChannels& files = program.machine.files;
  files.open(fileName, 3, FileMode::Input);
  std::array<std::vector<std::int32_t>, 3> blocks;
  for (auto& b : blocks) b.assign(kLegacyBlockElements, 0);

  // The bar is drawn after each read of five numbers. Nothing else draws
  // meanwhile, so a bar of the length already shown would draw the same
  // pixels again: the reads up to the next change of its length (or the
  // block's end) are made in one go, then the bar drawn. A read that fails
  // leaves the bar as drawing it at every read would have. (Built on the
  // plain routines, it is drawn at every read.)
  constexpr bool batched = !kPlainFileRoutines;
  float progress = 0;
  int shown = -1;
  for (auto& block : blocks) {
    for (int i = 0; i < kLegacyReadElements;) {
      int reads = 0, length = 0;
      do {
        length = advanceLegacyProgress(progress);
        ++reads;
      } while (batched && length == shown && i + reads * kLegacyItemsPerRead < kLegacyReadElements);
      const int count = reads * kLegacyItemsPerRead;
      files.readIntegers(3, std::span<std::int32_t>(block.data() + i, count));
      i += count;
      if (length != shown || !batched) {
        shown = length;
        drawBar(program, static_cast<float>(length), 10, 400, "");
      }
    }
  }

  const float red = files.readSingle(3);
  const float green = files.readSingle(3);
  const float blue = files.readSingle(3);
  setDacColour(program, 12, red, green, blue);
  program.app.paletteEntry = {red, green, blue};

  putBlock(program, x + 400, y, blocks[2], PutAction::Or);
  putBlock(program, x, y, blocks[0], PutAction::Or);
  putBlock(program, x + 198, y, blocks[1], PutAction::Or);

  files.closeAll();
  drawBar(program, 0, 10, 400, "end");
}

}  // namespace kolvex
