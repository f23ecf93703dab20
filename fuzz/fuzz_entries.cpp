#include "fuzz_entries.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

#include "app/png_image.h"
#include "core/dispatch.h"
#include "files/file_commands.h"
#include "files/picture_file.h"
#include "hosts/headless/script.h"
#include "machine/errors.h"
#include "machine/file_channels.h"
#include "machine/file_channels_plain.h"
#include "machine/line_input.h"
#include "machine/machine.h"
#include "program/program.h"
#include "text/cp437.h"

namespace kolvex::fuzz {

namespace {

// A host with no pointer and a keyboard fed from a queue. When the queue
// is empty, waitKey() hands out up to `spareKeys` blanks (counted, so the
// caller can tell that the program asked for one) and then ends the run.
class KeyHost : public Host {
 public:
  explicit KeyHost(int spareKeys) : spareKeys_(spareKeys) {}

  void present(const Presentation&) override {}
  PointerSample readPointer() override { throw ProgramEnd{0}; }
  void warpPointer(int, int) override {}
  std::string readKey() override { return keys_.empty() ? std::string() : take(); }
  std::string waitKey() override {
    if (!keys_.empty()) return take();
    if (spareWaits_ < spareKeys_) {
      ++spareWaits_;
      return " ";
    }
    throw ProgramEnd{0};
  }
  void flushKeys() override { keys_.clear(); }
  // As new, for the next run.
  void reset() {
    keys_.clear();
    spareWaits_ = 0;
  }
  double timeOfDay() override { return 43200.0; }
  Date today() override { return Date{2027, 1, 2}; }

  void push(std::string key) { keys_.push_back(std::move(key)); }
  void type(std::string_view text) {
    for (char c : text) push(std::string(1, c));
  }
  int spareWaits() const { return spareWaits_; }

 private:
  std::string take() {
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    return k;
  }

  std::deque<std::string> keys_;
  int spareKeys_ = 0;
  int spareWaits_ = 0;
};

// A machine and a program on the heap (the screen is large).
struct Run {
  explicit Run(int spareKeys) : host(spareKeys) {
    machine = std::make_unique<Machine>(host);
    program = std::make_unique<Program>(*machine);
  }
  KeyHost host;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Program> program;
};

// Removes the scratch file when the entry is done with it.
struct ScratchFile {
  explicit ScratchFile(std::span<const std::uint8_t> bytes, std::string_view extension)
      : path(scratchFile(extension)) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ok = static_cast<bool>(out);
  }
  ~ScratchFile() { ::unlink(path.c_str()); }
  std::string path;
  bool ok = false;
};

// Something on every part of the screen and a changed palette, so that a
// screen not put back after a failure shows.
void paintBackdrop(Program& program) {
  Screen& s = program.screen;
  for (int i = 0; i < 16; ++i) s.fillBox(i * 40, 0, i * 40 + 39, 479, i);
  s.line(0, 0, 639, 479, 15);
  s.circle(320, 240, 150, 12);
  s.setDac(12, 1, 2, 3);
}

bool sameScreen(const Screen::Snapshot& a, const Screen::Snapshot& b) {
  return a.pixels == b.pixels && a.palette == b.palette && a.mode == b.mode &&
         a.textColour == b.textColour && a.row == b.row && a.column == b.column;
}

bool noChannelOpen(const FileChannels& files) {
  for (int channel = 1; channel <= 3; ++channel)
    if (files.isOpen(channel)) return false;
  return true;
}

std::string_view asText(std::span<const std::uint8_t> input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

}  // namespace

std::string scratchFile(std::string_view extension) {
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
      return std::filesystem::path("/dev/shm");
    return std::filesystem::temp_directory_path();
  }();
  return (folder / ("kolvex-fuzz-" + std::to_string(::getpid()) + std::string(extension))).string();
}

bool pictureCommand(std::span<const std::uint8_t> input) {
  ScratchFile file(input, ".QZ1");
  if (!file.ok) return true;  // nothing to test without the file
  Run run(4);
  Program& program = *run.program;
  paintBackdrop(program);
  const auto before = std::make_unique<Screen::Snapshot>(program.screen.snapshot());
  const auto paletteBefore = program.app.paletteEntry;

  // The name typed into the dialogue, then Enter; a failure asks for one
  // more key ("Hit any key to continue"), which the host hands out.
  run.host.type(file.path);
  run.host.push("\r");
  DispatchScratch scratch;
  // A bad file must never end the program, and the dialogue must ask for
  // no more keys than it should.
  if (!catchStop([&] { loadCommand(program, scratch); }).finished()) return false;
  if (!noChannelOpen(program.machine.files)) return false;
  if (run.host.spareWaits() > 0) {
    // The load failed: everything as before the command.
    if (!sameScreen(*before, program.screen.snapshot())) return false;
    if (program.app.paletteEntry != paletteBefore) return false;
  }
  return true;
}

