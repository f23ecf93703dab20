#include "hosts/common/row_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kolvex {

namespace {

template <int kScale>
void scaleRowBy(const std::uint32_t* row, int width, std::uint32_t* to) {
  const int whole = width / kScale;
  for (int i = 0; i < whole; ++i, to += kScale)
    for (int k = 0; k < kScale; ++k) to[k] = row[i];
  for (int k = 0; k < width - whole * kScale; ++k) to[k] = row[whole];
}

void paintBlack(const WindowPixels& window, std::uint32_t black) {
  for (int y = 0; y < window.size.height; ++y) {
    std::uint32_t* row = window.pixels + static_cast<std::size_t>(y) * window.pitch;
    std::fill(row, row + window.size.width, black);
  }
}

}  // namespace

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
    damage.addAll();
  }
  const int s = layout.scale;
  const PixelSize drawable = window.drawable;
  std::uint32_t row[kScreenWidth];
  for (const PixelRect& r : damage.rects()) {
    // The part of the rectangle in the drawable, in window pixels.
    const int left = layout.x + r.x0 * s, top = layout.y + r.y0 * s;
    const int right = std::min(drawable.width, layout.x + r.x1 * s);
    const int bottom = std::min(drawable.height, layout.y + r.y1 * s);
    if (left >= right || top >= bottom) continue;
    const int width = right - left;
    for (int y = r.y0; y < r.y1 && layout.y + y * s < bottom; ++y) {
      composeRow(screen.presentation, screen.colours, screen.overlay, y, r.x0, r.x1, row);
      std::uint32_t* to =
          window.pixels + static_cast<std::size_t>(layout.y + y * s) * window.pitch + left;
      scaleRow(row, width, s, to);
      const int rows = std::min(s, bottom - (layout.y + y * s));
      for (int k = 1; k < rows; ++k)
        std::memcpy(to + k * window.pitch, to, static_cast<std::size_t>(width) * sizeof row[0]);
    }
    out.rects[out.count++] = WindowRect{left, top, width, bottom - top};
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
    if (y < 0 || y >= kScreenHeight) continue;
    composeRow(screen.presentation, screen.colours, screen.overlay, y, 0, columns, row.data());
    for (int wx = 0; wx < window.drawable.width; ++wx) {
      const int x = screenCoordinate(wx, layout.x, layout.scale);
      if (x >= 0 && x < columns)
        window.pixels[static_cast<std::size_t>(wy) * window.pitch + wx] = row[x];
    }
  }
  WindowChanges out;
  out.whole = true;
  return out;
}

}  // namespace kolvex
