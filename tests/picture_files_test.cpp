// Where pictures go around the program: the quick save (a script's `save`,
// Ctrl+S in the window), names typed in code page 437 kept on disk in UTF-8,
// the folder typed names are taken in, and the title that names the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_run.h"
#include "app/png_image.h"
#include "core/run_program.h"
#include "core/session.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/recording_host.h"
#include "hosts/headless/script.h"
#include "machine/file_channels.h"
#include "machine/machine.h"
#include "os/folders.h"
#include "support/script_text.h"
#include "support/test_support.h"
#include "text/cp437.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::drag;
using test::fileCommand;
using test::press;
using test::readFile;
using test::run;
using test::sameScreen;

const std::string kBoxTool = press(30, 120);
const std::string kBox1 = kBoxTool + press(42, 430) + drag(100, 80, 300, 200);
const std::string kBox2 = press(42, 370) + drag(200, 150, 500, 400);
// A request is served at the end of the pass that reached it: one more reading.
const std::string kSave = "save\npoll 1\n";
const std::string kUndo = "undo\npoll 1\n";

std::string saveAs5(const fs::path& base) {
  return fileCommand(285, {"5", base.string()});
}

std::string load(const fs::path& name) {
  return fileCommand(225, {name.string()});
}

// Whether both runs end with the same picture on the canvas.
bool sameCanvas(const RunOutcome& a, const RunOutcome& b) {
  for (int y = 33; y <= 429; ++y)
    for (int x = 56; x <= 634; ++x)
      if (test::at(a, x, y) != test::at(b, x, y)) return false;
  return true;
}

constexpr const char* kNoNameYet = "No name yet: FILE > SAVEAS";

// --- Quick save -------------------------------------------------------------