bool legacyCommand(std::span<const std::uint8_t> input) {
  ScratchFile file(input, ".OLD");
  if (!file.ok) return true;
  Run run(0);
  Program& program = *run.program;
  try {
    loadLegacyPicture(program, file.path, 56, 33);
  } catch (const ProgramError&) {
    program.machine.files.abandonAll();
    return true;
  }
  return noChannelOpen(program.machine.files);
}

namespace {

// The fast entries share one program, made on first use and kept between
// runs; the input reaches the reader from memory under this name.
Program& keptProgram() {
  static Run* run = new Run(0);  // never destroyed: in use until the process ends
  return *run->program;
}

const std::string kMemoryPicture = "/memory-input/PICTURE.QZ1";

// Runs `load` on the input as the picture file kMemoryPicture. A failure
// (the program's error end) is dropped as the LOAD command drops it, and
// must be one a bad file can cause: a short file (62), a number too large
// (6), a block that does not fit (5) or an unknown kind (39). After a load
// that worked, no channel may be left open.
template <typename Load>
bool loadFromMemory(std::span<const std::uint8_t> input, Load load) {
  Program& program = keptProgram();
  FileChannels& files = program.machine.files;
  files.setMemoryInput(kMemoryPicture, asText(input));
  int error = 0;
  try {
    load(program, kMemoryPicture);
  } catch (const ProgramError& e) {
    files.abandonAll();
    error = e.number;
  }
  files.clearMemoryInput();
  if (error == 0) return noChannelOpen(files);
  return error == kInputPastEndOfFile || error == kOverflow || error == kIllegalFunctionCall ||
         error == kCaseElseExpected;
}

}  // namespace

bool pictureFile(std::span<const std::uint8_t> input) {
  return loadFromMemory(
      input, [](Program& program, const std::string& name) { loadPicture(program, name); });
}

bool legacyPicture(std::span<const std::uint8_t> input) {
  return loadFromMemory(input, [](Program& program, const std::string& name) {
    loadLegacyPicture(program, name, 56, 33);
  });
}

bool readItems(std::span<const std::uint8_t> input) {
  if (input.empty()) return true;
  const std::size_t scheduleLength = std::min<std::size_t>(input[0] % 16, input.size() - 1);
  const auto schedule = input.subspan(1, scheduleLength);
  const auto content = input.subspan(1 + scheduleLength);
  ScratchFile file(content, ".TXT");
  if (!file.ok) return true;

  FileChannels files;
  files.open(file.path, 1, FileMode::Input);
  // Every item read consumes at least one byte, so no more reads than bytes
  // can succeed before the end of the file.
  std::size_t reads = 0;
  for (;;) {
    const int type = schedule.empty() ? 0 : schedule[reads % schedule.size()] % 3;
    try {
      if (type == 0) {
        if (files.readText(1).size() > content.size()) return false;
      } else if (type == 1) {
        files.readInteger(1);
      } else if (!std::isfinite(files.readSingle(1))) {
        return false;
      }
    } catch (const ProgramError& e) {
      if (e.number == kInputPastEndOfFile) break;
      if (e.number != kOverflow) return false;  // an item too large is consumed all the same
    }
    if (++reads > content.size() + 1) return false;
  }
  // The end stays the end, for every type.
  for (int type = 0; type < 3; ++type) {
    try {
      if (type == 0) files.readText(1);
      if (type == 1) files.readInteger(1);
      if (type == 2) files.readSingle(1);
      return false;
    } catch (const ProgramError& e) {
      if (e.number != kInputPastEndOfFile) return false;
    }
  }
  files.close(1);
  return !files.isOpen(1);
}

