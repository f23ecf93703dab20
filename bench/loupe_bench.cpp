// What the loupe costs a window: the redraw after the pointer moved one
// pixel, at scale 2 (the grid shown), with and without the loupe. Off, it
// must cost nothing; on, the move redraws its whole box and the grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/common/overlay.h"
#include "hosts/common/row_scaling.h"
#include "machine/screen.h"

namespace kolvex {
namespace {

void pointerMove(benchmark::State& state, bool loupe) {
  auto screen = std::make_unique<Screen>();
  for (int k = 0; k < 40; ++k) screen->line(k * 16, 0, 639 - k * 16, 479, k % 16);
  Presentation presentation;
  presentation.pixels = screen->pixels();
  presentation.palette = screen->palette();
  const OverlayColours colours = overlayColours(screen->palette(), PixelFormat::kArgb8888);
  const PixelSize size{1280, 960};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
  const WindowPixels window{pixels.data(), static_cast<std::size_t>(size.width), size, size};
  const ScreenLayout layout{2, 0, 0};
  Overlay shown;
  shown.arrow = true;
  shown.loupe = loupe;
  shown.arrowX = shown.loupeX = 200;
  shown.arrowY = shown.loupeY = 200;
  drawDamage({presentation, colours, shown}, layout, {}, true, window);
  int step = 1;
  for (auto _ : state) {
    Overlay wanted = shown;
    wanted.arrowX = wanted.loupeX = shown.arrowX + step;
    step = -step;  // back and forth over the same two pixels
    drawDamage({presentation, colours, wanted}, layout, withOverlayMoves({}, shown, wanted), false,
               window);
    shown = wanted;
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PointerMove(benchmark::State& state) {
  pointerMove(state, false);
}
void BM_PointerMoveLoupe(benchmark::State& state) {
  pointerMove(state, true);
}
BENCHMARK(BM_PointerMove);
BENCHMARK(BM_PointerMoveLoupe);

}  // namespace
}  // namespace kolvex