// What `save` writes is what Save as writes for choice 5, byte for byte,
// to the file the title names; the `*` goes.
TEST(QuickSave, WritesWhatChoiceFiveWritesToTheNamedFile) {
  const fs::path dir = test::scratchDir();
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const RunOutcome saved = run(kBox1 + saveAs5(dir / "a" / "PIC") + kBox2 + kSave);
  EXPECT_EQ(saved.pictureStatus, (PictureStatus{"PIC.QZ1", false}));
  EXPECT_TRUE(saved.notes.empty());
  EXPECT_EQ(saved.unsavedPicture, nullptr);
  run(kBox1 + kBox2 + saveAs5(dir / "b" / "PIC"));
  const std::string expected = readFile(dir / "b" / "PIC.QZ1");
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(readFile(dir / "a" / "PIC.QZ1") == expected);

  // A picture loaded, opened at start-up or opened by a request is saved
  // back where it came from.
  const fs::path picture = dir / "c" / "OPENED.QZ1";
  fs::create_directories(picture.parent_path());
  const std::string box1Only = [&] {
    run(kBox1 + saveAs5(dir / "c" / "BOX1"));
    return readFile(dir / "c" / "BOX1.QZ1");
  }();
  struct Case {
    const char* how;
    std::string script;
    bool atStart;
  } cases[] = {
      {"loaded", load(picture) + kBoxTool + kBox2 + kSave, false},
      {"opened at start-up", kBoxTool + kBox2 + kSave, true},
      {"opened by a request", "open " + picture.string() + "\npoll 1\n" + kBoxTool + kBox2 + kSave,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    { std::ofstream(picture, std::ios::binary) << box1Only; }
    const RunOutcome r = c.atStart ? run(c.script, picture) : run(c.script);
    EXPECT_EQ(r.pictureStatus, (PictureStatus{"OPENED.QZ1", false}));
    // Box 2 over box 1, as Save as would have written it.
    EXPECT_TRUE(readFile(picture) == expected);
  }
}

// With no picture file named, nothing is written and the title says so; a
// dialogue waiting for typing drops the request, as it drops Ctrl+Z.
TEST(QuickSave, WritesNothingWithoutANameOrWhileADialogueWaits) {
  const fs::path dir = test::scratchDir();
  const RunOutcome unnamed = run(kBox1 + kSave);
  EXPECT_EQ(unnamed.notes, std::vector<std::string>{kNoNameYet});
  EXPECT_EQ(unnamed.pictureStatus, (PictureStatus{"", true}));
  ASSERT_NE(unnamed.unsavedPicture, nullptr);

  // Undone back past the save: the picture shown has no name again.
  const std::string saved = kBox1 + saveAs5(dir / "PIC");
  const RunOutcome undone = run(saved + kUndo + kSave);
  EXPECT_EQ(undone.notes, std::vector<std::string>{kNoNameYet});

  // A PNG opened is named, but its file is no picture file: left alone.
  const fs::path png = dir / "image.png";
  std::vector<std::uint8_t> pixels(8 * 4, 4);
  std::array<Rgb6, 16> palette{};
  ASSERT_TRUE(writeIndexedPng(png.string(), pixels.data(), 8, 4, palette.data()));
  const std::string pngBytes = readFile(png);
  const RunOutcome fromPng = run("open " + png.string() + "\npoll 1\n" + kBox2 + kSave);
  EXPECT_EQ(fromPng.notes, std::vector<std::string>{"Not a picture file: FILE > SAVEAS"});
  EXPECT_EQ(fromPng.pictureStatus, (PictureStatus{"image.png", true}));
  EXPECT_TRUE(readFile(png) == pngBytes);

  // `save` reached while Save as asks for its choice, and while Load asks
  // for a name: dropped, the dialogue goes on as before, the file as it was.
  run(saved);
  const std::string box1 = readFile(dir / "PIC.QZ1");
  // (The dialogue's wait for a key reads on past the `poll 1` to the `save`.)
  const std::string inSaveAs = "move 285 20\ndown\npoll 1\nsave\ntype 7\nkey Enter\nup\npoll 2\n";
  const std::string inLoad = "move 225 20\ndown\npoll 1\nsave\nkey Enter\nup\npoll 2\n";
  for (const std::string& dialogue : {inSaveAs, inLoad}) {
    SCOPED_TRACE(dialogue);
    const RunOutcome r = run(saved + kBox2 + dialogue);
    EXPECT_EQ(r.pictureStatus, (PictureStatus{"PIC.QZ1", true}));
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(readFile(dir / "PIC.QZ1") == box1);
    EXPECT_TRUE(sameScreen(r, run(saved + kBox2 + "poll 3\n")));
  }
}

// A file that cannot be written stays as it was, the picture unsaved, and
// the title says why.
TEST(QuickSave, AFailedWriteLeavesTheFileAndSaysWhy) {
  const fs::path dir = test::scratchDir();
  const fs::path picture = dir / "PIC.QZ1";
  run(kBox1 + saveAs5(dir / "PIC"));
  const std::string before = readFile(picture);
  RunOutcome r;
  {
    test::FullDisk full(4096);
    r = run(kBox2 + kSave, picture);
  }
  EXPECT_EQ(r.notes, std::vector<std::string>{"Not saved: Disk full"});
  EXPECT_EQ(r.pictureStatus, (PictureStatus{"PIC.QZ1", true}));
  EXPECT_TRUE(readFile(picture) == before);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "PIC.QZ1");  // no temporary left behind
}