bool lineInput(std::span<const std::uint8_t> input) {
  const std::string_view text = asText(input);
  if (auto item = parseTextItem(text); item && item->size() > text.size()) return false;
  if (auto number = parseNumberItem(text); number && !std::isfinite(*number)) return false;
  if (input.empty()) return true;

  // One machine for every run, its screen put back as new before each.
  struct Kept {
    Run run{0};
    std::unique_ptr<Screen::Snapshot> fresh;
  };
  static Kept* kept = [] {
    auto* k = new Kept;  // never destroyed: in use until the process ends
    k->fresh = std::make_unique<Screen::Snapshot>(k->run.machine->screen.snapshot());
    return k;
  }();
  Run& run = kept->run;
  run.host.reset();
  run.machine->hideTextCursor();
  Screen& screen = run.machine->screen;
  screen.restore(*kept->fresh);
  const Screen::Snapshot& before = *kept->fresh;  // the pixels before the typing

  for (std::size_t i = 1; i < input.size(); ++i) {
    if (input[i] == 0 && i + 1 < input.size()) {
      run.host.push(std::string{'\0', static_cast<char>(input[++i])});
    } else {
      run.host.push(std::string(1, static_cast<char>(input[i])));
    }
  }
  // Bit 6 of the first byte asks inside a dialogue's area, as the program
  // does (rows down to 14 or to the starting row, columns to 79); the rest
  // pick the starting row.
  const int row = input[0] % 30 + 1;
  std::optional<InputArea> area;
  if (input[0] & 0x40) area = InputArea{row <= 14 ? 14 : row, 79};
  screen.locate(row, 10);
  bool answerFits = true;
  const RunStop stop = catchStop([&] {
    if (input[0] & 0x80) {
      answerFits = std::isfinite(inputNumber(*run.machine, "Choice", area));
    } else {
      answerFits = inputText(*run.machine, "Enter filename", area).size() <= kMaxInputLine;
    }
  });
  if (!answerFits) return false;
  // The keys may run out before an answer is accepted; typing must never
  // end the program otherwise.
  if (!stop.finished() && stop.kind != RunStop::Kind::Ended) return false;
  if (area) {
    // Nothing outside the area's cells may have changed.
    // Cells are 8 x 16 pixels; each pixel row is compared outside the
    // area's columns, or whole outside its rows.
    const std::uint8_t* now = screen.pixels();
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t* a = now + static_cast<std::size_t>(y) * kScreenWidth;
      const std::uint8_t* b = before.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
      const int r = y / 16 + 1;
      if (r < row || r > area->lastRow) {
        if (std::memcmp(a, b, kScreenWidth) != 0) return false;
        continue;
      }
      const int left = 9 * 8, right = area->lastColumn * 8;  // columns 10 .. lastColumn
      if (std::memcmp(a, b, left) != 0 ||
          std::memcmp(a + right, b + right, kScreenWidth - right) != 0)
        return false;
    }
  }
  return screen.cursorRow() >= 1 && screen.cursorRow() <= 30 && screen.cursorColumn() >= 1 &&
         screen.cursorColumn() <= 81;
}

bool scriptReader(std::span<const std::uint8_t> input) {
  const std::string_view text = asText(input);
  try {
    for (const ScriptLine& line : parseScript(text)) {
      if (line.kind == ScriptLine::Kind::Key && (line.text.empty() || line.text.size() > 2))
        return false;
    }
  } catch (const ScriptError&) {
    // A bad line is reported, which is what the reader should do.
  }
  return utf8ToCp437(text).size() <= text.size();
}

bool pngReader(std::span<const std::uint8_t> input) {
  ScratchFile file(input, ".png");
  if (!file.ok) return true;
  RgbImage image;
  std::string error;
  if (!readPng(file.path, image, &error)) return !error.empty();  // refused, with a reason
  return image.width >= 1 && image.width <= kMaxPngSide && image.height >= 1 &&
         image.height <= kMaxPngSide &&
         image.rgb.size() == 3 * static_cast<std::size_t>(image.width) * image.height;
}

// --- The file facility's fast routines against their plain twins ---

std::vector<ItemRead> decodeItemReads(std::span<const std::uint8_t> schedule) {
  std::vector<ItemRead> reads;
  for (const std::uint8_t b : schedule)
    reads.push_back({"TINS"[b % 4], static_cast<std::size_t>(b / 4 % 16 + 1)});
  return reads;
}

std::string itemTranscript(std::string_view file, std::span<const ItemRead> reads, bool plain) {
  using P = PlainFileRoutines;
  const std::string name = "/memory-input/ITEMS.TXT";
  FileChannels files;
  files.setMemoryInput(name, file);
  files.open(name, 1, FileMode::Input);
  std::string out;
  std::vector<std::int32_t> numbers;
  // A read that works consumes at least one byte, so this many reads meet
  // the end three times.
  int ends = 0;
  for (std::size_t i = 0; ends < 3 && i < file.size() + 3 * reads.size() + 3; ++i) {
    const ItemRead read = reads.empty() ? ItemRead{} : reads[i % reads.size()];
    out += read.kind;
    try {
      switch (read.kind) {
        case 'T':
          out += '"' + (plain ? P::readText(files, 1) : files.readText(1)) + '"';
          break;
        case 'I':
          out += std::to_string(plain ? P::readInteger(files, 1) : files.readInteger(1));
          break;
        case 'N':
          numbers.assign(read.count, 77777);
          plain ? P::readIntegers(files, 1, numbers) : files.readIntegers(1, numbers);
          break;
        default: {
          const float value = plain ? P::readSingle(files, 1) : files.readSingle(1);
          char bits[16];
          std::snprintf(bits, sizeof bits, "%08x", std::bit_cast<std::uint32_t>(value));
          out += bits;
        }
      }
    } catch (const ProgramError& e) {
      out += " error " + std::to_string(e.number) + " in " + e.where;
      if (e.number == kInputPastEndOfFile) ++ends;
    }
    if (read.kind == 'N')
      for (const std::int32_t n : numbers) out += " " + std::to_string(n);
    out += " @" + std::to_string(P::readPosition(files, 1)) + "\n";
  }
  files.close(1);
  return out;
}

