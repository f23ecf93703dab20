/*
 * Scripts and command lines run in-process, and the screens they leave are compared pixel by
 * pixel. The run overloads share one set of fixed options, so a script sees the same date and
 * clock each time, and the checks then read the pixels and palette of the RunOutcome they return.
 * Scratch folders gather in a file-wide list that is emptied at exit, while FullDisk changes
 * process-wide state for as long as it lives.
 */
#include "support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <signal.h>

#include "app/launch.h"
#include "machine/screen.h"

namespace kolvex::test {

namespace {
HeadlessOptions fixedOptions() {
  HeadlessOptions options;
  options.date = Date{2027, 1, 2};
  options.clock = 43200.0;
  return options;
}
}  // namespace

RunOutcome run(std::string_view script) {
  return runScript(script, fixedOptions());
}

RunOutcome run(std::string_view script, const std::filesystem::path& picture) {
  return runScript(script, fixedOptions(), picture.string());
}

CommandRun runKolvex(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

int countColour(const RunOutcome& r, int x1, int y1, int x2, int y2, int colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += at(r, x, y) == colour;
  return n;
}

bool sameScreen(const RunOutcome& a, const RunOutcome& b) {
  return a.screen.pixels == b.screen.pixels && a.screen.palette == b.screen.palette;
}

// Counts over whole 8 x 16 cells, so a wrong background pixel counts like a wrong glyph pixel. Row
// and column start at 1: row 2, column 15 covers x 112 to 119 and y 16 to 31. Rows are not bounded
// here, so the text must end on the screen.
int textMismatches(const std::uint8_t* pixels, int row, int column, std::string_view text, int fg,
                   int bg, int maxX) {
  int bad = 0;
  // Unsigned, so that codes above 127 do not reach glyph as negative numbers.
  for (unsigned char ch : text) {
    const auto rows = glyph(ch);
    for (int gy = 0; gy < 16; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        const int x = 8 * (column - 1) + gx, y = 16 * (row - 1) + gy;
        if (x > maxX) continue;
        const int want = (rows[gy] & (0x80 >> gx)) ? fg : bg;
        bad += pixels[y * 640 + x] != want;
      }
    if (++column > 80) column = 1, ++row;
  }
  return bad;
}

int textMismatches(const RunOutcome& r, int row, int column, std::string_view text, int fg, int bg,
                   int maxX) {
  return textMismatches(r.screen.pixels.data(), row, column, text, fg, bg, maxX);
}

bool showsText(const RunOutcome& r, int row, int column, std::string_view text, int colour) {
  return textMismatches(r, row, column, text, colour, 0) == 0;
}

namespace {
struct DirCleanup {
  std::vector<std::filesystem::path> dirs;
  ~DirCleanup() {
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    for (auto& d : dirs) std::filesystem::remove_all(d, ec);
  }
};
DirCleanup cleanup;
}  // namespace

std::filesystem::path scratchDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto dir = base / ("kolvex-test-" + std::to_string(rd()));
    std::error_code ec;
    // False when the name is already taken, so another number is tried and no existing folder is
    // adopted.
    if (std::filesystem::create_directory(dir, ec)) {
      cleanup.dirs.push_back(dir);
      return dir;
    }
  }
}

FullDisk::FullDisk(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &saved_);
  handler_ = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved_;
  // Only the soft limit drops; the hard limit stays, so the destructor can raise it again without
  // privileges.
  small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit");
}

FullDisk::~FullDisk() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  signal(SIGXFSZ, handler_);
}

std::string legacyPictureFile() {
  std::string text = std::to_string(16 | 8 << 16) + "\r\n";
  for (int row = 0; row < 8; ++row)  // planes 0 and 3 set: colour 9
    text += std::to_string(0xFFFF) + "," + std::to_string(0xFFFF << 16) + "\r\n";
  // The header and eight rows of two numbers make 17, so zeros fill places 17 to 8999.
  for (int i = 17; i < 9000; ++i) text += "0\r\n";
  for (int block = 0; block < 2; ++block) {
    text += std::to_string(8 | 1 << 16) + "\r\n0\r\n0\r\n";
    for (int i = 3; i < 9000; ++i) text += "0\r\n";
  }
  return text + "10 20 30\r\n";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned propertySeed() {
  const char* given = std::getenv("KOLVEX_PROPERTY_SEED");
  // An empty variable counts as unset.
  const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                        : std::random_device{}();
  std::printf("property seed %u (KOLVEX_PROPERTY_SEED=%u replays it)\n", seed, seed);
  return seed;
}

}  // namespace kolvex::test
