// Undo and redo: the history module on its own, and whole runs with the
// script's `undo`, `redo` and `open` lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "app/headless_run.h"
#include "app/png_image.h"
#include "core/history.h"
#include "core/run_program.h"
#include "core/session.h"
#include "hosts/headless/recording_host.h"
#include "hosts/headless/script.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::at;
using test::drag;
using test::fileCommand;
using test::press;
using test::run;
using test::sameScreen;

constexpr std::size_t kLimit = 64u << 20;

std::size_t index(int x, int y) {
  return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
}

void fill(ScreenImage& p, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) p.pixels[index(x, y)] = colour;
}

// --- The history on its own -------------------------------------------------

TEST(History, UndoAndRedoPutBackExactlyThePixelsAndRegistersOfEachStep) {
  History h;
  auto a = std::make_unique<ScreenImage>();
  auto b = std::make_unique<ScreenImage>(*a);
  fill(*b, 100, 100, 200, 150, 4);
  auto c = std::make_unique<ScreenImage>(*b);
  fill(*c, 150, 120, 300, 300, 9);
  c->palette[12] = Rgb6{1, 2, 3};
  EXPECT_TRUE(h.record(*a, *b));
  EXPECT_TRUE(h.record(*b, *c));
  EXPECT_EQ(h.steps(), 2u);

  auto p = std::make_unique<ScreenImage>(*c);
  ASSERT_TRUE(h.undo(*p));
  EXPECT_EQ(p->pixels, b->pixels);
  EXPECT_EQ(p->palette, b->palette);
  ASSERT_TRUE(h.undo(*p));
  EXPECT_EQ(p->pixels, a->pixels);
  EXPECT_FALSE(h.undo(*p));
  ASSERT_TRUE(h.redo(*p));
  ASSERT_TRUE(h.redo(*p));
  EXPECT_EQ(p->pixels, c->pixels);
  EXPECT_EQ(p->palette, c->palette);
  EXPECT_FALSE(h.redo(*p));
}

TEST(History, TheMenuBarAndSwatchNeverMakeOrChangeAStep) {
  History h;
  auto a = std::make_unique<ScreenImage>();
  auto b = std::make_unique<ScreenImage>(*a);
  fill(*b, kUndoMenuBar.x1, kUndoMenuBar.y1, kUndoMenuBar.x2, kUndoMenuBar.y2, 8);
  fill(*b, kUndoSwatch.x1, kUndoSwatch.y1, kUndoSwatch.x2, kUndoSwatch.y2, 4);
  EXPECT_FALSE(h.record(*a, *b));
  EXPECT_FALSE(h.record(*a, *a));
  // Nor do the pixels around the canvas on their own: the program draws
  // its edges there.
  auto edges = std::make_unique<ScreenImage>(*a);
  fill(*edges, kMenuBarOutline.x1, kMenuBarOutline.y2, kMenuBarOutline.x2, kMenuBarOutline.y2, 14);
  fill(*edges, kCanvasOutline.x2, kCanvasOutline.y1, kCanvasOutline.x2, kCanvasOutline.y2, 14);
  fill(*edges, 0, 470, 639, 479, 3);
  EXPECT_FALSE(h.record(*a, *edges));
  EXPECT_EQ(h.steps(), 0u);

  // A step over them changes the pixels around them only; the bar and the
  // swatch keep what they show now. Their borders are undone.
  auto c = std::make_unique<ScreenImage>(*b);
  fill(*c, 0, 0, 639, 479, 2);
  ASSERT_TRUE(h.record(*b, *c));
  auto p = std::make_unique<ScreenImage>(*c);
  fill(*p, kUndoSwatch.x1, kUndoSwatch.y1, kUndoSwatch.x2, kUndoSwatch.y2, 14);
  ASSERT_TRUE(h.undo(*p));
  EXPECT_EQ(p->pixels[index(6, 341)], 14);
  EXPECT_EQ(p->pixels[index(54, 359)], 14);
  EXPECT_EQ(p->pixels[index(300, 20)], 2);
  EXPECT_EQ(p->pixels[index(5, 341)], 0);
  EXPECT_EQ(p->pixels[index(55, 359)], 0);
  EXPECT_EQ(p->pixels[index(300, 7)], 0);
  EXPECT_EQ(p->pixels[index(300, 32)], 0);
}

