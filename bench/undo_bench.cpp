// Undo's memory and speed: what 1,000 typical steps of real runs take, what
// 100 steps that each changed the whole canvas take (filled by BACKGROUND,
// and the worst case for the coding, noise), and how long one undo of a
// whole-canvas step takes. The memory figures are counters (bytes_*,
// steps); the time is the benchmark's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "app/headless_run.h"
#include "core/history.h"
#include "core/main_loop.h"
#include "core/session.h"
#include "core/start_up.h"
#include "hosts/common/null_host.h"
#include "machine/machine.h"
#include "program/program.h"

namespace kolvex {
namespace {

constexpr double kLimit = 64.0 * 1024 * 1024;

std::string movePress(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\nup\n";
}

// 1,000 gestures of a run, in turn: a box, a circle, a line and a Paint
// stroke of a dozen dabs, each in a colour of its own, at random places.
std::string typicalSession() {
  std::mt19937 random(2027);
  const auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  const int colours[][2] = {{42, 370}, {42, 390}, {42, 410}, {42, 430}, {17, 370}, {17, 430}};
  std::string s;
  for (int i = 0; i < 1000; ++i) {
    const auto& c = colours[i % 6];
    s += movePress(c[0], c[1]);
    const int x = pick(70, 560), y = pick(45, 360);
    const int dx = pick(20, 150), dy = pick(20, 120);
    switch (i % 4) {
      case 0:  // Box
      case 1:  // Circle
      case 2:  // Line
        s += movePress(30, i % 4 == 0 ? 120 : i % 4 == 1 ? 160 : 280);
        s += "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\npoll 1\n";
        s += "move " + std::to_string(x + dx / 2) + " " + std::to_string(y + dy / 2) + "\n";
        s += "up\n";
        break;
      default:  // a Paint stroke
        s += movePress(30, 80);
        s += "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\n";
        for (int k = 1; k <= 12; ++k)
          s += "poll 1\nmove " + std::to_string(x + 4 * k) + " " + std::to_string(y + 2 * k) + "\n";
        s += "up\n";
        break;
    }
  }
  return s;
}

void reportMemory(benchmark::State& state, std::size_t bytes, std::size_t steps) {
  state.counters["bytes_total"] = static_cast<double>(bytes);
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["bytes_per_step"] = steps ? static_cast<double>(bytes) / steps : 0;
  state.counters["share_of_64MB"] = static_cast<double>(bytes) / kLimit;
}

void BM_UndoMemoryThousandTypicalSteps(benchmark::State& state) {
  const std::string script = typicalSession();
  RunOutcome out;
  for (auto _ : state) out = runScript(script, HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}});
  reportMemory(state, out.undoBytes, out.undoSteps);
}
BENCHMARK(BM_UndoMemoryThousandTypicalSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

// BACKGROUND in six colours in turn: every step recolours the whole canvas.
// (Not yellow: the fill stops at yellow, so a yellow canvas takes no more.)
void BM_UndoMemoryHundredWholeCanvasFills(benchmark::State& state) {
  const int colours[][2] = {{42, 370}, {42, 390}, {42, 410}, {42, 430}, {17, 370}, {17, 410}};
  std::string script;
  for (int i = 0; i < 100; ++i)
    script +=
        movePress(colours[i % 6][0], colours[i % 6][1]) + movePress(75, 20) + movePress(190, 20);
  RunOutcome out;
  for (auto _ : state) out = runScript(script, HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}});
  reportMemory(state, out.undoBytes, out.undoSteps);
}
BENCHMARK(BM_UndoMemoryHundredWholeCanvasFills)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every pixel of the screen changed at random in every step: nothing to
// compress, the most a step can take.
void noise(ScreenImage& picture, std::mt19937& random) {
  for (auto& px : picture.pixels) px = static_cast<std::uint8_t>((px + 1 + random() % 15) % 16);
}

void BM_UndoMemoryHundredWholeScreenNoiseSteps(benchmark::State& state) {
  std::mt19937 random(7);
  std::size_t bytes = 0, steps = 0;
  for (auto _ : state) {
    History history;
    auto before = std::make_unique<ScreenImage>(), after = std::make_unique<ScreenImage>();
    for (int i = 0; i < 100; ++i) {
      noise(*after, random);
      history.record(*before, *after);
      *before = *after;
    }
    bytes = history.bytes();
    steps = history.steps();
  }
  reportMemory(state, bytes, steps);
}
BENCHMARK(BM_UndoMemoryHundredWholeScreenNoiseSteps)->Unit(benchmark::kMillisecond);

// One undo, as the main loop serves Ctrl+Z: the history puts the pixels
// back and the screen takes them. Arg 0: a BACKGROUND fill of the canvas,
// 1: the whole screen changed to noise.
void BM_UndoOneWholeCanvasStep(benchmark::State& state) {
  NullHost host;
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  Session session(*program);
  session.begin();
  if (state.range(0) == 0) {
    machine.screen.fillBox(56, 33, 634, 429, 4);
  } else {
    std::mt19937 random(7);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) machine.screen.pset(x, y, static_cast<int>(random() % 16));
  }
  session.afterPass();  // no button down: the step closes
  for (auto _ : state) {
    session.undo();
    state.PauseTiming();
    session.redo();
    state.ResumeTiming();
  }
  state.counters["steps"] = static_cast<double>(session.history().steps());
}
BENCHMARK(BM_UndoOneWholeCanvasStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One pass of the main loop with nothing hit, and the session's work after
// it: the part undo and the title add to every pass (ratio against the
// bare pass of the same run).
template <bool WithSession>
void passWithSession(benchmark::State& state) {
  NullHost host;
  host.pointer = PointerSample{320, 470, 0};  // the empty bottom row, no button
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  Session session(*program);
  startUp(*program);
  session.begin();
  for (auto _ : state) {
    mainLoopPass(*program);
    if (WithSession) session.afterPass();
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_UndoPassBare(benchmark::State& state) {
  passWithSession<false>(state);
}
void BM_UndoPassWithSession(benchmark::State& state) {
  passWithSession<true>(state);
}
BENCHMARK(BM_UndoPassBare);
BENCHMARK(BM_UndoPassWithSession);

}  // namespace
}  // namespace kolvex
