#include "fuzz_entries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <unistd.h>

#include "app/image_formats.h"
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
#include "machine/numbers.h"
#include "machine/plain_screen.h"
#include "program/program.h"
#include "redraw_session.h"
#include "support/random_images.h"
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
  return image.width >= 1 && image.width <= kMaxImageSide && image.height >= 1 &&
         image.height <= kMaxImageSide &&
         image.rgb.size() == 3 * static_cast<std::size_t>(image.width) * image.height;
}

bool imageReader(std::span<const std::uint8_t> input) {
  RgbImage image;
  std::string error;
  if (!readImageBytes(input, image, error, kFuzzImageSide))
    return !error.empty() && image.rgb.empty();  // refused, with a reason
  return image.width >= 1 && image.width <= kFuzzImageSide && image.height >= 1 &&
         image.height <= kFuzzImageSide &&
         image.rgb.size() == 3 * static_cast<std::size_t>(image.width) * image.height;
}

namespace {

constexpr int kW = kScreenWidth, kH = kScreenHeight;
constexpr std::size_t kPixelCount = static_cast<std::size_t>(kW) * kH;

// The input read a byte at a time; past its end, zeros.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> input) : input_(input) {}
  int next() { return at_ < input_.size() ? input_[at_++] : 0; }
  bool done() const { return at_ >= input_.size(); }
  std::span<const std::uint8_t> rest() const { return input_.subspan(at_); }

  // A coordinate along an axis of `size` pixels: on or near either end
  // most of the time, anywhere on or around the screen, or far off it;
  // now and then an exact half, which rounds to the even neighbour.
  double coordinate(int size) {
    const int a = next(), b = next();
    const double half = (b & 3) == 0 ? 0.5 : 0;
    switch (a >> 6) {
      case 0:
        return (a & 31) - 16 + half;
      case 1:
        return size - 1 + (a & 31) - 16 + half;
      case 2:
        return ((a & 63) << 8 | b) % (size + 64) - 32;
      default:
        return static_cast<std::int16_t>((a & 63) << 10 | b << 2) * 64.0 + half;
    }
  }
  // A length from 0: short most of the time, up to `most`.
  int length(int most) {
    const int a = next();
    return a < 192 ? a % 18 : std::min(most, (a - 192) << 4 | (next() & 15));
  }
  // A colour number as the program might pass one: 0-15 mostly, any value
  // now and then (Screen takes it modulo 16).
  double colour() {
    const int a = next();
    return a < 240 ? a % 16 : static_cast<std::int8_t>(next()) * 3.0;
  }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t at_ = 0;
};

// Whether n bytes (a multiple of 8) are alike, compared as words: memcmp
// would go through the sanitizer's and the fuzzer's hooks on every call,
// and the two screens compared need no checking.
__attribute__((no_sanitize("address", "undefined"))) bool alike(const std::uint8_t* a,
                                                                const std::uint8_t* b,
                                                                std::size_t n) {
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  return true;
}

// A fast screen and the plain twin's pixels, kept between runs.
struct DrawTwins {
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  std::unique_ptr<Screen::Snapshot> snap = std::make_unique<Screen::Snapshot>(screen->snapshot());
  std::vector<std::uint8_t> plain = std::vector<std::uint8_t>(kPixelCount);
  std::map<int, std::vector<std::uint8_t>> images;  // each made once

  // A random image (tests/support/random_images.h): the kind and the wall
  // colour from the input's byte, its randomness from a fixed seed.
  const std::vector<std::uint8_t>& image(int choice) {
    auto [at, made] = images.try_emplace(choice);
    if (made) {
      at->second.resize(kPixelCount);
      std::mt19937 rng(static_cast<std::uint32_t>(choice) * 2654435761u);
      const int kinds = static_cast<int>(test::ImageKind::Count);
      test::drawRandomImage(at->second.data(), static_cast<test::ImageKind>(choice % kinds),
                            choice / kinds % 16, rng);
    }
    return at->second;
  }

  // Both screens set to the snapshot's pixels.
  void start(int mode) {
    snap->mode = mode;
    snap->row = 1;
    snap->column = 1;
    screen->restore(*snap);
    screen->takeDamage();
    changed.clear();
    std::memcpy(plain.data(), snap->pixels.data(), kPixelCount);
  }

