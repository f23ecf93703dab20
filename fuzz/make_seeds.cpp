// Writes the fuzz seeds that are too large to keep in the source tree: a
// four-frame and a single-frame picture file saved by the program itself
// from a drawn canvas, and a legacy picture file cut from the same canvas.
//
//   fuzz_make_seeds OUTPUT_FOLDER   (makes OUTPUT/picture_file, legacy_picture, png)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "app/headless_run.h"
#include "app/png_image.h"
#include "machine/screen.h"
#include "support/script_text.h"

namespace fs = std::filesystem;
using namespace kolvex;

namespace {

// A box, a filled circle and a line in three colours, then Save as with
// `choice` into `base` + ".QZ1".
std::string drawAndSave(const fs::path& base, int choice) {
  return test::kWhiteBox +
         "move 15 200\ndown\nup\n"  // Fill
         "move 255 20\ndown\nup\n"  // ON (clear of the LOAD slot)
         + test::kRedCircle + test::kBlueLine + test::kOpenFileMenu +
         test::saveAsFromMenu(std::to_string(choice), base.string());
}

bool writeLegacy(const fs::path& path, const Screen::Snapshot& drawn) {
  Screen screen;
  screen.restore(drawn);
  std::ofstream out(path, std::ios::binary);
  // Three blocks of 198 x 199 from the left, middle and right of the canvas.
  const int lefts[3] = {56, 254, 436};
  for (int left : lefts) {
    std::vector<std::int32_t> block(9001, 0);
    screen.copyOut(left, 33, left + 197, 231, std::span<std::int32_t>(block));
    for (int i = 0; i < 9000; i += 5)
      out << block[i] << ',' << block[i + 1] << ',' << block[i + 2] << ',' << block[i + 3] << ','
          << block[i + 4] << "\r\n";
  }
  out << "21,42,63\r\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUTPUT_FOLDER\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out / "picture_file");
  fs::create_directories(out / "legacy_picture");

  HeadlessOptions options;
  options.date = Date{2027, 1, 2};
  options.clock = 43200.0;
  RunOutcome full = runScript(drawAndSave(out / "picture_file" / "drawn_full", 5), options);
  RunOutcome single = runScript(drawAndSave(out / "picture_file" / "drawn_frame4", 4), options);
  if (full.status != 0 || single.status != 0) {
    std::fprintf(stderr, "fuzz_make_seeds: the drawing run ended with status %d\n",
                 full.status != 0 ? full.status : single.status);
    return 1;
  }
  if (!writeLegacy(out / "legacy_picture" / "drawn.OLD", full.screen)) {
    std::fprintf(stderr, "fuzz_make_seeds: cannot write the legacy seed\n");
    return 1;
  }
  // PNG seeds: the canvas area and a small corner of it.
  fs::create_directories(out / "png");
  for (auto [name, w, h] : {std::tuple{"canvas.png", 579, 397}, std::tuple{"corner.png", 24, 16}}) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[static_cast<std::size_t>(y) * w + x] = full.screen.pixels[(33 + y) * 640 + 56 + x];
    if (!writeIndexedPng((out / "png" / name).string(), pixels.data(), w, h,
                         full.screen.palette.data())) {
      std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", name);
      return 1;
    }
  }
  fs::copy_file(out / "legacy_picture" / "drawn.OLD", out / "picture_file" / "drawn.OLD",
                fs::copy_options::overwrite_existing);
  for (const char* name : {"drawn_full.QZ1", "drawn_frame4.QZ1"})
    if (!fs::exists(out / "picture_file" / name)) {
      std::fprintf(stderr, "fuzz_make_seeds: the run saved no %s\n", name);
      return 1;
    }
  return 0;
}
