// Shared helpers for the tests: whole runs through the headless host or the
// command line, and small checks of the screen they leave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "app/headless_run.h"

namespace kolvex::test {

// Runs `script` headless with a fixed date (01-02-2027) and clock (noon).
RunOutcome run(std::string_view script);
// The same, with `picture` opened at start-up as `kolvex FILE` opens it.
RunOutcome run(std::string_view script, const std::filesystem::path& picture);

// What the kolvex command did: its exit status and what it wrote to
// standard output and standard error.
struct CommandRun {
  int status = 0;
  std::string out, err;
};
// Runs the kolvex command with `args` (the arguments after its name).
CommandRun runKolvex(const std::vector<std::string>& args);

// Colour number of (x, y) on a run's final screen.
inline std::uint8_t at(const RunOutcome& r, int x, int y) {
  return r.screen.pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
}

// How many pixels of the rectangle (corners inclusive) have `colour`.
int countColour(const RunOutcome& r, int x1, int y1, int x2, int y2, int colour);

// Whether both runs end on the same screen: every pixel and the palette.
bool sameScreen(const RunOutcome& a, const RunOutcome& b);

// How many pixels of `text`, printed from (row, column) as the screen prints
// it (on to column 1 of the next row past column 80), differ from its glyphs
// in `fg` on `bg`. Pixels right of `maxX` are not looked at.
int textMismatches(const std::uint8_t* pixels, int row, int column, std::string_view text, int fg,
                   int bg, int maxX = 639);
// The same on a run's final screen.
int textMismatches(const RunOutcome& r, int row, int column, std::string_view text, int fg, int bg,
                   int maxX = 639);

// Whether `text` stands at (row, column) in `colour` on colour 0, cell by cell.
bool showsText(const RunOutcome& r, int row, int column, std::string_view text, int colour);

// A fresh empty folder under the system's temporary folder, removed at exit.
std::filesystem::path scratchDir();

// A legacy picture file: three blocks of 9000 numbers (a 16 x 8 block in
// colour 9 first, the others empty) and the levels of colour 12, 10 20 30.
std::string legacyPictureFile();

// While it lives, writes past the first `bytes` of a file fail (EFBIG), as
// on a full disk; SIGXFSZ is ignored meanwhile.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
};

// The text of a whole file ("" if it cannot be read).
std::string readFile(const std::filesystem::path& path);

// The seed of a property test: KOLVEX_PROPERTY_SEED when set (to replay a
// failing run), else a new one each run; printed either way.
unsigned propertySeed();

}  // namespace kolvex::test