  bool same() const { return alike(screen->pixels(), plain.data(), kPixelCount); }

  // Rows from .. to (clipped) alike on both.
  bool sameRows(long long from, long long to) const {
    from = std::max(from, 0LL);
    to = std::min(to, kH - 1LL);
    if (from > to) return true;
    const auto at = static_cast<std::size_t>(from) * kW;
    return alike(screen->pixels() + at, plain.data() + at,
                 static_cast<std::size_t>(to - from + 1) * kW);
  }

  // After one call: the rows it may have changed alike on both, those from
  // .. to (by the call's own extent) and those of the fast screen's damage,
  // which is kept for the end. (Comparing the whole screen after every call
  // would cost more than the calls; it is compared whole at the end.)
  bool sameAfterCall(long long from, long long to) {
    const ScreenDamage damage = screen->takeDamage();
    changed.add(damage);
    if (!sameRows(from, to)) return false;
    for (const PixelRect& r : damage.rects())
      if (!sameRows(r.y0, r.y1 - 1)) return false;
    return true;
  }

  // At the end: the same pixels, and every pixel that differs from the
  // snapshot lies in the damage of some call.
  bool sameAtTheEnd() {
    changed.add(screen->takeDamage());
    return same() && damageHoldsTheChanges();
  }

  ScreenDamage changed;  // the damage of the calls so far

  bool damageHoldsTheChanges() const {
    const ScreenDamage& damage = changed;
    const std::uint8_t* now = screen->pixels();
    std::array<bool, kW> covered;
    for (int y = 0; y < kH; ++y) {
      bool wholeRow = false;
      for (const PixelRect& r : damage.rects())
        wholeRow = wholeRow || (y >= r.y0 && y < r.y1 && r.x0 == 0 && r.x1 == kW);
      const std::size_t row = static_cast<std::size_t>(y) * kW;
      const std::uint8_t* was = snap->pixels.data() + row;
      if (wholeRow || alike(now + row, was, kW)) continue;
      covered.fill(false);
      for (const PixelRect& r : damage.rects())
        if (y >= r.y0 && y < r.y1) std::fill(covered.begin() + r.x0, covered.begin() + r.x1, true);
      for (int x = 0; x < kW; ++x)
        if (now[row + x] != was[x] && !covered[x]) return false;
    }
    return true;
  }
};

DrawTwins& drawTwins() {
  static DrawTwins* twins = new DrawTwins;  // never destroyed: in use until the process ends
  return *twins;
}

constexpr int kMostCalls = 8;

// Walls both twins draw the same way between the calls under test: a
// pixel, or a line along a row or a column. The rows it may change.
std::pair<long long, long long> drawWall(DrawTwins& t, Bytes& in) {
  const int x = static_cast<int>(in.coordinate(kW)), y = static_cast<int>(in.coordinate(kH));
  const double colour = in.colour();
  const int length = in.length(kW);
  if (in.next() & 1) {
    t.screen->line(x, y, x + length, y, colour);
    plain::line(t.plain.data(), x, y, x + length, y, colour);
    return {y, y};
  }
  t.screen->line(x, y, x, y + length, colour);
  plain::line(t.plain.data(), x, y, x, y + length, colour);
  return {y, y + length};
}

}  // namespace

