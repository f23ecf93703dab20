/*
 * Layers the text cursor, loupe and pointer arrow over the screen's pixels without changing them,
 * and works out what to redraw when they move. The rectangles composeRow draws in are the same
 * ones withOverlayMoves marks as damage, so a change to one of them reaches both. Colours are
 * packed once by overlayColours and afterwards only looked up.
 */
#include "hosts/common/overlay.h"

#include <algorithm>
#include <cstddef>

#include "hosts/common/loupe.h"
#include "hosts/common/pointer_arrow.h"

namespace kolvex {

PixelRect arrowRect(const Overlay& o) {
  return {o.arrowX, o.arrowY, o.arrowX + arrow::kArrowWidth, o.arrowY + arrow::kArrowHeight};
}

PixelRect cursorRect(const Overlay& o) {
  return {o.cursorX, o.cursorY + kCursorTop, o.cursorX + kCursorWidth,
          o.cursorY + kCursorTop + kCursorRows};
}

PixelRect loupeRect(const Overlay& o) {
  return loupe::placeFor(o.loupeX, o.loupeY).box;
}

namespace {

// The rectangles are half-open, so two that merely share an edge do not meet.
bool meet(const PixelRect& a, const PixelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

}  // namespace

ScreenDamage withOverlayMoves(const ScreenDamage& changed, const Overlay& shown,
                              const Overlay& wanted) {
  ScreenDamage damage = changed;
  if (!(shown == wanted)) {
    // The old places are redrawn to uncover the screen, the new ones to show the overlay.
    for (const Overlay* o : {&shown, &wanted}) {
      if (o->arrow) damage.add(arrowRect(*o));
      if (o->cursor) damage.add(cursorRect(*o));
      if (o->loupe) damage.add(loupeRect(*o));
    }
  }
  if (wanted.loupe && !damage.empty()) {
    const loupe::Placement p = loupe::placeFor(wanted.loupeX, wanted.loupeY);
    for (const PixelRect& r : damage.rects()) {
      if (meet(r, p.source) || meet(r, p.box)) {
        // One add covers the whole box, and the loop must end here: it walks the rectangles of
        // damage, which has just changed.
        damage.add(p.box);
        break;
      }
    }
  }
  return damage;
}

OverlayColours overlayColours(const Rgb6* palette, PixelFormat format) {
  OverlayColours colours{};
  for (int i = 0; i < 16; ++i) {
    const Rgb6& c = palette[i];
    const std::uint8_t r = dacTo8(c.r & 63), g = dacTo8(c.g & 63), b = dacTo8(c.b & 63);
    colours.screen[i] = packPixel(format, r, g, b, 255);
    // Inverted after widening to eight bits, so that a level of 170 becomes 85.
    colours.inverse[i] =
        packPixel(format, static_cast<std::uint8_t>(255 - r), static_cast<std::uint8_t>(255 - g),
                  static_cast<std::uint8_t>(255 - b), 255);
  }
  colours.black = packPixel(format, 0, 0, 0, 255);
  colours.white = packPixel(format, 255, 255, 255, 255);
  colours.grid = packPixel(format, loupe::kGridLevel, loupe::kGridLevel, loupe::kGridLevel, 255);
  return colours;
}

void composeRow(const Presentation& presentation, const OverlayColours& colours,
                const Overlay& overlay, int y, int x0, int x1, std::uint32_t* out) {
  const std::uint8_t* from = presentation.pixels + y * kScreenWidth;
  for (int x = x0; x < x1; ++x) out[x - x0] = colours.screen[from[x] & 15];
  if (overlay.cursor) {
    const PixelRect c = cursorRect(overlay);
    if (y >= c.y0 && y < c.y1) {
      // The inverse is looked up from the screen's own pixel, as out already holds packed colours.
      for (int x = std::max(x0, c.x0); x < std::min(x1, c.x1); ++x)
        out[x - x0] = colours.inverse[from[x] & 15];
    }
  }
  if (overlay.loupe) {
    const loupe::Colours c{colours.screen, colours.inverse, colours.black, colours.white};
    loupe::composeRow(presentation, c, overlay.loupeX, overlay.loupeY, y, x0, x1, out);
  }
  if (overlay.arrow) {
    const PixelRect a = arrowRect(overlay);
    if (y >= a.y0 && y < a.y1) {
      const char* row = arrow::kArrowRows[static_cast<std::size_t>(y - a.y0)];
      // Only the columns shared with [x0, x1) are drawn: with x0 at 100 and the arrow at 96, its
      // columns 4 to 10.
      for (int x = std::max(x0, a.x0); x < std::min(x1, a.x1); ++x) {
        const char c = row[x - a.x0];
        if (c == 'X') out[x - x0] = colours.black;
        if (c == '.') out[x - x0] = colours.white;
      }
    }
  }
}

}  // namespace kolvex
