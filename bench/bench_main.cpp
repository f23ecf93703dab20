// Benchmarks: each figure comes with an anchor measured in the same run
// (OpenCV's flood fill, memcpy, a bare to_chars / from_chars loop), so the
// ratio says how close the program gets to what the host can do. After
// the runs the program prints the table of ratios against the goals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/dispatch.h"
#include "core/main_loop.h"
#include "core/start_up.h"
#include "files/file_commands.h"
#include "files/picture_file.h"
#include "hosts/common/null_host.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/screen.h"

#ifdef KOLVEX_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace kolvex {
namespace {

// A host that never changes: the pointer rests on the empty bottom row and
// stays there (the program's warps are ignored), no keys, noon on a fixed
// day. Presentations are not kept: a copy of each would be the host's work.
class StillHost : public NullHost {
 public:
  StillHost() {
    pointer = {320, 470, 0};
    clock = 43200;
    date = {2027, 1, 2};
  }
  void present(const Presentation&) override { ++presents; }
  void warpPointer(int, int) override {}
};

struct Run {
  StillHost host;
  Machine machine{host};
  Program program{machine};
  Run() { startUp(program); }
};

// --- Flood fill -----------------------------------------------------------------

// The fill "BACKGROUND" makes: from (57,34), bounded by yellow.
constexpr int kSeedX = 57, kSeedY = 34, kBorder = 14;

// The screen after start-up and "NEW": the canvas region that "BACKGROUND" fills.
Screen newCanvas() {
  Run run;
  newCommand(run.program);
  return run.machine.screen;
}

// A maze of yellow walls inside the canvas: corridors 3 pixels wide that
// wind through the whole area, so the fill turns at every wall.
Screen mazeCanvas() {
  Screen s = newCanvas();
  for (int x = 60; x < 632; x += 4) {
    bool fromTop = (x / 4) % 2 == 0;
    s.line(x, fromTop ? 34 : 38, x, fromTop ? 424 : 428, kBorder);
  }
  return s;
}

// Yellow specks over a third of the canvas, placed at random (fixed seed):
// short spans of every length, and a fill that turns everywhere.
Screen speckledCanvas() {
  Screen s = newCanvas();
  std::uint32_t seed = 2027;
  for (int y = 34; y < 429; ++y)
    for (int x = 57; x < 635; ++x) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 3 == 0 && !(x == kSeedX && y == kSeedY)) s.pset(x, y, kBorder);
    }
  return s;
}

// A lattice of yellow posts, one pixel every fourth column of every fourth
// row: the rows with posts break into spans of three pixels, and each span
// is seeded from the rows on both sides.
Screen latticeCanvas() {
  Screen s = newCanvas();
  for (int y = 36; y < 429; y += 4)
    for (int x = 59; x < 635; x += 4) s.pset(x, y, kBorder);
  return s;
}

// The runs of `colour` on each row: (index of the first pixel, length).
std::vector<std::pair<int, int>> regionSpans(const Screen& filled, int colour) {
  std::vector<std::pair<int, int>> spans;
  for (int y = 0; y < kScreenHeight; ++y) {
    int x = 0;
    while (x < kScreenWidth) {
      if (filled.pixel(x, y) != colour) {
        ++x;
        continue;
      }
      int start = x;
      while (x < kScreenWidth && filled.pixel(x, y) == colour) ++x;
      spans.emplace_back(y * kScreenWidth + start, x - start);
    }
  }
  return spans;
}