bool screenFill(std::span<const std::uint8_t> input) {
  DrawTwins& t = drawTwins();
  Bytes in(input);
  const int choice = in.next();
  const std::vector<std::uint8_t>& image = t.image(choice);
  const auto wall =
      static_cast<std::uint8_t>(choice / static_cast<int>(test::ImageKind::Count) % 16);
  // The window: the image inside it, walls outside. Its sides may lie on
  // the screen's edges or off them (the window then runs into the edge).
  // The plain fill takes its time, so a window holds at most kMostWindow
  // pixels: a band the screen's width or height, or a part of it; a fill
  // reaches no further than the window and the walls drawn outside it.
  constexpr int kMostWindow = 16384;
  const int left = std::clamp(static_cast<int>(in.coordinate(kW)), -1, kW - 1);
  const int top = std::clamp(static_cast<int>(in.coordinate(kH)), -1, kH - 1);
  const int right = std::clamp(left + 1 + in.length(kW), left, kW);
  int bottom = std::clamp(top + 1 + in.length(kH), top, kH);
  const int width = std::min(right, kW) - std::max(left + 1, 0);
  if (width > 0 && width * (std::min(bottom, kH) - std::max(top + 1, 0)) > kMostWindow)
    bottom = std::max(top + 1, 0) + kMostWindow / width;
  for (int y = 0; y < kH; ++y) {
    std::uint8_t* row = t.snap->pixels.data() + static_cast<std::size_t>(y) * kW;
    const std::uint8_t* from = image.data() + static_cast<std::size_t>(y) * kW;
    std::memset(row, wall, kW);
    if (y > top && y < bottom && right - left > 1)
      std::memcpy(row + left + 1, from + left + 1, static_cast<std::size_t>(right - left - 1));
  }
  t.start(12);
  for (int calls = 0; calls < kMostCalls && !in.done(); ++calls) {
    std::pair<long long, long long> rows;
    if (in.next() < 48) {
      rows = drawWall(t, in);
    } else {
      const double x = in.coordinate(kW), y = in.coordinate(kH);
      const double fill = in.colour();
      t.screen->floodFill(x, y, fill, wall);
      const plain::FillRows reached = plain::floodFill(t.plain.data(), x, y, fill, wall);
      rows = reached.reached ? std::pair<long long, long long>{reached.top, reached.bottom}
                             : std::pair<long long, long long>{0, -1};
    }
    if (!t.sameAfterCall(rows.first, rows.second)) return false;
  }
  return t.sameAtTheEnd();
}

