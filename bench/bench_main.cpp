// Benchmarks: each figure comes with an anchor measured in the same run
// (OpenCV's flood fill, memcpy, a bare to_chars / from_chars loop), so the
// ratio says how close the program gets to what the machine can do.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/start_up.h"
#include "files/file_commands.h"
#include "files/picture_file.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/screen.h"

#ifdef KOLVEX_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace kolvex {
namespace {

// A machine that never changes: the pointer rests at (`x`, `y`), no keys.
class StillMachine : public Machine {
 public:
  void present(const Frame&) override {}
  PointerSample readPointer() override { return {x, y, 0}; }
  void warpPointer(int, int) override {}
  std::string readKey() override { return {}; }
  std::string waitKey() override { throw ProgramEnd{0}; }
  void flushKeys() override {}
  double timeOfDay() override { return 43200; }
  Date today() override { return {2027, 1, 2}; }
  int x = 320, y = 470;
};

struct Run {
  StillMachine machine;
  Platform platform{machine};
  Program program{platform};
  Run() { startUp(program); }
};

// The screen after start-up and "NEW": the canvas region that "BACKGROUND" fills.
Screen newCanvas() {
  Run run;
  newCommand(run.program);
  return run.platform.screen;
}

// A maze of yellow walls inside the canvas: corridors 3 pixels wide that
// wind through the whole area, so the fill turns at every wall.
Screen mazeCanvas() {
  Screen s = newCanvas();
  for (int x = 60; x < 632; x += 4) {
    bool fromTop = (x / 4) % 2 == 0;
    s.line(x, fromTop ? 34 : 38, x, fromTop ? 424 : 428, 14);
  }
  return s;
}

// Pixels the fill from (57,34) reaches: the region's size for the anchor.
std::vector<std::pair<int, int>> regionSpans(const Screen& filled, int colour) {
  std::vector<std::pair<int, int>> spans;  // (row start index, length)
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
    s.floodFill(57, 34, colour, 14);
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(s.pixels());
  }
}

void BM_FloodFillBackground(benchmark::State& state) {
  fillBenchmark(state, newCanvas());
}
void BM_FloodFillMaze(benchmark::State& state) {
  fillBenchmark(state, mazeCanvas());
}

// Anchor: writing every pixel of the filled region once.
void writeRegionBenchmark(benchmark::State& state, Screen base) {
  Screen filled = base;
  filled.floodFill(57, 34, 1, 14);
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

#ifdef KOLVEX_HAVE_OPENCV
// Anchor: OpenCV's 4-connected flood fill on the same 8-bit image. On these
// images the region of equal colour is the region bounded by yellow.
void openCvBenchmark(benchmark::State& state, Screen base) {
  cv::Mat image(kScreenHeight, kScreenWidth, CV_8UC1, const_cast<std::uint8_t*>(base.pixels()));
  cv::Mat work = image.clone();
  int colour = 1;
  for (auto _ : state) {
    cv::floodFill(work, cv::Point(57, 34), cv::Scalar(colour), nullptr, cv::Scalar(0),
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
BENCHMARK(BM_OpenCvFloodFillBackground);
BENCHMARK(BM_OpenCvFloodFillMaze);
#endif

BENCHMARK(BM_FloodFillBackground);
BENCHMARK(BM_WriteRegionBackground);
BENCHMARK(BM_FloodFillMaze);
BENCHMARK(BM_WriteRegionMaze);

// Copy out and put back: the top bar (629 x 24) and a frame (290 x 199).
void blockBenchmark(benchmark::State& state, int x1, int y1, int x2, int y2) {
  Run run;
  Screen& s = run.platform.screen;
  std::vector<std::int32_t> block(15001);
  for (auto _ : state) {
    s.copyOut(x1, y1, x2, y2, block);
    s.put(x1, y1, block, PutAction::Pset);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                          static_cast<std::int64_t>(imageBlockBytes(x2 - x1 + 1, y2 - y1 + 1)));
}
void BM_BlockTopBar(benchmark::State& state) {
  blockBenchmark(state, 6, 8, 634, 31);
}
void BM_BlockFrame(benchmark::State& state) {
  blockBenchmark(state, 56, 33, 345, 231);
}

// Anchor: memcpy of the same bytes, there and back.
void memcpyBenchmark(benchmark::State& state, int width, int height) {
  std::size_t bytes = imageBlockBytes(width, height);
  std::vector<std::uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    std::memcpy(a.data(), b.data(), bytes);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                          static_cast<std::int64_t>(bytes));
}
void BM_MemcpyTopBar(benchmark::State& state) {
  memcpyBenchmark(state, 629, 24);
}
void BM_MemcpyFrame(benchmark::State& state) {
  memcpyBenchmark(state, 290, 199);
}
BENCHMARK(BM_BlockTopBar);
BENCHMARK(BM_MemcpyTopBar);
BENCHMARK(BM_BlockFrame);
BENCHMARK(BM_MemcpyFrame);

// Save "FULL" (6001 lines) and load it back.
std::filesystem::path benchFile() {
  return std::filesystem::temp_directory_path() / "kolvex-bench.QZ1";
}

void BM_SaveFull(benchmark::State& state) {
  Run run;
  run.platform.screen.fillBox(100, 100, 500, 400, 13);
  auto path = benchFile().string();
  for (auto _ : state) saveFrames(run.program, path, "FULL");
  std::filesystem::remove(path);
}

void BM_LoadFull(benchmark::State& state) {
  Run run;
  run.platform.screen.fillBox(100, 100, 500, 400, 13);
  auto path = benchFile().string();
  saveFrames(run.program, path, "FULL");
  for (auto _ : state) {
    run.platform.screen.fillBox(56, 33, 634, 429, 0);
    loadPicture(run.program, path);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFull);
BENCHMARK(BM_LoadFull);

// Anchor: the same 60,000 numbers written with to_chars into one buffer
// (ten to a line, CR LF) and read back with from_chars.
std::vector<std::int32_t> fullNumbers() {
  Run run;
  run.platform.screen.fillBox(100, 100, 500, 400, 13);
  std::vector<std::int32_t> numbers;
  std::vector<std::int32_t> buffer(kFrameBufferElements);
  for (const FrameRect& f : kFrames) {
    run.platform.screen.copyOut(f.x1, f.y1, f.x2, f.y2, buffer);
    numbers.insert(numbers.end(), buffer.begin(), buffer.begin() + 15000);
  }
  return numbers;
}

void BM_ToCharsLoop(benchmark::State& state) {
  auto numbers = fullNumbers();
  std::string out(numbers.size() * 13, '\0');
  for (auto _ : state) {
    char* p = out.data();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      p = std::to_chars(p, out.data() + out.size(), numbers[i]).ptr;
      if (i % 10 == 9) {
        *p++ = '\r';
        *p++ = '\n';
      } else {
        *p++ = ',';
      }
    }
    benchmark::DoNotOptimize(p);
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
  }
}
BENCHMARK(BM_ToCharsLoop);
BENCHMARK(BM_FromCharsLoop);

// Start-up to the first pass of the main loop, headless.
void BM_StartUp(benchmark::State& state) {
  for (auto _ : state) {
    StillMachine machine;
    Platform platform(machine);
    Program program(platform);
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

}  // namespace
}  // namespace kolvex

BENCHMARK_MAIN();
