/*
 * Draws a magnified view of the pixels round the pointer, a part of one screen row per call.
 * placeFor alone settles where the box stands and which pixels it enlarges, and composeRow asks it
 * again at each call, so no state is kept between rows. A row is first sorted into frame, caption
 * or enlarged pixels, then written in the caller's pixel format.
 */
#include "hosts/common/loupe.h"

#include <algorithm>
#include <string>

#include "machine/screen.h"

namespace kolvex::loupe {

namespace {

constexpr int kShownWidth = kSourceWidth * kZoom, kShownHeight = kSourceHeight * kZoom;
// The ring round the pointer's pixel, in the enlarged pixels' own
// coordinates: one pixel outside its block, corners included.
constexpr int kRingX0 = kCentreX * kZoom - 1, kRingX1 = kRingX0 + kZoom + 1;
// The pointer's pixel (40, 30) fills columns 160 to 163 and rows 120 to 123, so the ring lies on
// columns 159 and 164 and rows 119 and 124.
constexpr int kRingY0 = kCentreY * kZoom - 1, kRingY1 = kRingY0 + kZoom + 1;

bool onRing(int sx, int sy) {
  if (sx < kRingX0 || sx > kRingX1 || sy < kRingY0 || sy > kRingY1) return false;
  return sx == kRingX0 || sx == kRingX1 || sy == kRingY0 || sy == kRingY1;
}

}  // namespace

Placement placeFor(int x, int y) {
  // The farthest corner: the other half of the screen both ways.
  const int left = x < kScreenWidth / 2 ? kScreenWidth - kBoxWidth : 0;
  const int top = y < kScreenHeight / 2 ? kScreenHeight - kBoxHeight : 0;
  Placement p;
  p.box = {left, top, left + kBoxWidth, top + kBoxHeight};
  // Not clipped: a pointer at (0, 0) gives columns -40 to 39. Shifting the source at an edge would
  // move the pointer's pixel out of the ring, whose place is fixed.
  p.source = {x - kCentreX, y - kCentreY, x - kCentreX + kSourceWidth,
              y - kCentreY + kSourceHeight};
  return p;
}

std::string caption(int x, int y) {
  return "x " + std::to_string(x) + "  y " + std::to_string(y);
}

void composeRow(const Presentation& presentation, const Colours& colours, int pointerX,
                int pointerY, int y, int x0, int x1, std::uint32_t* out) {
  const Placement p = placeFor(pointerX, pointerY);
  if (y < p.box.y0 || y >= p.box.y1) return;
  const int from = std::max(x0, p.box.x0), to = std::min(x1, p.box.x1);
  if (from >= to) return;
  std::uint32_t* row = out - x0;  // row[x] is screen pixel x
  // Inside the frame: the enlarged pixels, then the caption.
  const int ly = y - p.box.y0 - kFrame;
  if (ly < 0 || ly >= kShownHeight + kCaptionRows) {
    std::fill(row + from, row + to, colours.black);
    return;
  }
  const int inFrom = std::max(from, p.box.x0 + kFrame), inTo = std::min(to, p.box.x1 - kFrame);
  std::fill(row + from, row + std::max(from, inFrom), colours.black);
  std::fill(row + std::min(to, inTo), row + to, colours.black);
  if (ly >= kShownHeight) {
    const std::string text = caption(pointerX, pointerY);
    const int textWidth = static_cast<int>(text.size()) * 8;
    // Centres the text: 11 characters are 88 pixels wide, which leaves 116 on the left.
    const int textX = p.box.x0 + kFrame + (kShownWidth - textWidth) / 2;
    const int glyphRow = ly - kShownHeight;
    for (int x = inFrom; x < inTo; ++x) {
      const int tx = x - textX;
      bool ink = false;
      if (tx >= 0 && tx < textWidth) {
        const auto bits = glyph(static_cast<unsigned char>(text[static_cast<std::size_t>(tx / 8)]));
        // The top bit is the leftmost pixel: tx 9 tests 0x40 in the second character.
        ink = (bits[static_cast<std::size_t>(glyphRow)] & (0x80 >> (tx % 8))) != 0;
      }
      row[x] = ink ? colours.white : colours.black;
    }
    return;
  }
  const int sy = p.source.y0 + ly / kZoom;
  const bool rowOnScreen = sy >= 0 && sy < kScreenHeight;
  // Off the screen this stays at row 0, only to keep the address valid: onScreen is then false and
  // nothing is read.
  const std::uint8_t* pixels = presentation.pixels + (rowOnScreen ? sy * kScreenWidth : 0);
  for (int x = inFrom; x < inTo; ++x) {
    const int lx = x - p.box.x0 - kFrame;
    const int sx = p.source.x0 + lx / kZoom;
    const bool onScreen = rowOnScreen && sx >= 0 && sx < kScreenWidth;
    const int colour = onScreen ? pixels[sx] & 15 : -1;
    if (onRing(lx, ly))
      row[x] = colour < 0 ? colours.white : colours.inverse[colour];
    else
      row[x] = colour < 0 ? colours.black : colours.screen[colour];
  }
}

}  // namespace kolvex::loupe