bool screenDraw(std::span<const std::uint8_t> input) {
  DrawTwins& t = drawTwins();
  Bytes in(input);
  const std::vector<std::uint8_t>& image = t.image(in.next());
  std::memcpy(t.snap->pixels.data(), image.data(), kPixelCount);
  const int mode = in.next() & 1 ? 0 : 12;
  t.start(mode);
  // Image blocks go through storage of the largest block and more, its
  // bytes past the block checked untouched.
  static std::vector<std::int16_t>* storage =
      new std::vector<std::int16_t>(imageBlockBytes(kW, kH) / 2 + 8);
  static std::vector<std::int16_t>* plainStorage = new std::vector<std::int16_t>(storage->size());
  for (int calls = 0; calls < kMostCalls && !in.done(); ++calls) {
    const int op = in.next() % 8;
    const double x1 = in.coordinate(kW), y1 = in.coordinate(kH);
    double x2 = in.coordinate(kW), y2 = in.coordinate(kH);
    if (in.next() & 1) {
      // The second point a short way from the first, in any direction.
      x2 = x1 + in.length(kW) * (in.next() & 1 ? 1 : -1);
      y2 = y1 + in.length(kH) * (in.next() & 1 ? 1 : -1);
    }
    const double colour = in.colour();
    std::uint8_t* plainPixels = t.plain.data();
    // The rows the call may change: those between its points.
    long long from = std::min(roundToInt(y1), roundToInt(y2)),
              to = std::max(roundToInt(y1), roundToInt(y2));
    switch (op) {
      case 0:
      case 1:
        t.screen->line(x1, y1, x2, y2, colour);
        plain::line(plainPixels, x1, y1, x2, y2, colour);
        break;
      case 2:
        t.screen->box(x1, y1, x2, y2, colour);
        plain::box(plainPixels, x1, y1, x2, y2, colour);
        break;
      case 3:
        t.screen->fillBox(x1, y1, x2, y2, colour);
        plain::fillBox(plainPixels, x1, y1, x2, y2, colour);
        break;
      case 4: {
        const double radius = in.length(2000) + ((in.next() & 3) == 0 ? 0.5 : 0);
        t.screen->circle(x1, y1, radius, colour);
        plain::circle(plainPixels, x1, y1, radius, colour);
        from = roundToInt(y1) - roundToInt(radius);
        to = roundToInt(y1) + roundToInt(radius);
        break;
      }
      case 5:
      case 6: {
        // A rectangle copied out, then put back at the second point (a
        // block that does not fit is refused before anything is drawn).
        std::fill(storage->begin(), storage->end(), std::int16_t{0x5A5A});
        *plainStorage = *storage;
        const int ax = roundToInt(x1), ay = roundToInt(y1);
        const int bx = ax + (in.next() & 1 ? 1 : -1) * in.length(kW);
        const int by = ay + (in.next() & 1 ? 1 : -1) * in.length(kH);
        const bool fits =
            ax >= 0 && ax < kW && ay >= 0 && ay < kH && bx >= 0 && bx < kW && by >= 0 && by < kH;
        if (!fits) break;
        t.screen->copyOut(ax, ay, bx, by, *storage);
        const int width = std::abs(bx - ax) + 1, height = std::abs(by - ay) + 1;
        plain::copyOut(plainPixels, std::min(ax, bx), std::min(ay, by), width, height,
                       reinterpret_cast<std::uint8_t*>(plainStorage->data()));
        if (*storage != *plainStorage) return false;
        // Op 6 puts bytes of the input in place of the block's planes
        // (bits past the width too).
        auto* bytes = reinterpret_cast<std::uint8_t*>(storage->data());
        if (op == 6) {
          const auto rest = in.rest();
          for (std::size_t b = 4; b < imageBlockBytes(width, height) && b - 4 < rest.size(); ++b)
            bytes[b] = rest[b - 4];
        }
        const auto action = static_cast<PutAction>(in.next() % 5);
        const int px = roundToInt(x2), py = roundToInt(y2);
        if (px < 0 || py < 0 || px + width > kW || py + height > kH) break;
        t.screen->put(px, py, std::span<const std::int16_t>(*storage), action);
        plain::put(plainPixels, px, py, bytes, action);
        from = py;
        to = py + height - 1;
        break;
      }
      default: {
        // A line end on the last row: the text scrolls up one row of cells.
        const int lastRow = mode == 0 ? 25 : 30;
        t.screen->locate(lastRow, 1);
        t.screen->print("", true);
        plain::scrollUp(plainPixels, lastRow);
        from = 0;
        to = kH - 1;
        break;
      }
    }
    if (!t.sameAfterCall(from, to)) return false;
  }
  return t.sameAtTheEnd();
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

bool imageColourTwins(std::span<const std::uint8_t> input) {
  if (input.size() < 3) return true;
  // Byte 0: the width (1 to 64); byte 1: the dithering and the sizing; the
  // rest: the pixels, row by row, the last row filled from the start.
  const int width = 1 + input[0] % 64;
  const std::span<const std::uint8_t> samples = input.subspan(2);
  const int pixels = static_cast<int>(std::max<std::size_t>(1, samples.size() / 3));
  RgbImage image{width, std::min(64, (pixels + width - 1) / width), {}};
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = samples[i % samples.size()];
  const Dither dither = static_cast<Dither>(input[1] % 3);
  // Sized first now and then, to a box the input chooses.
  if (const int sizing = input[1] / 3 % 3; sizing != 0) {
    const int boxWidth = 1 + input[0] / 64 * 13 + input[1] % 7, boxHeight = 1 + input[1] / 9 % 23;
    const RgbImage sized =
        sizing == 1 ? fitImage(image, boxWidth, boxHeight) : coverImage(image, boxWidth, boxHeight);
    if (sized.rgb.size() != static_cast<std::size_t>(sized.width) * sized.height * 3) return false;
    if (sizing == 2 && (sized.width != boxWidth || sized.height != boxHeight)) return false;
    if (sizing == 1 && (sized.width > boxWidth || sized.height > boxHeight) &&
        (sized.width != image.width || sized.height != image.height))
      return false;
    image = sized;
  }
  const std::vector<std::uint8_t> fast = mapToColours(image, dither);
  if (fast != mapToColoursPlain(image, dither)) return false;
  return std::all_of(fast.begin(), fast.end(), [](std::uint8_t c) { return c < 16; });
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
      {"image", imageReader},
      {"screen_fill", screenFill},
      {"screen_draw", screenDraw},
      // The fast routines against their plain twins.
      {"read_item_twins", readItemTwins},
      {"write_numbers_twins", writeNumberTwins},
      {"image_colour_twins", imageColourTwins},
      // The window's redraw from the screen's damage against a whole one.
      {"window_redraw", windowRedraw},
  };
  return all;
}

const Target* findTarget(std::string_view name) {
  for (const Target& t : targets())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace kolvex::fuzz
