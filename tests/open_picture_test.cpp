// `kolvex FILE`: the picture is loaded right after start-up as Load would
// load it, and a file that cannot be loaded is reported as Load reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/headless_run.h"
#include "app/png_image.h"
#include "machine/screen.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::at;
using test::drag;
using test::kDrawing;
using test::pressButton;
using test::run;
using test::showsText;

const std::string kRedBox = pressButton("RED") + pressButton("BOX") + drag(150, 150, 250, 200);

TEST(OpenPicture, AGoodFileIsOnTheCanvasBeforeTheFirstPass) {
  const fs::path dir = test::scratchDir();
  const std::string base = (dir / "PIC").string();
  const RunOutcome drawn = test::run(kDrawing + "move 285 20\ndown\ntype 5\nkey Enter\ntype " +
                                     base + "\nkey Enter\nup\n");
  ASSERT_TRUE(fs::exists(base + ".QZ1"));

  // An empty script ends at the first mouse read: the picture is there already.
  const RunOutcome opened = run("", base + ".QZ1");
  EXPECT_EQ(opened.status, 0);
  // The canvas as it was saved; around it, the start screen.
  const RunOutcome start = test::run("");
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool canvas = x >= 56 && x <= 634 && y >= 33 && y <= 429;
      wrong += at(opened, x, y) != at(canvas ? drawn : start, x, y);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(test::countColour(opened, 56, 33, 634, 429, 4), 100);
  // And the program goes on from there as after a Load.
  const RunOutcome typedLoad =
      test::run("move 225 20\ndown\ntype " + base + ".QZ1\nkey Enter\nup\n" + kRedBox);
  EXPECT_EQ(run(kRedBox, base + ".QZ1").screen.pixels, typedLoad.screen.pixels);

  // From the command line, with the headless host.
  const fs::path script = dir / "s.txt";
  std::ofstream(script) << kRedBox;
  const test::CommandRun cli =
      test::runKolvex({"--script", script.string(), base + ".QZ1", "--shot",
                       (dir / "end.png").string(), "--date", "01-02-2027"});
  ASSERT_EQ(cli.status, 0) << cli.err;
  RgbImage shot;
  ASSERT_TRUE(readPng((dir / "end.png").string(), shot));
  wrong = 0;
  for (int i = 0; i < 640 * 480; ++i) {
    const Rgb6 c = typedLoad.screen.palette[typedLoad.screen.pixels[static_cast<std::size_t>(i)]];
    wrong += shot.rgb[static_cast<std::size_t>(i) * 3] != dacTo8(c.r) ||
             shot.rgb[static_cast<std::size_t>(i) * 3 + 2] != dacTo8(c.b);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(OpenPicture, AMissingFileIsReportedAndTheProgramGoesOn) {
  const fs::path dir = test::scratchDir();
  const fs::path missing = dir / "NONE.QZ1";
  // The message waits for a key: the shot shows it, the key dismisses it.
  const std::string shot = "shot " + (dir / "message.png").string() + "\n";
  const RunOutcome r = run(shot + "key x\n" + kRedBox, missing);
  EXPECT_EQ(r.status, 0);
  // Afterwards: the start screen with the box drawn later, nothing else.
  EXPECT_EQ(r.screen.pixels, test::run(kRedBox).screen.pixels);
  EXPECT_EQ(test::countColour(r, 150, 150, 250, 200, 4), 2 * 101 + 2 * 49);

  RgbImage message;
  ASSERT_TRUE(readPng((dir / "message.png").string(), message));
  // The message in the dialogue box: colour 12 at row 5, column 10, on a black box.
  RunOutcome asShown;
  for (int i = 0; i < 640 * 480; ++i) {
    const std::uint8_t* p = &message.rgb[static_cast<std::size_t>(i) * 3];
    asShown.screen.pixels[static_cast<std::size_t>(i)] = p[0] == 255 && p[1] == 85 && p[2] == 85
                                                             ? 12
                                                         : p[0] + p[1] + p[2] == 0 ? 0
                                                                                   : 1;
  }
  EXPECT_TRUE(showsText(asShown, 5, 10, "File not found", 12));
  EXPECT_TRUE(showsText(asShown, 6, 10, "Hit any key to continue", 12));

  // Without the key the run ends in the wait, the message still up.
  const RunOutcome waiting = run("", missing);
  EXPECT_EQ(waiting.status, 0);
  EXPECT_TRUE(showsText(waiting, 5, 10, "File not found", 12));
}

}  // namespace
}  // namespace kolvex