void fillBenchmark(benchmark::State& state, Screen base) {
  Screen s = base;
  int colour = 1;
  for (auto _ : state) {
    s.floodFill(kSeedX, kSeedY, colour, kBorder);
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(s.pixels());
  }
  Screen once = base;
  once.floodFill(kSeedX, kSeedY, 1, kBorder);
  long pixels = 0;
  for (auto [start, length] : regionSpans(once, 1)) pixels += length;
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_FloodFillBackground(benchmark::State& state) {
  fillBenchmark(state, newCanvas());
}
void BM_FloodFillMaze(benchmark::State& state) {
  fillBenchmark(state, mazeCanvas());
}
void BM_FloodFillSpeckled(benchmark::State& state) {
  fillBenchmark(state, speckledCanvas());
}
void BM_FloodFillLattice(benchmark::State& state) {
  fillBenchmark(state, latticeCanvas());
}

// Anchor: writing every pixel of the filled region once, run by run.
void writeRegionBenchmark(benchmark::State& state, Screen base) {
  Screen filled = base;
  filled.floodFill(kSeedX, kSeedY, 1, kBorder);
  auto spans = regionSpans(filled, 1);
  std::vector<std::uint8_t> pixels(base.pixels(), base.pixels() + kScreenWidth * kScreenHeight);
  int colour = 1;
  for (auto _ : state) {
    for (auto [start, length] : spans)
      std::memset(pixels.data() + start, colour, static_cast<std::size_t>(length));
    colour ^= 3;
    benchmark::DoNotOptimize(pixels.data());
  }
}
void BM_WriteRegionBackground(benchmark::State& state) {
  writeRegionBenchmark(state, newCanvas());
}
void BM_WriteRegionMaze(benchmark::State& state) {
  writeRegionBenchmark(state, mazeCanvas());
}
void BM_WriteRegionSpeckled(benchmark::State& state) {
  writeRegionBenchmark(state, speckledCanvas());
}
void BM_WriteRegionLattice(benchmark::State& state) {
  writeRegionBenchmark(state, latticeCanvas());
}

#ifdef KOLVEX_HAVE_OPENCV
// Anchor: OpenCV's 4-connected flood fill on the same 8-bit image. On these
// images the region of equal colour is the region bounded by yellow; the
// benchmark checks that both fills leave the same image.
void openCvBenchmark(benchmark::State& state, Screen base) {
  cv::Mat image(kScreenHeight, kScreenWidth, CV_8UC1, const_cast<std::uint8_t*>(base.pixels()));
  {
    cv::Mat check = image.clone();
    cv::floodFill(check, cv::Point(kSeedX, kSeedY), cv::Scalar(1), nullptr, cv::Scalar(0),
                  cv::Scalar(0), 4);
    Screen ours = base;
    ours.floodFill(kSeedX, kSeedY, 1, kBorder);
    if (std::memcmp(check.data, ours.pixels(), kScreenWidth * kScreenHeight) != 0) {
      state.SkipWithError("OpenCV's fill and ours differ on this image");
      return;
    }
  }
  cv::Mat work = image.clone();
  int colour = 1;
  for (auto _ : state) {
    cv::floodFill(work, cv::Point(kSeedX, kSeedY), cv::Scalar(colour), nullptr, cv::Scalar(0),
                  cv::Scalar(0), 4);
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(work.data);
  }
}
void BM_OpenCvFloodFillBackground(benchmark::State& state) {
  openCvBenchmark(state, newCanvas());
}
void BM_OpenCvFloodFillMaze(benchmark::State& state) {
  openCvBenchmark(state, mazeCanvas());
}
void BM_OpenCvFloodFillSpeckled(benchmark::State& state) {
  openCvBenchmark(state, speckledCanvas());
}
void BM_OpenCvFloodFillLattice(benchmark::State& state) {
  openCvBenchmark(state, latticeCanvas());
}
BENCHMARK(BM_OpenCvFloodFillBackground);
BENCHMARK(BM_OpenCvFloodFillMaze);
BENCHMARK(BM_OpenCvFloodFillSpeckled);
BENCHMARK(BM_OpenCvFloodFillLattice);
#endif

BENCHMARK(BM_FloodFillBackground);
BENCHMARK(BM_WriteRegionBackground);
BENCHMARK(BM_FloodFillMaze);
BENCHMARK(BM_WriteRegionMaze);
BENCHMARK(BM_FloodFillSpeckled);
BENCHMARK(BM_WriteRegionSpeckled);
BENCHMARK(BM_FloodFillLattice);
BENCHMARK(BM_WriteRegionLattice);

// --- Image blocks ---------------------------------------------------------------

// The top bar (629 x 24) and a frame (290 x 199), on the start-up screen.
struct Rect {
  int x1, y1, x2, y2;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};
constexpr Rect kTopBar{6, 8, 634, 31};
constexpr Rect kFrame{56, 33, 345, 231};

void setBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void copyOutBenchmark(benchmark::State& state, Rect r) {
  Run run;
  Screen& s = run.machine.screen;
  s.fillBox(r.x1 + 10, r.y1 + 5, r.x1 + 200, r.y2 - 3, 13);  // something besides one colour
  std::vector<std::int32_t> block(kFrameBufferElements);
  for (auto _ : state) {
    s.copyOut(r.x1, r.y1, r.x2, r.y2, block);
    benchmark::DoNotOptimize(block.data());
  }
  setBytes(state, imageBlockBytes(r.width(), r.height()));
}

void putBenchmark(benchmark::State& state, Rect r) {
  Run run;
  Screen& s = run.machine.screen;
  s.fillBox(r.x1 + 10, r.y1 + 5, r.x1 + 200, r.y2 - 3, 13);
  std::vector<std::int32_t> block(kFrameBufferElements);
  s.copyOut(r.x1, r.y1, r.x2, r.y2, block);
  for (auto _ : state) {
    s.put(r.x1, r.y1, block, PutAction::Pset);
    benchmark::DoNotOptimize(s.pixels());
  }
  setBytes(state, imageBlockBytes(r.width(), r.height()));
}

// Anchor: memcpy of the block's bytes.
void memcpyBenchmark(benchmark::State& state, Rect r) {
  std::size_t bytes = imageBlockBytes(r.width(), r.height());
  std::vector<std::uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, bytes);
}