TEST(History, ANewStepDropsRedoAndMovesThePosition) {
  History h;
  auto a = std::make_unique<ScreenImage>();
  auto b = std::make_unique<ScreenImage>(*a);
  fill(*b, 60, 60, 70, 70, 1);
  auto c = std::make_unique<ScreenImage>(*a);
  fill(*c, 80, 80, 90, 90, 2);
  const std::uint64_t start = h.position();
  h.record(*a, *b);
  const std::uint64_t afterB = h.position();
  EXPECT_NE(afterB, start);
  auto p = std::make_unique<ScreenImage>(*b);
  h.undo(*p);
  EXPECT_EQ(h.position(), start);
  EXPECT_TRUE(h.canRedo());
  h.record(*a, *c);
  EXPECT_FALSE(h.canRedo());
  EXPECT_NE(h.position(), afterB);
  EXPECT_NE(h.position(), start);
  EXPECT_EQ(h.steps(), 1u);
}

TEST(History, TheOldestStepsGoPastTheLimits) {
  History h(HistoryLimits{5, kLimit});
  auto p = std::make_unique<ScreenImage>();
  auto q = std::make_unique<ScreenImage>();
  for (int i = 0; i < 8; ++i) {
    *q = *p;
    fill(*q, 60 + i, 60, 60 + i, 60, static_cast<std::uint8_t>(i + 1));
    h.record(*p, *q);
    *p = *q;
  }
  EXPECT_EQ(h.steps(), 5u);
  int undone = 0;
  while (h.undo(*p)) ++undone;
  EXPECT_EQ(undone, 5);
  EXPECT_EQ(p->pixels[index(62, 60)], 3);  // the three oldest stay done
  EXPECT_EQ(p->pixels[index(63, 60)], 0);

  // By memory: the newest step always stays.
  History small(HistoryLimits{1000, 1});
  small.record(*p, *q);
  small.record(*q, *p);
  EXPECT_EQ(small.steps(), 1u);
}

// What the issue asks: 1,000 typical steps and 100 whole-screen steps of
// noise (the worst case for the coding) fit in 64 MB, so every one is kept.
TEST(History, AThousandTypicalAndAHundredWholeScreenStepsFitTheLimit) {
  std::mt19937 random(7);
  {
    History h;
    auto p = std::make_unique<ScreenImage>();
    auto q = std::make_unique<ScreenImage>();
    for (int i = 0; i < 1000; ++i) {
      *q = *p;
      const int x = 56 + static_cast<int>(random() % 400),
                y = 33 + static_cast<int>(random() % 250);
      const auto colour = static_cast<std::uint8_t>(random() % 16);
      fill(*q, x, y, x + 150, y, colour);
      fill(*q, x, y + 100, x + 150, y + 100, colour);
      fill(*q, x, y, x, y + 100, colour);
      fill(*q, x + 150, y, x + 150, y + 100, colour);
      h.record(*p, *q);
      *p = *q;
    }
    EXPECT_EQ(h.steps(), 1000u);
    EXPECT_LT(h.bytes(), kLimit);
  }
  {
    History h;
    auto p = std::make_unique<ScreenImage>();
    auto q = std::make_unique<ScreenImage>();
    for (int i = 0; i < 100; ++i) {
      for (auto& px : q->pixels) px = static_cast<std::uint8_t>((px + 1 + random() % 15) % 16);
      h.record(*p, *q);
      *p = *q;
    }
    EXPECT_EQ(h.steps(), 100u);
    EXPECT_LT(h.bytes(), kLimit);
  }
}

// --- Whole runs --------------------------------------------------------------

