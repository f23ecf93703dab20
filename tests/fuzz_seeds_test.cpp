// The fuzz seeds of the picture readers, the ones kept in fuzz/seeds/ and the
// ones the program makes (fuzz/seeds.h): each loads, or fails with the
// error its name gives ("kind3.e39.QZ1" fails with 39), so that every fuzz
// target starts both from loads that work and from each way a load fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "files/picture_file.h"
#include "hosts/common/null_host.h"
#include "machine/errors.h"
#include "seeds.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace kolvex {
namespace {

const fs::path kKeptSeeds =
    fs::path(KOLVEX_TEST_DATA).parent_path().parent_path() / "fuzz" / "seeds";

// The error a seed's name promises: "NAME.eN.EXT" fails with N, any other
// name loads.
int promisedError(const fs::path& seed) {
  const std::string stem = seed.stem().string();
  const auto dot = stem.rfind(".e");
  if (dot == std::string::npos) return 0;
  return std::stoi(stem.substr(dot + 2));
}

// A program on a blank canvas, for one load.
struct Loader {
  Loader() {
    program->screen.setMode(12);
    program->screen.fillBox(56, 33, 634, 429, 0);
  }
  // 0, or the error the load ended with.
  int load(const std::string& reader, const fs::path& file) {
    try {
      if (reader == "legacy_picture")
        loadLegacyPicture(*program, file.string(), 56, 33);
      else
        loadPicture(*program, file.string());
    } catch (const ProgramError& e) {
      program->machine.files.abandonAll();
      return e.number;
    }
    return 0;
  }
  NullHost host;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
  std::unique_ptr<Program> program = std::make_unique<Program>(*machine);
};

class FuzzSeeds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new fs::path(test::scratchDir());
    drawn_ = new Screen::Snapshot;
    error_ = new std::string(fuzz::writeGeneratedSeeds(*made_, drawn_));
  }
  static void TearDownTestSuite() {
    delete made_;
    delete drawn_;
    delete error_;
  }
  static fs::path* made_;
  static Screen::Snapshot* drawn_;
  static std::string* error_;
};
fs::path* FuzzSeeds::made_ = nullptr;
Screen::Snapshot* FuzzSeeds::drawn_ = nullptr;
std::string* FuzzSeeds::error_ = nullptr;

TEST_F(FuzzSeeds, EveryPictureSeedLoadsOrFailsAsItsNameSays) {
  ASSERT_EQ(*error_, "");
  std::map<std::string, int> loads;  // how many seeds of each reader load
  for (const fs::path& root : {kKeptSeeds, *made_}) {
    for (const char* reader : {"picture_file", "legacy_picture"}) {
      for (const auto& entry : fs::directory_iterator(root / reader)) {
        const int promised = promisedError(entry.path());
        Loader loader;
        EXPECT_EQ(loader.load(reader, entry.path()), promised) << entry.path();
        if (promised == 0) ++loads[reader];
      }
    }
  }
  // One of each kind loads: four frames, one frame, a legacy file read by
  // Load, and a legacy file read on its own.
  EXPECT_EQ(loads["picture_file"], 3);
  EXPECT_EQ(loads["legacy_picture"], 1);
}

// The made seeds hold the drawing: loaded on a blank canvas, each puts back
// the part of it that it was saved or cut from.
TEST_F(FuzzSeeds, MadeSeedsPutTheDrawingBack) {
  ASSERT_EQ(*error_, "");
  const auto& drawn = drawn_->pixels;
  auto differences = [&](const Screen& screen, int x1, int y1, int x2, int y2, int dx, int dy) {
    int count = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        count += screen.pixel(x, y) != drawn[static_cast<std::size_t>(y + dy) * 640 + x + dx];
    return count;
  };
  {
    Loader loader;
    ASSERT_EQ(loader.load("picture_file", *made_ / "picture_file" / "drawn_full.QZ1"), 0);
    EXPECT_EQ(differences(loader.program->screen, 56, 33, 634, 429, 0, 0), 0);
  }
  {
    // The fourth frame, put at the first frame's corner.
    Loader loader;
    ASSERT_EQ(loader.load("picture_file", *made_ / "picture_file" / "drawn_frame4.QZ1"), 0);
    const FrameRect& f = kFrames[3];
    EXPECT_EQ(differences(loader.program->screen, 56, 33, 56 + f.x2 - f.x1, 33 + f.y2 - f.y1,
                          f.x1 - 56, f.y1 - 33),
              0);
  }
  {
    Loader loader;
    ASSERT_EQ(loader.load("legacy_picture", *made_ / "legacy_picture" / "drawn.OLD"), 0);
    // The drawing has something in each block, so a block put in the wrong
    // place would show.
    for (const fuzz::LegacyCut& cut : fuzz::kLegacyCuts) {
      EXPECT_EQ(differences(loader.program->screen, cut.left, fuzz::kLegacyTop, cut.right,
                            fuzz::kLegacyBottom, 0, 0),
                0)
          << cut.left;
      int white = 0;
      for (int y = fuzz::kLegacyTop; y <= fuzz::kLegacyBottom; ++y)
        for (int x = cut.left; x <= cut.right; ++x)
          white += drawn[static_cast<std::size_t>(y) * 640 + x] == 15;
      EXPECT_GT(white, 0) << cut.left;
    }
    const Rgb6 colour = loader.program->screen.dac(12);
    EXPECT_EQ(colour.r, fuzz::kLegacyRed);
    EXPECT_EQ(colour.g, fuzz::kLegacyGreen);
    EXPECT_EQ(colour.b, fuzz::kLegacyBlue);
  }
}

}  // namespace
}  // namespace kolvex