void BM_CopyOutTopBar(benchmark::State& state) {
  copyOutBenchmark(state, kTopBar);
}
void BM_PutTopBar(benchmark::State& state) {
  putBenchmark(state, kTopBar);
}
void BM_MemcpyTopBar(benchmark::State& state) {
  memcpyBenchmark(state, kTopBar);
}
void BM_CopyOutFrame(benchmark::State& state) {
  copyOutBenchmark(state, kFrame);
}
void BM_PutFrame(benchmark::State& state) {
  putBenchmark(state, kFrame);
}
void BM_MemcpyFrame(benchmark::State& state) {
  memcpyBenchmark(state, kFrame);
}
BENCHMARK(BM_CopyOutTopBar);
BENCHMARK(BM_PutTopBar);
BENCHMARK(BM_MemcpyTopBar);
BENCHMARK(BM_CopyOutFrame);
BENCHMARK(BM_PutFrame);
BENCHMARK(BM_MemcpyFrame);

// --- Picture files --------------------------------------------------------------

// The picture is written into memory-backed /dev/shm when there is one, so
// the figure is the program's own work; BM_SaveFullDisk writes into the
// temporary folder and adds what committing the file to the disk costs
// (the file and its folder are synced).
std::filesystem::path benchFile(bool disk) {
  std::error_code ec;
  std::filesystem::path folder = "/dev/shm";
  if (disk || !std::filesystem::is_directory(folder, ec))
    folder = std::filesystem::temp_directory_path();
  return folder / ("kolvex-bench-" + std::to_string(::getpid()) + ".QZ1");
}

// The start-up screen with a magenta box across the four frames.
void paintPicture(Screen& s) {
  s.fillBox(100, 100, 500, 400, 13);
  s.circle(320, 230, 150, 10);
}