const std::string kBoxTool = press(30, 120);
const std::string kRed = press(42, 430);
const std::string kBlue = press(42, 370);
const std::string kBox1 = kBoxTool + kRed + drag(100, 80, 300, 200);
const std::string kBox2 = kBlue + drag(200, 150, 500, 400);
const std::string kNew = press(175, 20);
// The step's effects are served at the next pass: one more reading.
const std::string kUndo = "undo\npoll 1\n";
const std::string kRedo = "redo\npoll 1\n";

TEST(UndoRun, TwoBoxesUndoUndoRedoGiveTheFirstBoxWithTheStateUnchanged) {
  const RunOutcome first = run(kBox1 + kBlue);
  const RunOutcome both = run(kBox1 + kBox2);
  const RunOutcome r = run(kBox1 + kBox2 + kUndo + kUndo + kRedo);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sameScreen(r, first));
  // The state record is as after the second box: blue, Box, same slots.
  EXPECT_EQ(r.stateJson, both.stateJson);
  EXPECT_EQ(r.app.colour, 1);
  EXPECT_EQ(r.app.tool, kToolBox);

  // Undone to the start: the start screen, with the menu bar and the swatch
  // as the tool and the colour now show them.
  const RunOutcome start = run(kBoxTool + kRed + kBlue);
  EXPECT_TRUE(sameScreen(run(kBox1 + kBox2 + kUndo + kUndo), start));
  // More undo than steps is nothing.
  EXPECT_TRUE(sameScreen(run(kBox1 + kBox2 + kUndo + kUndo + kUndo), start));
}

TEST(UndoRun, AStrokeHeldOverManyPassesIsOneStep) {
  const std::string paint = press(30, 80);  // Paint
  std::string stroke = "move 150 150\ndown\n";
  for (int i = 1; i <= 20; ++i) stroke += "poll 3\nmove " + std::to_string(150 + 10 * i) + " 160\n";
  stroke += "up\n";
  const RunOutcome before = run(paint);
  const RunOutcome painted = run(paint + stroke);
  EXPECT_EQ(painted.undoSteps, 1u);
  EXPECT_GT(test::countColour(painted, 140, 140, 400, 180, 15), 1000);
  EXPECT_TRUE(sameScreen(run(paint + stroke + kUndo), before));
}

TEST(UndoRun, ChoosingColoursToolsAndMenusMakesNoStep) {
  const RunOutcome r = run(kRed + kBlue + kBoxTool + press(30, 160) + "move 20 20\ndown\nup\n" +
                           fileCommand(285, {"7"}));
  EXPECT_EQ(r.undoSteps, 0u);
  EXPECT_FALSE(r.pictureStatus.changed);
  // So an undo after a box and a colour takes the box away.
  const RunOutcome boxed = run(kBox1 + kBlue + kBlue + kUndo);
  EXPECT_EQ(boxed.undoSteps, 1u);
  EXPECT_TRUE(sameScreen(boxed, run(kBoxTool + kRed + kBlue + kBlue)));
}

// A dab whose edge reaches the menu bar's lower edge (row 32) paints over
// it; a menu or a tool's option box then draws that edge again. The repair
// is the program's own drawing, never a step: the first undo takes the dab
// away, and a saved picture stays kept.
TEST(UndoRun, TheMenuBarEdgeRedrawnIsNoStep) {
  const std::string paint = press(30, 80);
  const std::string dab = press(150, 37);  // radius 5: up to row 32 at x 150
  const std::string fileMenu = press(25, 20);
  const RunOutcome dabbed = run(paint + dab);
  ASSERT_NE(at(dabbed, 150, 32), 14);  // the edge painted over
  ASSERT_EQ(dabbed.undoSteps, 1u);

  // FILE draws its divider at x 150 down to row 32; Paint's box its cells.
  for (const std::string& redraw : {fileMenu, paint}) {
    const RunOutcome repaired = run(paint + dab + redraw);
    EXPECT_EQ(at(repaired, 150, 32), 14);
    EXPECT_EQ(repaired.undoSteps, 1u);
    EXPECT_TRUE(sameScreen(run(paint + dab + redraw + kUndo), run(paint + redraw)));
  }

  const fs::path dir = test::scratchDir();
  const std::string save5 = fileMenu + fileCommand(285, {"5", (dir / "PIC").string()});
  ASSERT_EQ(run(paint + dab + save5).pictureStatus, (PictureStatus{"PIC.QZ1", false}));
  EXPECT_EQ(run(paint + dab + save5 + paint).pictureStatus, (PictureStatus{"PIC.QZ1", false}));
}

