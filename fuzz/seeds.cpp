/*
 * Makes the fuzz seeds by running the program on a script that draws and saves a picture, then
 * deriving the other files from the results. writeGeneratedSeeds runs the script once for each of
 * the two saved pictures, and cuts the legacy file and the PNG files from the first run's screen.
 * The copy and the files with a huge header are made from files written earlier, so the order of
 * the steps matters. The first error ends the work and is returned as text.
 */
#include "seeds.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

#include "app/headless_run.h"
#include "app/png_image.h"
#include "support/script_text.h"

namespace fs = std::filesystem;

namespace kolvex::fuzz {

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
  auto screen = std::make_unique<Screen>();
  screen->restore(drawn);
  std::ofstream out(path, std::ios::binary);
  for (const LegacyCut& cut : kLegacyCuts) {
    // Each block is written as 9000 elements, 1800 lines of five, whatever the cut's width (198
    // pixels for the first, 179 for the third). Elements that copyOut leaves alone are written as
    // 0.
    std::vector<std::int32_t> block(9001, 0);
    screen->copyOut(cut.left, kLegacyTop, cut.right, kLegacyBottom, std::span<std::int32_t>(block));
    for (int i = 0; i < 9000; i += 5)
      out << block[i] << ',' << block[i + 1] << ',' << block[i + 2] << ',' << block[i + 3] << ','
          << block[i + 4] << "\r\n";
  }
  out << kLegacyRed << ',' << kLegacyGreen << ',' << kLegacyBlue << "\r\n";
  return static_cast<bool>(out);
}

// A copy of `from` whose first block's first element (its width and
// height) is -1: 65535 x 65535, a block no screen holds.
bool writeHugeHeader(const fs::path& from, const fs::path& to, bool afterTag) {
  std::ifstream in(from, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // A picture file has a line ahead of its first block, which is skipped here; the legacy file
  // begins with the block itself.
  if (afterTag) {
    start = text.find("\r\n");
    if (start == std::string::npos) return false;
    start += 2;
  }
  const std::size_t end = text.find(',', start);
  if (end == std::string::npos) return false;
  // All 32 bits of -1 are set, so each 16-bit half reads as 65535. The text from the first comma
  // on stays as it was.
  text.replace(start, end - start, "-1");
  std::ofstream out(to, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

std::string writeGeneratedSeeds(const fs::path& out, Screen::Snapshot* drawn) {
  std::error_code ec;
  for (const char* folder : {"picture_file", "legacy_picture", "png"}) {
    fs::create_directories(out / folder, ec);
    if (ec) return "cannot make " + (out / folder).string();
  }

  HeadlessOptions options;
  // Date and clock are fixed, so the runs do not depend on when the seeds are made.
  options.date = Date{2027, 1, 2};
  options.clock = 43200.0;
  const auto full = std::make_unique<RunOutcome>(
      runScript(drawAndSave(out / "picture_file" / "drawn_full", 5), options));
  const auto single = std::make_unique<RunOutcome>(
      runScript(drawAndSave(out / "picture_file" / "drawn_frame4", 4), options));
  if (full->status != 0 || single->status != 0)
    return "the drawing run ended with status " +
           std::to_string(full->status != 0 ? full->status : single->status);
  for (const char* name : {"drawn_full.QZ1", "drawn_frame4.QZ1"})
    if (!fs::exists(out / "picture_file" / name)) return std::string("the run saved no ") + name;

  if (!writeLegacy(out / "legacy_picture" / "drawn.OLD", full->screen))
    return "cannot write the legacy seed";
  // Without overwrite_existing the copy would fail when the seeds are written a second time into
  // the same folder.
  fs::copy_file(out / "legacy_picture" / "drawn.OLD", out / "picture_file" / "drawn.OLD",
                fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot copy the legacy seed";

  if (!writeHugeHeader(out / "picture_file" / "drawn_frame4.QZ1",
                       out / "picture_file" / "huge_header.e5.QZ1", true) ||
      !writeHugeHeader(out / "legacy_picture" / "drawn.OLD",
                       out / "legacy_picture" / "huge_header.e5.OLD", false))
    return "cannot write the seeds with a huge block";

  // The canvas area and a small corner of it.
  for (auto [name, w, h] : {std::tuple{"canvas.png", 579, 397}, std::tuple{"corner.png", 24, 16}}) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    // Copies the rows from (56, 33) on the 640-wide screen. For the canvas the last pixel is at
    // column 56 + 578 = 634 and row 33 + 396 = 429.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[static_cast<std::size_t>(y) * w + x] = full->screen.pixels[(33 + y) * 640 + 56 + x];
    if (!writeIndexedPng((out / "png" / name).string(), pixels.data(), w, h,
                         full->screen.palette.data()))
      return std::string("cannot write ") + name;
  }
  // Reached only when all the seeds were written; after an error the caller's snapshot is left
  // untouched.
  if (drawn) *drawn = full->screen;
  return "";
}

}  // namespace kolvex::fuzz
