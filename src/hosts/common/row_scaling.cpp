/*
 * Turns composed screen rows into window pixels at a whole scale, by two routes. drawDamage
 * composes each changed row once, widens it with scaleRow and copies it downwards; drawWhole
 * instead asks for each window pixel which screen pixel it falls on. Both take their rows from
 * composeRow, which knows nothing of the loupe's grid, so the grid is painted last, over finished
 * pixels.
 */
#include "hosts/common/row_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hosts/common/loupe.h"

namespace kolvex {

namespace {

// A fixed kScale gives the inner loop a constant length. With a width of 11 and a scale of 4, two
// pixels are written whole and the third gets the last 3 places; when the width divides evenly,
// row[whole] is not read.
template <int kScale>
void scaleRowBy(const std::uint32_t* row, int width, std::uint32_t* to) {
  const int whole = width / kScale;
  for (int i = 0; i < whole; ++i, to += kScale)
    for (int k = 0; k < kScale; ++k) to[k] = row[i];
  for (int k = 0; k < width - whole * kScale; ++k) to[k] = row[whole];
}

void paintBlack(const WindowPixels& window, std::uint32_t black) {
  // Covers the full size, not just the drawable part.
  for (int y = 0; y < window.size.height; ++y) {
    std::uint32_t* row = window.pixels + static_cast<std::size_t>(y) * window.pitch;
    std::fill(row, row + window.size.width, black);
  }
}

// Paints the parts of `lines` that lie in `clip` (window pixels).
void fillClipped(const WindowPixels& window, const std::vector<WindowRect>& lines,
                 const WindowRect& clip, std::uint32_t colour) {
  // The clip is the only bound on these writes, so it must itself lie inside the window's pixels.
  for (const WindowRect& line : lines) {
    const int x0 = std::max(line.x, clip.x),
              x1 = std::min(line.x + line.width, clip.x + clip.width);
    const int y0 = std::max(line.y, clip.y),
              y1 = std::min(line.y + line.height, clip.y + clip.height);
    if (x0 >= x1) continue;
    for (int y = y0; y < y1; ++y)
      std::fill_n(window.pixels + static_cast<std::size_t>(y) * window.pitch + x0, x1 - x0, colour);
  }
}

WindowRect drawableRect(const WindowPixels& window) {
  return {0, 0, window.drawable.width, window.drawable.height};
}

}  // namespace

std::vector<WindowRect> loupeGrid(const Overlay& overlay, ScreenLayout layout) {
  std::vector<WindowRect> lines;
  const int s = layout.scale;
  if (!overlay.loupe || !loupe::gridAt(s)) return lines;
  const PixelRect box = loupeRect(overlay);
  // The enlarged pixels' area, in window pixels: inside the one-pixel frame.
  const int left = layout.x + (box.x0 + loupe::kFrame) * s;
  const int top = layout.y + (box.y0 + loupe::kFrame) * s;
  const int width = loupe::kSourceWidth * loupe::kZoom * s;
  const int height = loupe::kSourceHeight * loupe::kZoom * s;
  const int step = loupe::kZoom * s;
  // Counting from 1 leaves the outer edges free, which gives 79 upright and 59 level lines. Each
  // takes the first window column or row of the enlarged pixel after it: at scale 2 the first
  // upright line stands at left + 8.
  for (int i = 1; i < loupe::kSourceWidth; ++i) lines.push_back({left + i * step, top, 1, height});
  for (int j = 1; j < loupe::kSourceHeight; ++j) lines.push_back({left, top + j * step, width, 1});
  return lines;
}

void scaleRow(const std::uint32_t* row, int width, int scale, std::uint32_t* to) {
  switch (scale) {
    case 1:
      std::memcpy(to, row, static_cast<std::size_t>(width) * sizeof row[0]);
      return;
    case 2:
      return scaleRowBy<2>(row, width, to);
    case 3:
      return scaleRowBy<3>(row, width, to);
    case 4:
      return scaleRowBy<4>(row, width, to);
    default:
      // Both loops test x, since the width may end within a pixel's repeats.
      for (int x = 0, i = 0; x < width; ++i)
        for (int k = 0; k < scale && x < width; ++k) to[x++] = row[i];
  }
}

WindowChanges drawDamage(const ShownScreen& screen, ScreenLayout layout,
                         const ScreenDamage& changed, bool whole, const WindowPixels& window) {
  WindowChanges out;
  out.whole = whole || changed.whole();
  ScreenDamage damage = changed;
  if (out.whole) {
    paintBlack(window, screen.colours.black);
    // The black paint has wiped the screen as well as the bars, so every screen pixel has to be
    // drawn again.
    damage.addAll();
  }
  const int s = layout.scale;
  const PixelSize drawable = window.drawable;
  std::uint32_t row[kScreenWidth];
  for (const PixelRect& r : damage.rects()) {
    // The part of the rectangle in the drawable, in window pixels.
    const int left = layout.x + r.x0 * s, top = layout.y + r.y0 * s;
    // The cut may fall inside a scaled pixel: at scale 2 with layout.x 0, columns 10 to 19 start
    // at 20, and a drawable 35 wide leaves a width of 15, seven pixels and a half.
    const int right = std::min(drawable.width, layout.x + r.x1 * s);
    const int bottom = std::min(drawable.height, layout.y + r.y1 * s);
    if (left >= right || top >= bottom) continue;
    const int width = right - left;
    for (int y = r.y0; y < r.y1 && layout.y + y * s < bottom; ++y) {
      composeRow(screen.presentation, screen.colours, screen.overlay, y, r.x0, r.x1, row);
      std::uint32_t* to =
          window.pixels + static_cast<std::size_t>(layout.y + y * s) * window.pitch + left;
      scaleRow(row, width, s, to);
      // The last screen row may be cut too: at scale 3, a row starting 2 above bottom gets 2
      // window rows.
      const int rows = std::min(s, bottom - (layout.y + y * s));
      for (int k = 1; k < rows; ++k)
        std::memcpy(to + k * window.pitch, to, static_cast<std::size_t>(width) * sizeof row[0]);
    }
    // When whole is set the list holds the screen's place but not the bars painted black, so a
    // caller must look at whole first.
    out.rects[out.count++] = WindowRect{left, top, width, bottom - top};
  }
  const std::vector<WindowRect> grid = loupeGrid(screen.overlay, layout);
  if (!grid.empty()) {
    if (out.whole) {
      fillClipped(window, grid, drawableRect(window), screen.colours.grid);
    } else {
      // Clipped to the rectangles just written, so that no pixel changes outside the list handed
      // back. Grid lines elsewhere were not overwritten and still stand.
      for (const WindowRect& r : out.list()) fillClipped(window, grid, r, screen.colours.grid);
    }
  }
  return out;
}

WindowChanges drawWhole(const ShownScreen& screen, ScreenLayout layout,
                        const WindowPixels& window) {
  paintBlack(window, screen.colours.black);
  // The screen columns the drawable reaches.
  const int columns = std::clamp(
      screenCoordinate(window.drawable.width - 1, layout.x, layout.scale) + 1, 0, kScreenWidth);
  std::vector<std::uint32_t> row(kScreenWidth);
  for (int wy = 0; wy < window.drawable.height; ++wy) {
    const int y = screenCoordinate(wy, layout.y, layout.scale);
    // Window rows above or below the screen's place keep the black painted at the start.
    if (y < 0 || y >= kScreenHeight) continue;
    composeRow(screen.presentation, screen.colours, screen.overlay, y, 0, columns, row.data());
    for (int wx = 0; wx < window.drawable.width; ++wx) {
      const int x = screenCoordinate(wx, layout.x, layout.scale);
      if (x >= 0 && x < columns)
        window.pixels[static_cast<std::size_t>(wy) * window.pitch + wx] = row[x];
    }
  }
  fillClipped(window, loupeGrid(screen.overlay, layout), drawableRect(window), screen.colours.grid);
  WindowChanges out;
  // The list stays empty here, since whole already covers everything.
  out.whole = true;
  return out;
}

}  // namespace kolvex