TEST(UndoRun, ANewStepDropsRedo) {
  const RunOutcome r = run(kBox1 + kBox2 + kUndo + kNew + kRedo);
  EXPECT_EQ(test::countColour(r, 56, 33, 634, 429, 0), 579 * 397);
  const RunOutcome back = run(kBox1 + kBox2 + kUndo + kNew + kUndo);
  EXPECT_TRUE(sameScreen(back, run(kBox1 + kBlue)));
}

// A shot shows what the lines before it did and nothing after it: an undo
// written after a shot waits for it, one written before it is done first.
TEST(UndoRun, AShotSeesTheUndoBeforeItAndNotTheOneAfterIt) {
  const RunOutcome both = run(kBox1 + kBox2);
  const RunOutcome first = run(kBox1 + kBlue);
  const RunOutcome start = run(kBoxTool + kRed + kBlue);
  struct Case {
    std::string script;
    std::vector<const RunOutcome*> shots;  // what a.png, b.png, ... show
  };
  const std::vector<Case> cases = {
      {"shot a\nundo\npoll 1\nshot b\n", {&both, &first}},
      {"shot a\nundo\nshot b\n", {&both, &first}},
      {"undo\nshot a\nundo\nshot b\nredo\n", {&first, &start}},
      {"undo\nundo\nshot a\nredo\nshot b\npoll 1\n", {&start, &first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::map<std::string, std::vector<std::uint8_t>> shots;
    HeadlessOptions options{Date{2027, 1, 2}, 43200.0, {}};
    options.writeShot = [&](const std::string& path, const Presentation& p, std::string*) {
      shots[path].assign(p.pixels, p.pixels + kScreenWidth * kScreenHeight);
      return true;
    };
    runScript(kBox1 + kBox2 + c.script, options);
    ASSERT_EQ(shots.size(), c.shots.size());
    for (std::size_t i = 0; i < c.shots.size(); ++i) {
      const std::string name(1, static_cast<char>('a' + i));
      EXPECT_TRUE(
          std::equal(shots[name].begin(), shots[name].end(), c.shots[i]->screen.pixels.begin()))
          << name;
    }
  }
}

TEST(UndoRun, UndoDuringTheTypePromptChangesNothing) {
  const std::string text = press(30, 320) + press(200, 200);
  const RunOutcome plain = run(kBox1 + text + "type hi\nkey Enter\n");
  const RunOutcome withUndo = run(kBox1 + text + "undo\nredo\ntype hi\nkey Enter\n");
  EXPECT_TRUE(sameScreen(plain, withUndo));
  EXPECT_EQ(withUndo.stateJson, plain.stateJson);
}

TEST(UndoRun, UndoAfterALegacyLoadPutsColourTwelveBack) {
  const fs::path dir = test::scratchDir();
  const std::string name = (dir / "OLD.PIC").string();
  std::ofstream(name, std::ios::binary) << test::legacyPictureFile();
  const RunOutcome loaded = run(kBox1 + fileCommand(225, {name}));
  ASSERT_EQ(loaded.screen.palette[12], (Rgb6{10, 20, 30}));
  const RunOutcome r = run(kBox1 + fileCommand(225, {name}) + kUndo);
  EXPECT_EQ(r.screen.palette[12], (Rgb6{63, 21, 21}));
  EXPECT_TRUE(sameScreen(r, run(kBox1 + fileCommand(225, {""}))));
  // The state record keeps what the load read.
  EXPECT_EQ(r.app.paletteEntry, (std::array<float, 3>{10, 20, 30}));
  EXPECT_EQ(r.undoSteps, 2u);
  // Redo retints it.
  EXPECT_EQ(run(kBox1 + fileCommand(225, {name}) + kUndo + kRedo).screen.palette[12],
            (Rgb6{10, 20, 30}));
}

TEST(UndoRun, TheStatusFollowsSaveLoadAndChange) {
  const fs::path dir = test::scratchDir();
  const std::string base = (dir / "PIC").string();
  const std::string save5 = fileCommand(285, {"5", base});
  EXPECT_EQ(run("").pictureStatus, (PictureStatus{"", false}));
  EXPECT_EQ(run(kBox1).pictureStatus, (PictureStatus{"", true}));
  EXPECT_EQ(run(kBox1 + save5).pictureStatus, (PictureStatus{"PIC.QZ1", false}));
  EXPECT_EQ(run(kBox1 + save5 + kBox2).pictureStatus, (PictureStatus{"PIC.QZ1", true}));
  // Undone back to what was saved: kept again; a frame alone keeps nothing.
  EXPECT_EQ(run(kBox1 + save5 + kBox2 + kUndo).pictureStatus, (PictureStatus{"PIC.QZ1", false}));
  EXPECT_EQ(run(kBox1 + fileCommand(285, {"2", base})).pictureStatus,
            (PictureStatus{"PIC.QZ1", true}));
  // Choice 6 names the first file but keeps nothing: no load puts its four
  // files back together. A load names and keeps.
  const RunOutcome four = run(kBox1 + fileCommand(285, {"6", base}));
  EXPECT_EQ(four.pictureStatus, (PictureStatus{"PIC.QZ1", true}));
  ASSERT_NE(four.unsavedPicture, nullptr);
  EXPECT_EQ(four.unsavedPicture->pixels, four.screen.pixels);
  EXPECT_EQ(run(kBox1 + kBox2 + fileCommand(225, {base + ".QZ4"})).pictureStatus,
            (PictureStatus{"PIC.QZ4", false}));
  // Whatever is kept, the unsaved picture is only there when it is not.
  EXPECT_EQ(run(kBox1 + save5).unsavedPicture, nullptr);
  const RunOutcome changed = run(kBox1 + save5 + kBox2);
  ASSERT_NE(changed.unsavedPicture, nullptr);
  EXPECT_EQ(changed.unsavedPicture->pixels, changed.screen.pixels);
}

// The title names the picture shown: undo past an open or a load gives
// back the name the earlier picture had, and `*` says whether the picture
// differs from the file of that name.
TEST(UndoRun, TheTitleNamesThePictureShownAfterUndoAndRedo) {
  const fs::path dir = test::scratchDir();
  const std::string base = (dir / "PIC").string();
  const std::string save5 = fileCommand(285, {"5", base});
  const std::string png = (dir / "ss.png").string();
  std::vector<std::uint8_t> pixels(20 * 10, 4);
  std::array<Rgb6, 16> palette{};
  for (int i = 0; i < 16; ++i) palette[i] = Screen().dac(i);
  ASSERT_TRUE(writeIndexedPng(png, pixels.data(), 20, 10, palette.data()));
  const std::string openPng = "open " + png + "\npoll 1\n";
  const std::string load = fileCommand(225, {base + ".QZ1"});
  run(kBox1 + save5);

  const struct {
    std::string script;
    PictureStatus status;
  } cases[] = {
      {kBox1 + save5 + openPng, {"ss.png", false}},
      {kBox1 + save5 + openPng + kUndo, {"PIC.QZ1", false}},
      {kBox1 + save5 + kBox2 + openPng + kUndo, {"PIC.QZ1", true}},
      {kBox1 + save5 + openPng + kUndo + kRedo, {"ss.png", false}},
      {kBox1 + openPng + kUndo, {"", true}},
      {kBox1 + openPng + kUndo + kUndo, {"", false}},
      {openPng + kBox2 + load + kUndo, {"ss.png", true}},
      {openPng + kBox2 + load + kUndo + kUndo, {"ss.png", false}},
      {openPng + kBox2 + load + kUndo + kUndo + kRedo + kRedo, {"PIC.QZ1", false}},
      // Saved under a second name: each picture keeps the name it had.
      {kBox1 + save5 + kBox2 + fileCommand(285, {"5", base + "2"}) + kUndo, {"PIC.QZ1", false}},
      {kBox1 + save5 + kBox2 + fileCommand(285, {"5", base + "2"}) + kUndo + kRedo,
       {"PIC2.QZ1", false}},
      // A frame saved over the file: the file no longer holds the picture.
      {kBox1 + save5 + fileCommand(285, {"2", base}), {"PIC.QZ1", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const RunOutcome r = run(c.script);
    EXPECT_EQ(r.pictureStatus.name, c.status.name);
    EXPECT_EQ(r.pictureStatus.changed, c.status.changed);
  }
}

// A picture kept from an earlier run and opened again (the page's Restore)
// is named as it was, but no file holds it: it counts as changed.
TEST(UndoSession, AKeptCopyOpenedIsNamedButChanged) {
  HeadlessHost host(parseScript(kBox1 + "open kept/PIC.QZ1\npoll 1\n"),
                    HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}});
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  Session session(*program);
  session.setImageReader([](const std::string&) {
    CanvasImage image;
    image.width = image.height = 2;
    image.colours = {1, 2, 3, 4};
    image.keptCopy = true;
    return image;
  });
  EXPECT_EQ(runProgram(*program, session), 0);
  EXPECT_EQ(session.status(), (PictureStatus{"PIC.QZ1", true}));
  EXPECT_FALSE(session.pictureKept());
  EXPECT_EQ(host.pictureStatus(), session.status());
}

TEST(UndoRun, OpenOpensAPictureOrAPngAsOneStep) {
  const fs::path dir = test::scratchDir();
  const std::string base = (dir / "PIC").string();
  run(kBox1 + kBox2 + fileCommand(285, {"5", base}));
  const RunOutcome drawn = run(kBox1 + kBox2);

  const RunOutcome opened = run(kNew + "open " + base + ".QZ1\npoll 1\n");
  EXPECT_EQ(opened.pictureStatus, (PictureStatus{"PIC.QZ1", false}));
  for (int y = 33; y <= 429; y += 7)
    for (int x = 56; x <= 634; x += 5) ASSERT_EQ(at(opened, x, y), at(drawn, x, y));
  const RunOutcome undone = run(kNew + "open " + base + ".QZ1\npoll 1\n" + kUndo);
  EXPECT_EQ(test::countColour(undone, 56, 33, 634, 429, 0), 579 * 397);
  EXPECT_TRUE(undone.pictureStatus.changed);

  // A PNG: nearest colours, at the canvas's corner; a larger one scaled to fit.
  const std::string png = (dir / "big.png").string();
  std::vector<std::uint8_t> pixels(1158 * 794, 4);
  for (int y = 0; y < 794; ++y)
    for (int x = 0; x < 100; ++x) pixels[static_cast<std::size_t>(y) * 1158 + x] = 14;
  std::array<Rgb6, 16> palette{};
  for (int i = 0; i < 16; ++i) palette[i] = Screen().dac(i);
  ASSERT_TRUE(writeIndexedPng(png, pixels.data(), 1158, 794, palette.data()));
  const RunOutcome fromPng = run(kBox1 + "open " + png + "\npoll 1\n");
  EXPECT_EQ(test::countColour(fromPng, 56, 33, 105, 429, 14), 50 * 397);
  EXPECT_EQ(test::countColour(fromPng, 106, 33, 634, 429, 4), 529 * 397);
  EXPECT_EQ(fromPng.pictureStatus, (PictureStatus{"big.png", false}));
  EXPECT_EQ(fromPng.undoSteps, 2u);
  // The same PNG as `kolvex FILE`.
  const RunOutcome atStart = run("", fs::path(png));
  EXPECT_EQ(test::countColour(atStart, 56, 33, 105, 429, 14), 50 * 397);

  // A file that cannot be opened: Load's message, then everything as it was.
  const RunOutcome missing =
      run(kBox1 + "open " + (dir / "NONE.QZ1").string() + "\npoll 1\nkey x\npoll 1\n");
  EXPECT_TRUE(sameScreen(missing, run(kBox1 + "poll 2\n")));
  EXPECT_EQ(missing.undoSteps, 1u);
}

}  // namespace
}  // namespace kolvex

