// Random screens for the property tests and the drawing fuzz targets:
// noise, mazes, lattices, boxes, circles and text, each in a few colours
// with one "wall" colour that a fill stops at, reaching every edge and
// corner of the screen. Drawn pixel by pixel (the plain twins for the
// shapes), never through the fast routines they are used to check.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>

namespace kolvex::test {

enum class ImageKind { Noise, Maze, Lattice, Boxes, Circles, Text, Blank, Count };

std::string_view kindName(ImageKind kind);

// The 640 x 480 pixels at `pixels` made a random image of `kind` whose
// walls are colour `wall` (the other colours are random, and may be the
// wall colour too now and then).
void drawRandomImage(std::uint8_t* pixels, ImageKind kind, int wall, std::mt19937& rng);

}  // namespace kolvex::test
