/*
 * Checks the command line at three levels: argument lists given straight to parseCommandLine,
 * whole runs of the program through test::runKolvex, and the JSON text stateJson makes from a
 * Program filled by hand. The parser returns a CommandLine whose optional parts stay empty when
 * not asked for, and reports a bad list by throwing CommandLineError. In a whole run the same kind
 * of mistake shows as status 2 with a message on the error output. The runs that need files work
 * in a scratch folder and read the results back from there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/state_json.h"
#include "hosts/headless/headless_host.h"
#include "machine/machine.h"
#include "program/program.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Each parse replaces the whole of cl, so nothing carries over from one list to the next. The
// value_or fallbacks are values the list does not contain, so an option that was lost fails its
// check instead of throwing.
TEST(CommandLineParse, GoodCommandLines) {
  CommandLine cl = parseCommandLine({});
  EXPECT_FALSE(cl.script);
  // Zero stands for no --scale given. It cannot come from the option itself, since "--scale 0" is
  // refused in BadCommandLines.
  EXPECT_EQ(cl.scale, 0);
  EXPECT_FALSE(cl.fullscreen);

  // Mixes the two ways to give a value, as the next argument and after an equals sign. 2024 is a
  // leap year, so February 29 is a real date here; the same day in 2023 is among the refused ones.
  cl = parseCommandLine({"--scale", "3", "--fullscreen", "--date", "02-29-2024", "--clock",
                         "3600.5", "--shot", "a.png", "--state=s.json"});
  EXPECT_EQ(cl.scale, 3);
  EXPECT_TRUE(cl.fullscreen);
  ASSERT_TRUE(cl.date);
  EXPECT_EQ(cl.date->month, 2);
  EXPECT_EQ(cl.date->day, 29);
  EXPECT_EQ(cl.date->year, 2024);
  EXPECT_DOUBLE_EQ(cl.clock.value_or(-1), 3600.5);
  EXPECT_EQ(cl.shot.value_or(""), "a.png");
  EXPECT_EQ(cl.state.value_or(""), "s.json");

  // Midnight is a valid clock, so the fallback of -1 is needed to tell a given 0 from a missing
  // option.
  cl = parseCommandLine({"--script", "run.txt", "--clock", "0"});
  EXPECT_EQ(cl.script.value_or(""), "run.txt");
  EXPECT_DOUBLE_EQ(cl.clock.value_or(-1), 0);

  // A bare argument outside convert is the picture to open. --record is accepted here because
  // there is no --script; the two together are refused.
  cl = parseCommandLine({"--scale", "1", "--record", "r.txt", "pictures/cat.QZ1"});
  EXPECT_EQ(cl.record.value_or(""), "r.txt");
  EXPECT_EQ(cl.open.value_or(""), "pictures/cat.QZ1");
  EXPECT_FALSE(cl.convert);

  cl = parseCommandLine({"--script", "s.txt", "x.QZ1"});
  EXPECT_EQ(cl.open.value_or(""), "x.QZ1");

  // Options may stand before, between or after the files. The first bare argument is the input and
  // the second the output, wherever the options fall.
  cl = parseCommandLine({"convert", "--fit", "photo.png", "--frame=3", "out.QZ1"});
  ASSERT_TRUE(cl.convert);
  EXPECT_EQ(cl.convert->in, "photo.png");
  EXPECT_EQ(cl.convert->out, "out.QZ1");
  EXPECT_TRUE(cl.convert->fit);
  EXPECT_EQ(cl.convert->frame.value_or(0), 3);
  EXPECT_FALSE(cl.convert->screen);
  EXPECT_FALSE(cl.convert->cover);
  EXPECT_FALSE(cl.convert->dither);
  EXPECT_FALSE(cl.convert->palette);
  cl = parseCommandLine({"convert", "--cover", "photo.png", "--dither=ordered", "out.QZ1"});
  ASSERT_TRUE(cl.convert);
  EXPECT_TRUE(cl.convert->cover);
  EXPECT_TRUE(cl.convert->dither == Dither::Ordered);
  for (const auto& [word, dither] :
       {std::pair{"none", Dither::None}, std::pair{"floyd-steinberg", Dither::FloydSteinberg}}) {
    cl = parseCommandLine({"convert", "a.png", "b.QZ1", "--dither", word});
    // The test on cl.convert comes first so that an empty optional is not dereferenced, and the
    // loop still goes on to the next word.
    EXPECT_TRUE(cl.convert && cl.convert->dither == dither) << word;
  }
  // --palette OUT, with a picture file or none; the extension (any case) chooses.
  cl = parseCommandLine({"convert", "--palette", "colours.GPL"});
  ASSERT_TRUE(cl.convert);
  EXPECT_TRUE(cl.convert->palette == PaletteFormat::Gimp);
  EXPECT_EQ(cl.convert->out, "colours.GPL");
  EXPECT_EQ(cl.convert->in, "");
  // With --palette the output name comes from the option, so the single bare argument is the
  // input. The dot in the folder name must not count: the format follows ".pal" at the end, and
  // "a.gpl/x" is refused for having no extension there.
  cl = parseCommandLine({"convert", "OLD.PIC", "--palette=x.y/c.pal", "--date", "01-02-2027"});
  ASSERT_TRUE(cl.convert);
  EXPECT_TRUE(cl.convert->palette == PaletteFormat::Jasc);
  EXPECT_EQ(cl.convert->in, "OLD.PIC");
  cl = parseCommandLine({"convert", "--palette", "strip.png"});
  EXPECT_TRUE(cl.convert && cl.convert->palette == PaletteFormat::Png);
  cl = parseCommandLine({"convert", "p.QZ1", "p.png", "--screen", "--date", "01-02-2027"});
  ASSERT_TRUE(cl.convert);
  EXPECT_TRUE(cl.convert->screen);
  // The date is kept in the CommandLine itself and not in its convert part, even when it is given
  // after the word convert.
  EXPECT_EQ(cl.date.value_or(Date{}).year, 2027);
  EXPECT_FALSE(cl.convert->thumbnail);
  // As a file manager's thumbnailer entry runs it.
  cl = parseCommandLine({"convert", "--thumbnail", "128", "/home/u/PIC.QZ1", "/tmp/t.png"});
  ASSERT_TRUE(cl.convert);
  EXPECT_EQ(cl.convert->thumbnail.value_or(0), 128);
  EXPECT_EQ(cl.convert->in, "/home/u/PIC.QZ1");
  EXPECT_EQ(cl.convert->out, "/tmp/t.png");
  // A picture named like the word needs a path: ./convert.
  EXPECT_EQ(parseCommandLine({"./convert"}).open.value_or(""), "./convert");

  // --help and --version win over whatever follows.
  EXPECT_TRUE(parseCommandLine({"--help", "--bogus"}).help);
  EXPECT_TRUE(parseCommandLine({"--script", "x", "--version"}).version);
}

// Each list must make the parser throw, with inMessage somewhere in the text. Only that part is
// compared, so the wording around it may change.
TEST(CommandLineParse, BadCommandLines) {
  struct Case {
    Args args;
    const char* inMessage;
  };
  // Refused numbers mark the ranges from outside: frames 0 and 5 around 1 to 4, clocks -1 and
  // 86400 around one day, which has 24 x 60 x 60 = 86400 seconds counted from 0. "1e2" and "2.5"
  // show that a whole number must be plain digits. Dates must have two-digit months and days and
  // exist in the calendar, so 04-31-2024 fails.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"a.qz1", "b.qz1"}, "unexpected argument 'b.qz1'"},
      {{"--script", "s.txt", "--record", "r.txt"}, "--record is for the window"},
      {{"--record"}, "--record needs a value"},
      {{"convert", "in.qz1"}, "convert needs an input and an output file"},
      {{"convert", "a", "b", "c"}, "convert needs an input and an output file"},
      {{"convert", "a", "b", "--frame", "5"}, "--frame needs a frame number from 1 to 4"},
      {{"convert", "a", "b", "--frame", "0"}, "--frame needs a frame number from 1 to 4"},
      {{"convert", "a", "b", "--screen", "--fit"}, "--screen and --thumbnail are for a picture"},
      {{"convert", "a", "b", "--thumbnail", "8", "--frame", "1"}, "are for a picture to PNG"},
      {{"convert", "a", "b", "--thumbnail", "0"}, "--thumbnail needs a size in pixels"},
      {{"convert", "a", "b", "--thumbnail", "8193"}, "--thumbnail needs a size in pixels"},
      {{"convert", "a", "b", "--thumbnail", "1e2"}, "--thumbnail needs a size in pixels"},
      {{"convert", "a", "b", "--thumbnail"}, "--thumbnail needs a value"},
      {{"convert", "a", "b", "--script", "s"}, "convert: unknown option '--script'"},
      {{"convert", "a", "b", "--fit=yes"}, "takes no value"},
      {{"convert", "a", "b", "--dither", "fs"}, "--dither needs none, floyd-steinberg or ordered"},
      {{"convert", "a", "b", "--dither"}, "--dither needs a value"},
      {{"convert", "a", "b", "--fit", "--cover"}, "give one of them"},
      {{"convert", "a", "b", "--screen", "--dither=none"}, "--cover and --dither for a PNG"},
      {{"convert", "--palette", "p.txt"}, "--palette writes a .gpl, .pal or .png file"},
      {{"convert", "--palette", "gpl"}, "--palette writes a .gpl, .pal or .png file"},
      {{"convert", "--palette", "a.gpl/x"}, "--palette writes a .gpl, .pal or .png file"},
      {{"convert", "--palette="}, "--palette needs a file name"},
      {{"convert", "--palette", "p.gpl", "a", "b"}, "one picture file at most"},
      {{"convert", "--palette", "p.gpl", "a", "--fit"}, "takes no other option"},
      {{"--script"}, "--script needs a value"},
      {{"--script="}, "--script needs a file name"},
      {{"--shot"}, "--shot needs a value"},
      {{"--scale", "0"}, "--scale needs a whole number"},
      {{"--scale", "2.5"}, "--scale needs a whole number"},
      {{"--scale", "big"}, "--scale needs a whole number"},
      {{"--fullscreen=yes"}, "takes no value"},
      {{"--clock", "-1"}, "--clock needs the seconds"},
      {{"--clock", "86400"}, "--clock needs the seconds"},
      {{"--clock", "noon"}, "--clock needs the seconds"},
      {{"--date", "2024-01-02"}, "--date needs a date"},
      {{"--date", "13-01-2024"}, "--date needs a date"},
      {{"--date", "02-29-2023"}, "--date needs a date"},
      {{"--date", "04-31-2024"}, "--date needs a date"},
      {{"--date", "1-2-2024"}, "--date needs a date"},
      {{"--date", "00-10-2024"}, "--date needs a date"},
      {{"--script", "s.txt", "--scale", "2"}, "for the window"},
  };
  for (const Case& c : cases) {
    // Reads the first argument, so a case with an empty list must not be added here.
    SCOPED_TRACE(c.args[0]);
    try {
      parseCommandLine(c.args);
      // Reached when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << e.what();
    }
  }
}

// The temporary stream is closed at the end of its statement, so the script is complete on disk
// before a run reads it. The name is fixed: a second call for the same folder replaces the first
// script.
fs::path writeScript(const fs::path& dir, const std::string& text) {
  fs::path p = dir / "script.txt";
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

TEST(CommandLineRun, HelpAndVersionGoToStdout) {
  test::CommandRun help = test::runKolvex({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty());
  for (const char* part :
       {"--script FILE", "--shot PNG", "--state JSON", "--date MM-DD-YYYY", "--clock SECONDS",
        "--scale N", "--fullscreen", "EXIT STATUS", "docs/scripting.md"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;

  // The text is docs/usage.txt, the man page's source too, byte for byte.
  EXPECT_EQ(help.out, test::readFile(KOLVEX_USAGE_TEXT));
  // Asking for help after the word convert gives the same full text, not a shorter one of its own.
  EXPECT_EQ(test::runKolvex({"convert", "--help"}).out, help.out);

  test::CommandRun version = test::runKolvex({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kolvex 2.0.0\n");
}

TEST(CommandLineRun, BadCommandLineOrScriptEndsWithStatus2) {
  fs::path dir = test::scratchDir();
  test::CommandRun unknown = test::runKolvex({"--frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("kolvex: unknown option '--frobnicate'"), std::string::npos);

  test::CommandRun missing = test::runKolvex({"--script", (dir / "none.txt").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the script"), std::string::npos);

  fs::path script = writeScript(dir, "move 10 10\n\n# fine so far\nkey Escape\n");
  test::CommandRun bad =
      test::runKolvex({"--script", script.string(), "--state", (dir / "s.json").string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "kolvex: " + script.string() + ":4: unknown key 'Escape'\n");
  EXPECT_FALSE(fs::exists(dir / "s.json"));  // nothing ran, nothing written
}

// The first script presses Esc before its polls, the second simply runs out. Both must end with
// status 0 and leave the two files.
TEST(CommandLineRun, HeadlessRunWritesShotAndStateHoweverItEnds) {
  for (const char* ending : {"key Esc\npoll 5\n", "poll 5\n"}) {
    SCOPED_TRACE(ending);
    fs::path dir = test::scratchDir();
    // The folder "no" does not exist, so the shot inside the script has to fail while the one
    // asked for by --shot still succeeds.
    fs::path script = writeScript(
        dir, std::string("move 200 300\nshot ") + (dir / "no" / "x.png").string() + "\n" + ending);
    test::CommandRun r =
        test::runKolvex({"--script", script.string(), "--shot", (dir / "end.png").string(),
                         "--state", (dir / "end.json").string(), "--date", "03-04-2025"});
    EXPECT_EQ(r.status, 0);
    // The script's shot could not be written: reported, the status stays.
    EXPECT_NE(r.err.find("cannot write the screenshot " + (dir / "no" / "x.png").string()),
              std::string::npos)
        << r.err;
    std::string png = test::readFile(dir / "end.png");
    // The eight bytes that open every PNG file. An empty or missing picture gives a shorter string
    // here and fails the comparison.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::string json = test::readFile(dir / "end.json");
    EXPECT_NE(json.find("\"dateText\": \"03-04-2025\""), std::string::npos) << json;
    // The position is the one the script's move set, so the state was taken after the script ran.
    EXPECT_NE(json.find("\"mouse\": {\"x\": 200, \"y\": 300"), std::string::npos) << json;
  }
}

TEST(StateJson, ShapeNumbersAndEscapes) {
  // Host, machine and program are built in this order and destroyed in reverse, so each outlives
  // what was built on it.
  HeadlessHost host({}, {});
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  AppState& app = program->app;
  app.tool = 6;
  app.colour = 12;
  app.brushRadius = 5;
  app.filler = 1;
  // One coordinate has a fraction and the others do not: 150.5 must keep it, while 101 must print
  // without a decimal point.
  app.optionSlots[0] = {"FILLON", 101, 8, 150.5f, 31};
  app.optionSlots[2] = {"a\"b\\c\x01\x7f\x82\xdb", -1, 0, 0, 0};
  app.mouse = {-3, 479, 5};
  app.dateText = "12-31-1999";
  app.paletteEntry = {63, 0, 21};
  machine.screen.setDac(3, 1, 2, 3);
  machine.screen.setTextColour(14);
  machine.screen.locate(30, 80);
  const std::string json = stateJson(*program);

  std::string dac;
  // The other registers keep whatever the screen started with, so their lines are built from the
  // screen itself. A comma follows each register but the last, as JSON allows none there.
  for (int i = 0; i < 16; ++i) {
    Rgb6 c = machine.screen.dac(i);
    dac += "    [" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           "]" + (i < 15 ? ",\n" : "\n");
  }
  // The whole text is compared, so key order, indentation and the final newline are part of the
  // format being checked.
  const std::string expected =
      "{\n"
      "  \"tool\": 6,\n"
      "  \"colour\": 12,\n"
      "  \"brushRadius\": 5,\n"
      "  \"filler\": 1,\n"
      "  \"optionSlots\": [\n"
      "    {\"command\": \"FILLON\", \"x1\": 101, \"y1\": 8, \"x2\": 150.5, \"y2\": 31},\n"
      "    {\"command\": \"\", \"x1\": 0, \"y1\": 0, \"x2\": 0, \"y2\": 0},\n"
      "    {\"command\": \"a\\\"b\\\\c\\u0001\\u007f\xC3\xA9\xE2\x96\x88\", \"x1\": -1, "
      "\"y1\": 0, \"x2\": 0, \"y2\": 0},\n"
      "    {\"command\": \"\", \"x1\": 0, \"y1\": 0, \"x2\": 0, \"y2\": 0}\n"
      "  ],\n"
      "  \"mouse\": {\"x\": -3, \"y\": 479, \"buttons\": 5},\n"
      "  \"dateText\": \"12-31-1999\",\n"
      "  \"paletteEntry\": [63, 0, 21],\n"
      "  \"textColour\": 14,\n"
      "  \"cursor\": {\"row\": 30, \"column\": 80},\n"
      "  \"dac\": [\n" +
      dac +
      "  ]\n"
      "}\n";
  EXPECT_EQ(json, expected);
  // The expected lines above come from the same screen that stateJson reads. This ties register 3
  // to the numbers passed to setDac, so a level lost or swapped on the way in is noticed.
  EXPECT_NE(dac.find("    [1, 2, 3],\n"), std::string::npos);
}

}  // namespace
}  // namespace kolvex