void saveBenchmark(benchmark::State& state, bool disk) {
  Run run;
  paintPicture(run.machine.screen);
  auto path = benchFile(disk).string();
  for (auto _ : state) saveFrames(run.program, path, "FULL");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
void BM_SaveFull(benchmark::State& state) {
  saveBenchmark(state, false);
}
void BM_SaveFullDisk(benchmark::State& state) {
  saveBenchmark(state, true);
}

// Loads `path` again and again. What a load does does not depend on what
// the canvas holds, so the canvas is not cleared in between (the first
// frame is put with XOR, so it flips from load to load); one load onto a
// cleared canvas after the runs must give `expected`.
void loadBenchmark(benchmark::State& state, Run& run, const std::string& path,
                   const Screen::Snapshot& expected) {
  for (auto _ : state) {
    loadPicture(run.program, path);
    benchmark::DoNotOptimize(run.machine.screen.pixels());
  }
  run.machine.screen.restore(expected);
  run.machine.screen.fillBox(56, 33, 634, 429, 0);
  loadPicture(run.program, path);
  if (std::memcmp(expected.pixels.data(), run.machine.screen.pixels(), expected.pixels.size()) != 0)
    state.SkipWithError("the loaded picture differs from the saved one");
  std::filesystem::remove(path);
}

void BM_LoadFull(benchmark::State& state) {
  Run run;
  paintPicture(run.machine.screen);
  auto path = benchFile(false).string();
  saveFrames(run.program, path, "FULL");
  loadBenchmark(state, run, path, run.machine.screen.snapshot());
}

// A legacy file: three blocks of 9,000 numbers read five at a time and the
// three levels of colour 12, 27,003 numbers; the blocks cut from the painted
// canvas where the loader puts them (the first at the canvas's corner, the
// next 198 pixels on, the third 400 on and 179 wide, to the canvas's edge).
void BM_LoadLegacy(benchmark::State& state) {
  Run run;
  paintPicture(run.machine.screen);
  struct Cut {
    int left, width;
  };
  const Cut cuts[3] = {{56, 198}, {254, 198}, {456, 179}};
  std::string text;
  std::vector<std::int32_t> block(kLegacyBlockElements);
  for (const Cut& c : cuts) {
    std::fill(block.begin(), block.end(), 0);
    run.machine.screen.copyOut(c.left, 33, c.left + c.width - 1, 231, block);
    for (int i = 0; i < kLegacyReadElements; ++i)
      text += std::to_string(block[i]) + (i % 5 == 4 ? "\r\n" : ",");
  }
  text += "63,21,21\r\n";  // colour 12 as it is
  auto path = benchFile(false).string() + ".OLD";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // What the load leaves: the blocks ORed onto the cleared upper half of the
  // canvas (the bar, drawn below the canvas, is cleared at the end).
  Screen::Snapshot expected = run.machine.screen.snapshot();
  run.machine.screen.fillBox(56, 33, 634, 429, 0);
  loadPicture(run.program, path);
  expected = run.machine.screen.snapshot();
  state.counters["bytes"] = static_cast<double>(text.size());
  loadBenchmark(state, run, path, expected);
}
// Anchor for what the file system adds: the saved file's bytes written
// into a new file beside the target in 64 KiB pieces, synced, renamed over
// the target, the folder synced (what committing a picture does).
void commitBenchmark(benchmark::State& state, bool disk) {
  Run run;
  paintPicture(run.machine.screen);
  auto path = benchFile(disk).string();
  saveFrames(run.program, path, "FULL");
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
  }
  const std::string temporary = path + ".tmp";
  const std::string folder = std::filesystem::path(path).parent_path().string();
  for (auto _ : state) {
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::size_t at = 0; at < bytes.size(); at += 65536) {
      const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n))
        state.SkipWithError("write");
    }
    ::fsync(fd);
    ::close(fd);
    std::rename(temporary.c_str(), path.c_str());
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
  }
  std::filesystem::remove(path);
}
void BM_CommitFile(benchmark::State& state) {
  commitBenchmark(state, false);
}
void BM_CommitFileDisk(benchmark::State& state) {
  commitBenchmark(state, true);
}

BENCHMARK(BM_SaveFull);
BENCHMARK(BM_CommitFile);
BENCHMARK(BM_SaveFullDisk);
BENCHMARK(BM_CommitFileDisk);
BENCHMARK(BM_LoadFull);
BENCHMARK(BM_LoadLegacy);

// Anchor: the same 60,000 numbers written with to_chars into one buffer
// (ten to a line, CR LF) and read back with from_chars.
std::vector<std::int32_t> fullNumbers() {
  Run run;
  paintPicture(run.machine.screen);
  std::vector<std::int32_t> numbers;
  std::vector<std::int32_t> buffer(kFrameBufferElements);
  for (const FrameRect& f : kFrames) {
    run.machine.screen.copyOut(f.x1, f.y1, f.x2, f.y2, buffer);
    numbers.insert(numbers.end(), buffer.begin(), buffer.begin() + kStoredElements);
  }
  return numbers;
}

