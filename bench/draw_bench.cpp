// Drawing on the screen: lines of every slope (some running off the
// screen), rows and columns, filled boxes, circles and text. Each figure is
// one batch of calls on a screen kept from run to run; the colour changes
// every batch so that every call writes.
#include <benchmark/benchmark.h>

#include "machine/screen.h"

namespace kolvex {
namespace {

constexpr int kW = kScreenWidth, kH = kScreenHeight;

// Times `batch` (`calls` drawing calls in the colour it is given) on one screen.
template <typename Batch>
void drawBenchmark(benchmark::State& state, int calls, Batch batch) {
  Screen s;
  int colour = 1;
  for (auto _ : state) {
    batch(s, colour);
    colour = colour % 15 + 1;
    benchmark::DoNotOptimize(s.pixels());
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

// 64 lines from the centre to points round the screen and past its edges.
void BM_DrawLines(benchmark::State& state) {
  drawBenchmark(state, 64, [](Screen& s, int colour) {
    for (int k = 0; k < 16; ++k) {
      s.line(320, 240, -40 + 45 * k, -30, colour);
      s.line(320, 240, -40 + 45 * k, kH + 30, colour);
      s.line(320, 240, -30, -40 + 34 * k, colour);
      s.line(320, 240, kW + 30, -40 + 34 * k, colour);
    }
  });
}
BENCHMARK(BM_DrawLines);

// 32 rows and 32 columns across the screen.
void BM_DrawRowsAndColumns(benchmark::State& state) {
  drawBenchmark(state, 64, [](Screen& s, int colour) {
    for (int k = 0; k < 32; ++k) {
      s.line(0, 7 + 15 * k, kW - 1, 7 + 15 * k, colour);
      s.line(9 + 20 * k, 0, 9 + 20 * k, kH - 1, colour);
    }
  });
}
BENCHMARK(BM_DrawRowsAndColumns);

// Eight boxes, outlined and filled, of different sizes.
void BM_DrawBoxes(benchmark::State& state) {
  drawBenchmark(state, 16, [](Screen& s, int colour) {
    for (int k = 0; k < 8; ++k) {
      s.box(10 + 20 * k, 10 + 15 * k, 630 - 20 * k, 470 - 15 * k, colour);
      s.fillBox(30 + 20 * k, 25 + 15 * k, 610 - 20 * k, 455 - 15 * k, colour);
    }
  });
}
BENCHMARK(BM_DrawBoxes);

// 32 circles, some of them partly off the screen.
void BM_DrawCircles(benchmark::State& state) {
  drawBenchmark(state, 32, [](Screen& s, int colour) {
    for (int k = 0; k < 32; ++k) s.circle(20 * k, 240 + (k % 5 - 2) * 90, 10 + 9 * k, colour);
  });
}
BENCHMARK(BM_DrawCircles);

// A full screen of text, 30 rows of 80 characters.
void BM_DrawText(benchmark::State& state) {
  char row[80];
  for (int i = 0; i < 80; ++i) row[i] = static_cast<char>(33 + i);
  drawBenchmark(state, 30 * 80, [&row](Screen& s, int colour) {
    s.setTextColour(colour);
    for (int r = 1; r <= 30; ++r) {
      s.locate(r, 1);
      s.print(std::string_view(row, 80), false);
    }
  });
}
BENCHMARK(BM_DrawText);

}  // namespace
}  // namespace kolvex
