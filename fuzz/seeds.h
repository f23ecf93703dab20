// The fuzz seeds too large to keep in the source tree, made by the program
// itself: fuzz_make_seeds writes them before a fuzzing run, and the tests
// write them to check that each one loads.
#pragma once

#include <filesystem>
#include <string>

#include "machine/screen.h"

namespace kolvex::fuzz {

// Where the legacy seed's three blocks are cut from the drawn canvas: where
// the legacy reader puts them back when its first block goes at (56, 33)
// (blocks at x, x + 198 and x + 400), each 199 rows high. The third block
// is narrower, to end at the canvas's right edge.
struct LegacyCut {
  int left, right;
};
inline constexpr LegacyCut kLegacyCuts[3] = {{56, 253}, {254, 451}, {456, 634}};
inline constexpr int kLegacyTop = 33, kLegacyBottom = 231;
// The colour the legacy seed gives palette entry 12.
inline constexpr int kLegacyRed = 21, kLegacyGreen = 42, kLegacyBlue = 63;

// Draws a picture and writes into `out`:
//   picture_file/drawn_full.QZ1    the four frames (Save as, choice 5)
//   picture_file/drawn_frame4.QZ1  the fourth frame alone (choice 4)
//   picture_file/drawn.OLD         a copy of the legacy seed (Load hands it on)
//   legacy_picture/drawn.OLD       three blocks cut from the canvas (kLegacyCuts)
//   picture_file/huge_header.e5.QZ1, legacy_picture/huge_header.e5.OLD
//                                  the fourth frame and the legacy seed with a
//                                  first block of 65535 x 65535: error 5
//   png/canvas.png, png/corner.png the canvas and a corner of it
// A seed named NAME.eN.EXT fails with error N; the others load. Gives ""
// or what went wrong. With `drawn`, the screen the seeds were made
// from is copied there.
std::string writeGeneratedSeeds(const std::filesystem::path& out,
                                Screen::Snapshot* drawn = nullptr);

}  // namespace kolvex::fuzz
