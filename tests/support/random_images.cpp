#include "support/random_images.h"

#include <algorithm>
#include <vector>

#include "machine/plain_screen.h"
#include "machine/screen.h"

namespace kolvex::test {

namespace {

constexpr int kW = kScreenWidth, kH = kScreenHeight;

int uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

void set(std::uint8_t* pixels, int x, int y, int colour) {
  if (x >= 0 && x < kW && y >= 0 && y < kH)
    pixels[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour);
}

// A coordinate that lands on or next to an edge a good part of the time.
int edgy(std::mt19937& rng, int size) {
  switch (uniform(rng, 0, 3)) {
    case 0:
      return uniform(rng, -3, 3);
    case 1:
      return size - 1 + uniform(rng, -3, 3);
    default:
      return uniform(rng, -20, size + 20);
  }
}

}  // namespace

std::string_view kindName(ImageKind kind) {
  static constexpr std::string_view names[] = {"noise",   "maze", "lattice", "boxes",
                                               "circles", "text", "blank"};
  return names[static_cast<int>(kind)];
}

void drawRandomImage(std::uint8_t* pixels, ImageKind kind, int wall, std::mt19937& rng) {
  const int background = uniform(rng, 0, 15);
  const int other = uniform(rng, 0, 15);
  std::fill(pixels, pixels + kW * kH, static_cast<std::uint8_t>(background));
  switch (kind) {
    case ImageKind::Noise: {
      // Walls with a density from sparse to nearly solid, in patches.
      const int percent = uniform(rng, 5, 70);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const int v = uniform(rng, 0, 99);
          set(pixels, x, y, v < percent ? wall : v < percent + 10 ? other : background);
        }
      break;
    }
    case ImageKind::Maze: {
      // A grid of cells of a random size whose walls are knocked through at random.
      const int cell = uniform(rng, 2, 12);
      const int ox = uniform(rng, 0, cell - 1), oy = uniform(rng, 0, cell - 1);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if ((x - ox) % cell == 0 || (y - oy) % cell == 0) set(pixels, x, y, wall);
      // Up to one wall in four knocked through: the rooms stay small.
      const int holes = uniform(rng, 0, kW * kH / (cell * cell) / 2);
      for (int i = 0; i < holes; ++i) {
        const int cx = ox + cell * uniform(rng, -1, kW / cell),
                  cy = oy + cell * uniform(rng, -1, kH / cell);
        if (uniform(rng, 0, 1))
          for (int k = 1; k < cell; ++k) set(pixels, cx, cy + k, background);
        else
          for (int k = 1; k < cell; ++k) set(pixels, cx + k, cy, background);
      }
      break;
    }
    case ImageKind::Lattice: {
      // Posts and bars on a regular step, shifted row by row: many short runs.
      const int sx = uniform(rng, 2, 9), sy = uniform(rng, 2, 9), shift = uniform(rng, 0, 3);
      const int width = uniform(rng, 1, std::max(1, sx - 1));
      for (int y = 0; y < kH; ++y) {
        if (y % sy != 0 && uniform(rng, 0, 3) != 0) continue;
        for (int x = 0; x < kW; ++x)
          if ((x + shift * (y / sy)) % sx < width) set(pixels, x, y, wall);
      }
      break;
    }
    case ImageKind::Boxes: {
      const int n = uniform(rng, 1, 60);
      for (int i = 0; i < n; ++i) {
        const int x1 = edgy(rng, kW), y1 = edgy(rng, kH);
        const int x2 = x1 + uniform(rng, -200, 200), y2 = y1 + uniform(rng, -150, 150);
        const int colour = uniform(rng, 0, 2) ? wall : other;
        if (uniform(rng, 0, 4) == 0)
          plain::fillBox(pixels, x1, y1, x2, y2, colour);
        else
          plain::box(pixels, x1, y1, x2, y2, colour);
      }
      break;
    }
    case ImageKind::Circles: {
      const int n = uniform(rng, 1, 40);
      for (int i = 0; i < n; ++i)
        plain::circle(pixels, edgy(rng, kW), edgy(rng, kH), uniform(rng, 0, 250),
                      uniform(rng, 0, 3) ? wall : other);
      break;
    }
    case ImageKind::Text: {
      // Glyphs in the wall colour at any pixel offset, half off the edges too.
      const int n = uniform(rng, 50, 3000);
      for (int i = 0; i < n; ++i) {
        const auto g = glyph(static_cast<unsigned char>(uniform(rng, 0, 255)));
        const int x0 = uniform(rng, -7, kW - 1), y0 = uniform(rng, -15, kH - 1);
        for (int r = 0; r < 16; ++r)
          for (int b = 0; b < 8; ++b)
            if (g[r] & (0x80 >> b)) set(pixels, x0 + b, y0 + r, wall);
      }
      break;
    }
    case ImageKind::Blank:
    case ImageKind::Count:
      break;
  }
}

}  // namespace kolvex::test