namespace kolvex {
namespace {

TEST(UndoScript, LinesParseAndBadOnesAreNamed) {
  const std::vector<ScriptLine> lines = parseScript("undo\nredo\nopen /tmp/a b.QZ1\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, ScriptLine::Kind::Undo);
  EXPECT_EQ(lines[1].kind, ScriptLine::Kind::Redo);
  EXPECT_EQ(lines[2].kind, ScriptLine::Kind::Open);
  EXPECT_EQ(lines[2].text, "/tmp/a b.QZ1");
  for (const char* bad : {"undo 2\n", "redo x\n", "open\n", "open   \n"})
    EXPECT_THROW(parseScript(bad), ScriptError) << bad;
}

// The recorder writes each request the main loop took after the reading
// before it; the replay gives them back at the same pass.
TEST(UndoScript, TheRecorderWritesRequestsAndTheReplayTakesThemAtTheSamePass) {
  HeadlessHost inner(parseScript("move 10 10\nundo\npoll 2\nredo\nopen x.QZ1\nmove 5 5\n"),
                     HeadlessOptions{Date{2027, 1, 2}, {}, {}});
  std::ostringstream out;
  {
    RecordingHost recorder(inner, out);
    recorder.readPointer();
    EXPECT_EQ(recorder.takeRequest().kind, HostRequest::Kind::Undo);
    EXPECT_EQ(recorder.takeRequest().kind, HostRequest::Kind::None);
    recorder.readPointer();
    EXPECT_EQ(recorder.takeRequest().kind, HostRequest::Kind::None);
    recorder.readPointer();
    EXPECT_EQ(recorder.takeRequest().kind, HostRequest::Kind::Redo);
    const HostRequest open = recorder.takeRequest();
    EXPECT_EQ(open.kind, HostRequest::Kind::Open);
    EXPECT_EQ(open.path, "x.QZ1");
    recorder.readPointer();
  }
  EXPECT_EQ(out.str(), "move 10 10\nundo\npoll 2\nredo\nopen x.QZ1\nmove 5 5\n");
}

}  // namespace
}  // namespace kolvex

namespace kolvex {
namespace {

// What a host with no end of its own (the page) keeps the picture by: the
// listener hears of every change, and the picture it is handed is the one
// the title's status describes.
TEST(UndoSession, TheListenerHearsEveryChangeOfThePictureOrItsStatus) {
  HeadlessHost host(
      parseScript(kBox1 + kBox2 + "poll 1\n" + kUndo + fileCommand(285, {"7"}) + "poll 3\n"),
      HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}});
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  Session session(*program);
  std::vector<PictureStatus> heard;
  std::vector<std::uint8_t> lastBoxPixel;
  session.setPictureListener([&](const Session& s) {
    heard.push_back(s.status());
    lastBoxPixel.push_back(s.picture().pixels[static_cast<std::size_t>(400) * 640 + 350]);
  });
  EXPECT_EQ(runProgram(*program, session), 0);
  // Start, the two boxes, the undo; the cancelled dialogue is no change.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_FALSE(heard[0].changed);
  EXPECT_TRUE(heard[3].changed);
  EXPECT_EQ(lastBoxPixel[2], 1);  // the blue box's lower edge
  EXPECT_EQ(lastBoxPixel[3], 0);  // undone
  EXPECT_EQ(host.pictureStatus(), heard.back());
}

}  // namespace
}  // namespace kolvex
