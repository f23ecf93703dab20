#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace kolvex::test {

RunOutcome run(std::string_view script) {
  HeadlessOptions options;
  options.date = Date{2027, 1, 2};
  options.clock = 43200.0;
  return runScript(script, options);
}

int countColour(const RunOutcome& r, int x1, int y1, int x2, int y2, int colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += at(r, x, y) == colour;
  return n;
}

namespace {
struct DirCleanup {
  std::vector<std::filesystem::path> dirs;
  ~DirCleanup() {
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
    if (std::filesystem::create_directory(dir, ec)) {
      cleanup.dirs.push_back(dir);
      return dir;
    }
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kolvex::test