bool readItemTwins(std::span<const std::uint8_t> input) {
  if (input.empty()) return true;
  const std::size_t scheduleLength = std::min<std::size_t>(input[0] % 16, input.size() - 1);
  const std::vector<ItemRead> reads = decodeItemReads(input.subspan(1, scheduleLength));
  const std::string_view file = asText(input.subspan(1 + scheduleLength));
  return itemTranscript(file, reads, false) == itemTranscript(file, reads, true);
}

// Each call: a byte for the numbers to a record (0-12) and one for their
// count (0-63), then a byte for each number: mostly zeros and small values,
// now and then the extremes or four bytes of any value.
std::vector<NumberWrite> decodeNumberWrites(std::span<const std::uint8_t> input) {
  std::vector<NumberWrite> writes;
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < input.size() ? input[at++] : 0; };
  while (at < input.size()) {
    NumberWrite w;
    w.perRecord = next() % 13;
    const int count = next() % 64;
    for (int k = 0; k < count; ++k) {
      const std::uint8_t t = next();
      std::int32_t n = 0;
      switch (t % 8) {
        case 0:
        case 1:
        case 2:
          break;  // a zero
        case 3:
        case 4:
          n = t / 8 - 16;
          break;
        case 5:
          n = t / 8 % 2 ? INT32_MIN : INT32_MAX;
          break;
        case 6:
          n = static_cast<std::int32_t>(t / 8) * 100003 - 1000000;
          break;
        default: {
          std::uint32_t u = 0;
          for (int b = 0; b < 4; ++b) u = u << 8 | next();
          n = static_cast<std::int32_t>(u);
        }
      }
      w.numbers.push_back(n);
    }
    writes.push_back(std::move(w));
  }
  return writes;
}

std::string writtenNumbers(std::span<const NumberWrite> writes, bool plain) {
  const std::string path = scratchFile(plain ? ".PLAIN.TXT" : ".FAST.TXT");
  {
    FileChannels files;
    files.open(path, 1, FileMode::Output);
    files.writeRecord(1, {std::string("NEW"), std::int32_t{1}});
    for (const NumberWrite& w : writes) {
      if (plain)
        PlainFileRoutines::writeNumbers(files, 1, w.numbers, w.perRecord);
      else
        files.writeNumbers(1, w.numbers, w.perRecord);
    }
    files.close(1);
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(path.c_str());
  return bytes;
}

bool writeNumberTwins(std::span<const std::uint8_t> input) {
  const std::vector<NumberWrite> writes = decodeNumberWrites(input);
  const std::string fast = writtenNumbers(writes, false);
  if (fast != writtenNumbers(writes, true)) return false;
  // And the file reads back as written, unless a call wrote an empty record
  // (which reads as a 0).
  std::vector<std::int32_t> written;
  for (const NumberWrite& w : writes) {
    if (w.numbers.empty() && w.perRecord == 0) return true;
    written.insert(written.end(), w.numbers.begin(), w.numbers.end());
  }
  FileChannels files;
  files.setMemoryInput(kMemoryPicture, fast);
  files.open(kMemoryPicture, 1, FileMode::Input);
  std::vector<std::int32_t> read(written.size());
  if (files.readText(1) != "NEW" || files.readInteger(1) != 1) return false;
  files.readIntegers(1, read);
  return read == written;
}

std::span<const Target> targets() {
  static const Target all[] = {
      {"picture_file", pictureFile},
      {"legacy_picture", legacyPicture},
      {"picture_command", pictureCommand},
      {"legacy_command", legacyCommand},
      {"read_item", readItems},
      {"line_input", lineInput},
      {"script", scriptReader},
      {"png", pngReader},
      // The fast routines against their plain twins.
      {"read_item_twins", readItemTwins},
      {"write_numbers_twins", writeNumberTwins},
  };
  return all;
}

const Target* findTarget(std::string_view name) {
  for (const Target& t : targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace kolvex::fuzz
