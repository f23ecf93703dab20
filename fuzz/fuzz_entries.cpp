#include "fuzz_entries.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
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
  DialogueBackup backup;
  // A bad file must never end the program, and the dialogue must ask for
  // no more keys than it should.
  if (!catchStop([&] { loadCommand(program, backup); }).finished()) return false;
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
  };
  return all;
}

const Target* findTarget(std::string_view name) {
  for (const Target& t : targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace kolvex::fuzz