// The save's anchor does what the save must do besides the file: the four
// copy outs of the frames, and their numbers as text.
void BM_ToCharsLoop(benchmark::State& state) {
  Run run;
  paintPicture(run.machine.screen);
  std::vector<std::int32_t> buffer(kFrameBufferElements);
  std::string out(4 * kStoredElements * 13, '\0');
  for (auto _ : state) {
    char* p = out.data();
    for (const FrameRect& f : kFrames) {
      run.machine.screen.copyOut(f.x1, f.y1, f.x2, f.y2, buffer);
      for (int i = 0; i < kStoredElements; ++i) {
        p = std::to_chars(p, out.data() + out.size(), buffer[i]).ptr;
        if (i % 10 == 9) {
          *p++ = '\r';
          *p++ = '\n';
        } else {
          *p++ = ',';
        }
      }
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
}

void BM_FromCharsLoop(benchmark::State& state) {
  auto numbers = fullNumbers();
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += std::to_string(numbers[i]) + (i % 10 == 9 ? "\r\n" : ",");
  std::vector<std::int32_t> back(numbers.size());
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (auto& v : back) {
      p = std::from_chars(p, end, v).ptr;
      while (p < end && (*p == ',' || *p == '\r' || *p == '\n')) ++p;
    }
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ToCharsLoop);
BENCHMARK(BM_FromCharsLoop);

// --- The main loop --------------------------------------------------------------

// Start-up to the first pass of the main loop, headless.
void BM_StartUp(benchmark::State& state) {
  for (auto _ : state) {
    StillHost host;
    Machine machine(host);
    Program program(machine);
    startUp(program);
    mainLoopPass(program);
    benchmark::DoNotOptimize(program.app.colour);
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

// One pass of the main loop with nothing hit (the pointer rests on the
// empty bottom row, no button held).
void BM_MainLoopPass(benchmark::State& state) {
  Run run;
  for (auto _ : state) mainLoopPass(run.program);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainLoopPass);

// --- The table of ratios --------------------------------------------------------

// Keeps each benchmark's real time per iteration (in seconds) while the
// usual reporter prints the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark.
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        medians.insert(name);
      } else if (medians.count(name) != 0) {
        continue;
      }
      seconds[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::set<std::string> medians;
};

void printRatios(const std::map<std::string, double>& t, std::FILE* out) {
  auto has = [&](const char* name) { return t.count(name) != 0; };
  auto us = [&](const char* name) { return t.at(name) * 1e6; };
  std::fprintf(out, "\n%-34s %12s %-22s %12s %8s  %s\n", "Figure", "time", "anchor", "anchor time",
               "ratio", "goal");
  auto row = [&](const char* label, const char* name, const char* anchorLabel, const char* anchor,
                 const char* goal, double limit) {
    if (!has(name) || !has(anchor)) return;
    double ratio = t.at(name) / t.at(anchor);
    const char* verdict = limit <= 0 ? "" : ratio <= limit ? " (met)" : " (missed)";
    std::fprintf(out, "%-34s %9.1f us %-22s %9.1f us %7.2fx  %s%s\n", label, us(name), anchorLabel,
                 us(anchor), ratio, goal, verdict);
  };
  // Against the sum of two anchors: the numbers' text and the file's commit.
  auto sumRow = [&](const char* label, const char* name, const char* anchorLabel, const char* a,
                    const char* b, const char* goal, double limit) {
    if (!has(name) || !has(a) || !has(b)) return;
    const double anchor = t.at(a) + t.at(b);
    const double ratio = t.at(name) / anchor;
    std::fprintf(out, "%-34s %9.1f us %-22s %9.1f us %7.2fx  %s%s\n", label, us(name), anchorLabel,
                 anchor * 1e6, ratio, goal, ratio <= limit ? " (met)" : " (missed)");
  };
  row("Fill BACKGROUND after NEW", "BM_FloodFillBackground", "cv::floodFill",
      "BM_OpenCvFloodFillBackground", "<= 1x", 1.0);
  row("Fill BACKGROUND after NEW", "BM_FloodFillBackground", "write each pixel once",
      "BM_WriteRegionBackground", "report", 0);
  row("Fill of a maze", "BM_FloodFillMaze", "cv::floodFill", "BM_OpenCvFloodFillMaze", "<= 1x",
      1.0);
  row("Fill of a maze", "BM_FloodFillMaze", "write each pixel once", "BM_WriteRegionMaze", "report",
      0);
  row("Fill of scattered specks", "BM_FloodFillSpeckled", "cv::floodFill",
      "BM_OpenCvFloodFillSpeckled", "<= 1x", 1.0);
  row("Fill of scattered specks", "BM_FloodFillSpeckled", "write each pixel once",
      "BM_WriteRegionSpeckled", "report", 0);
  row("Fill of a lattice of posts", "BM_FloodFillLattice", "cv::floodFill",
      "BM_OpenCvFloodFillLattice", "<= 1x", 1.0);
  row("Fill of a lattice of posts", "BM_FloodFillLattice", "write each pixel once",
      "BM_WriteRegionLattice", "report", 0);
  row("Copy out top bar 629x24", "BM_CopyOutTopBar", "memcpy", "BM_MemcpyTopBar", "report", 0);
  row("Put top bar 629x24", "BM_PutTopBar", "memcpy", "BM_MemcpyTopBar", "report", 0);
  row("Copy out frame 290x199", "BM_CopyOutFrame", "memcpy", "BM_MemcpyFrame", "report", 0);
  row("Put frame 290x199", "BM_PutFrame", "memcpy", "BM_MemcpyFrame", "report", 0);
  row("Save FULL (memory-backed folder)", "BM_SaveFull", "copy outs + to_chars", "BM_ToCharsLoop",
      "<= 1.4x", 1.4);
  sumRow("Save FULL (memory-backed folder)", "BM_SaveFull", "to_chars + commit file",
         "BM_ToCharsLoop", "BM_CommitFile", "<= 2x", 2.0);
  row("Save FULL (temp folder, synced)", "BM_SaveFullDisk", "copy outs + to_chars",
      "BM_ToCharsLoop", "report", 0);
  sumRow("Save FULL (temp folder, synced)", "BM_SaveFullDisk", "to_chars + commit file",
         "BM_ToCharsLoop", "BM_CommitFileDisk", "<= 2x", 2.0);
  row("Load FULL", "BM_LoadFull", "from_chars loop", "BM_FromCharsLoop", "<= 1.4x", 1.4);
  row("Load legacy (27,003 numbers)", "BM_LoadLegacy", "load FULL (60,000)", "BM_LoadFull", "<= 1x",
      1.0);
  row("Pointer move, loupe shown, x2", "BM_PointerMoveLoupe", "loupe hidden", "BM_PointerMove",
      "report", 0);
  if (has("BM_PointerMoveLoupe"))
    std::fprintf(out, "%-34s %9.1f us %-22s %12s %8s  < 1 ms%s\n", "Pointer move, loupe shown, x2",
                 us("BM_PointerMoveLoupe"), "", "", "",
                 t.at("BM_PointerMoveLoupe") < 0.001 ? " (met)" : " (missed)");
  row("Map a photo, Floyd-Steinberg", "BM_MapPhotoFloydSteinberg", "plain nearest loop",
      "BM_NearestColourLoop", "<= 1x", 1.0);
  row("Map a photo, undithered", "BM_MapPhotoNone", "plain nearest loop", "BM_NearestColourLoop",
      "<= 1x", 1.0);
  row("Map a screenshot, undithered", "BM_MapScreenshotNone", "plain nearest loop",
      "BM_NearestColourLoopScreenshot", "<= 0.5x", 0.5);
  if (has("BM_StartUp"))
    std::fprintf(out, "%-34s %9.2f ms %-22s %12s %8s  < 20 ms%s\n", "Start-up to first pass",
                 t.at("BM_StartUp") * 1e3, "", "", "",
                 t.at("BM_StartUp") < 0.020 ? " (met)" : " (missed)");
  if (has("BM_MainLoopPass"))
    std::fprintf(out, "%-34s %9.1f ns %-22s %12s %8s  %.2f million passes/s\n",
                 "Main loop pass, nothing hit", t.at("BM_MainLoopPass") * 1e9, "", "", "",
                 1e-6 / t.at("BM_MainLoopPass"));
}

}  // namespace
}  // namespace kolvex

int main(int argc, char** argv) {
  // The table goes to standard output after the console report; with
  // another output format (JSON, CSV) it goes to standard error instead.
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--benchmark_format=", 0) == 0 && arg != "--benchmark_format=console")
      console = false;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::map<std::string, double> seconds;
  if (console) {
    kolvex::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    seconds = reporter.seconds;
    std::fflush(stdout);
    kolvex::printRatios(seconds, stdout);
  } else {
    benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "(run with the console format for the table of ratios)\n");
  }
  benchmark::Shutdown();
  return 0;
}
