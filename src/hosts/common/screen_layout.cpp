/*
 * Stateless integer arithmetic: sizes come in as pixels, and division rounds each fit down to a
 * whole factor.
 */
#include "hosts/common/screen_layout.h"

#include <algorithm>

#include "machine/host.h"

namespace kolvex {

ScreenLayout layoutFor(PixelSize buffer, PixelSize window) {
  const int width = std::min(buffer.width, window.width);
  const int height = std::min(buffer.height, window.height);
  ScreenLayout layout;
  // A 1500 x 1000 area gives min(2, 2) = 2, then offsets 110 and 20.
  layout.scale = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  layout.x = std::max(0, (width - kScreenWidth * layout.scale) / 2);
  layout.y = std::max(0, (height - kScreenHeight * layout.scale) / 2);
  return layout;
}

int fittingScale(int requested, PixelSize usable) {
  const int fits =
      std::max(1, std::min(usable.width / kScreenWidth, usable.height / kScreenHeight));
  return requested > 0 ? std::min(requested, fits) : fits;
}

PixelSize minimumWindow(PixelSize display) {
  if (display.width <= 0 || display.height <= 0) return {kScreenWidth, kScreenHeight};
  return {std::min(kScreenWidth, display.width), std::min(kScreenHeight, display.height)};
}

int screenCoordinate(int drawable, int offset, int scale) {
  const int from = drawable - offset;
  // Plain division would round -1 / 2 to 0, inside the screen; at scale 2 this gives -1 for -1 and
  // -2, and -2 for -3.
  return from >= 0 ? from / scale : -1 - (-1 - from) / scale;
}

}  // namespace kolvex