TEST(QuickSave, TheScriptLineParsesAndIsRecorded) {
  const std::vector<ScriptLine> lines = parseScript("save\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, ScriptLine::Kind::Save);
  EXPECT_THROW(parseScript("save PIC\n"), ScriptError);

  // A recording replays Ctrl+S at the pass it followed.
  HeadlessHost inner(parseScript("move 10 10\nsave\nmove 5 5\n"),
                     HeadlessOptions{Date{2027, 1, 2}, {}, {}});
  std::ostringstream out;
  {
    RecordingHost recorder(inner, out);
    recorder.readPointer();
    EXPECT_EQ(recorder.takeRequest().kind, HostRequest::Kind::Save);
    EXPECT_EQ(recorder.takeRequest().kind, HostRequest::Kind::None);
    recorder.readPointer();
  }
  EXPECT_EQ(out.str(), "move 10 10\nsave\nmove 5 5\n");
}

// --- Names on disk -----------------------------------------------------------

TEST(TypedNames, AreUtf8OnDiskAndInTheBaseFolder) {
  FileChannels files;
  struct Case {
    const char* base;
    std::string typed, onDisk;
  } cases[] = {
      {"", "PIC.QZ1", "PIC.QZ1"},
      {"", "\x82t\x82.QZ1", "\xC3\xA9t\xC3\xA9.QZ1"},    // été
      {"", "\x9B\xE1\xFF", "\xC2\xA2\xC3\x9F\xC2\xA0"},  // the upper half's ends
      {"", "a\x7F", "a\x7F"},                            // the lower half as it is
      {"/pics", "PIC.QZ1", "/pics/PIC.QZ1"},
      {"/pics", "sub/\x82.QZ1", "/pics/sub/\xC3\xA9.QZ1"},
      {"/pics", "/tmp/PIC.QZ1", "/tmp/PIC.QZ1"},
      {"/pics", "../PIC.QZ1", "/pics/../PIC.QZ1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    files.setBaseFolder(c.base);
    EXPECT_EQ(files.typedName(c.typed), c.onDisk);
  }
}

// A file named with the raw typed bytes, as earlier versions wrote it, is
// still read; the UTF-8 name wins when both are there, and is written.
TEST(TypedNames, AnOldRawNameIsReadWhenOnlyItIsThere) {
  const fs::path dir = test::scratchDir();
  FileChannels files;
  files.setBaseFolder(dir.string());
  const std::string typed = "\x82t\x82.QZ1";
  const std::string raw = (dir / typed).string(), utf8 = (dir / "été.QZ1").string();
  EXPECT_EQ(files.typedNameToRead(typed), utf8);  // neither: the name to report missing
  std::ofstream(raw) << "x";
  EXPECT_EQ(files.typedNameToRead(typed), raw);
  std::ofstream(utf8) << "y";
  EXPECT_EQ(files.typedNameToRead(typed), utf8);
  EXPECT_EQ(files.typedNameToRead("PLAIN.QZ1"), (dir / "PLAIN.QZ1").string());
}

TEST(TypedNames, EteRoundTripsAsAUtf8FileName) {
  const fs::path dir = test::scratchDir();
  // `type` takes UTF-8 and types code page 437: é is 0x82 to the program.
  const std::string saved = kBox1 + saveAs5(dir / "été");
  const RunOutcome r = run(saved);
  EXPECT_EQ(r.pictureStatus, (PictureStatus{"été.QZ1", false}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"\xC3\xA9t\xC3\xA9.QZ1"});

  const RunOutcome loaded = run(kBox2 + load(dir / "été.QZ1"));
  EXPECT_TRUE(sameCanvas(loaded, run(kBox1)));
  EXPECT_EQ(loaded.pictureStatus, (PictureStatus{"été.QZ1", false}));

  // Under its old raw name only: still loaded, named as it was typed, and
  // a quick save writes it back there.
  fs::rename(dir / "été.QZ1", dir / "\x82t\x82.QZ1");
  const RunOutcome old = run(kBox2 + load(dir / "été.QZ1"));
  EXPECT_TRUE(sameCanvas(old, run(kBox1)));
  EXPECT_EQ(old.pictureStatus, (PictureStatus{"été.QZ1", false}));
  run(load(dir / "été.QZ1") + kBoxTool + kBox2 + kSave);
  EXPECT_FALSE(fs::exists(dir / "été.QZ1"));
  run(kBox1 + kBox2 + saveAs5(dir / "both"));
  EXPECT_TRUE(readFile(dir / "\x82t\x82.QZ1") == readFile(dir / "both.QZ1"));
}

TEST(TypedNames, NamesThatAreNoUtf8AreShownAsCodePage437) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"PIC.QZ1", "PIC.QZ1"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 already
      {"\x82t\x82", "\xC3\xA9t\xC3\xA9"},
      {"\xC3", "\xE2\x94\x9C"},                              // a sequence cut short: ├
      {"\xC3\xA9\x82", "\xE2\x94\x9C\xE2\x8C\x90\xC3\xA9"},  // one bad byte: all of it
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8OrCp437(c.text), c.shown) << c.text;
}

// --- The folder of the picture -----------------------------------------------

// A run that keeps its own session, as the window's does.
struct SessionRun {
  explicit SessionRun(const std::string& script)
      : host(parseScript(script), HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}}),
        machine(host),
        program(std::make_unique<Program>(machine)),
        session(*program) {}
  int run(const std::optional<std::string>& open = std::nullopt) {
    return runProgram(*program, session, open);
  }
  HeadlessHost host;
  Machine machine;
  std::unique_ptr<Program> program;
  Session session;
};

// The window opens a picture given or dropped: names typed at Save as and
// Load are then taken beside it. A script's run keeps them where they were.
TEST(PictureFolder, NamesTypedAfterADropAreTakenBesideThePicture) {
  const fs::path dir = test::scratchDir();
  fs::create_directories(dir / "pics");
  run(kBox1 + saveAs5(dir / "pics" / "PIC"));
  const std::string dropped = "open " + (dir / "pics" / "PIC.QZ1").string() + "\npoll 1\n";
  {
    SessionRun r(dropped + kBox2 + saveAs5("NEW") + load("PIC.QZ1"));
    r.session.setFolderFromOpened(true);
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.machine.files.baseFolder(), (dir / "pics").string());
    EXPECT_TRUE(fs::exists(dir / "pics" / "NEW.QZ1"));
    // The load found PIC.QZ1 beside it too: box 1 alone, named and kept.
    EXPECT_EQ(r.session.status(), (PictureStatus{"PIC.QZ1", false}));
    EXPECT_EQ(r.machine.screen.pixels()[static_cast<std::size_t>(300) * 640 + 500], 0);
  }
  {
    // A file that cannot be opened moves nothing.
    SessionRun r("open " + (dir / "none" / "X.QZ1").string() + "\npoll 1\nkey x\npoll 1\n");
    r.session.setFolderFromOpened(true);
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.machine.files.baseFolder(), "");
  }
  SessionRun plain(dropped);
  EXPECT_EQ(plain.run(), 0);
  EXPECT_EQ(plain.machine.files.baseFolder(), "");
}

// The title shows the file's folder only when it is not the one the
// program started in, with the home folder as "~".
TEST(PictureFolder, TheTitleShowsAFolderOtherThanTheStartFolder) {
  const fs::path dir = test::scratchDir();
  run(kBox1 + saveAs5(dir / "PIC"));
  const std::string opened = "open " + (dir / "PIC.QZ1").string() + "\npoll 1\n";
  for (const auto& [start, folder] :
       {std::pair<std::string, std::string>{dir.string(), ""}, {"/elsewhere", dir.string()}}) {
    SessionRun r(opened + kBox2);
    r.session.setStartFolder(start);
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.session.status(), (PictureStatus{"PIC.QZ1", true, folder}));
    EXPECT_EQ(r.host.pictureStatus(), r.session.status());
  }
  SessionRun unnamed(kBox2);
  unnamed.session.setStartFolder("/elsewhere");
  EXPECT_EQ(unnamed.run(), 0);
  EXPECT_EQ(unnamed.session.status(), (PictureStatus{"", true, ""}));
}

TEST(PictureFolder, TitlesAndTheHomeFolder) {
  const struct {
    PictureStatus status;
    std::string title;
  } titles[] = {
      {{"", false, ""}, "Kolvex 2.0"},
      {{"", true, ""}, "*Kolvex 2.0"},
      {{"PIC.QZ1", false, ""}, "PIC.QZ1 \u2014 Kolvex 2.0"},
      {{"PIC.QZ1", true, "~/Pictures"}, "*PIC.QZ1 (~/Pictures) \u2014 Kolvex 2.0"},
  };
  for (const auto& t : titles) EXPECT_EQ(windowTitle(t.status), t.title);
  // A note keeps the program's name, by which the window is found.
  EXPECT_EQ(noteTitle("No name yet: FILE > SAVEAS"),
            "No name yet: FILE > SAVEAS \u2014 Kolvex 2.0");

  const char* was = std::getenv("HOME");
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  const struct {
    const char* home;
    std::string path, shown;
  } cases[] = {
      {"/home/ann", "/home/ann/Pictures", "~/Pictures"},
      {"/home/ann/", "/home/ann/Pictures", "~/Pictures"},
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann", "/home/anna/Pictures", "/home/anna/Pictures"},
      {"/home/ann", "/tmp", "/tmp"},
      {"/", "/tmp", "/tmp"},
      {"", "/home/ann", "/home/ann"},
      {"relative", "relative/x", "relative/x"},
  };
  for (const auto& c : cases) {
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(withHomeAsTilde(c.path), c.shown) << c.home << " " << c.path;
  }
  if (saved)
    ::setenv("HOME", saved->c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace kolvex
