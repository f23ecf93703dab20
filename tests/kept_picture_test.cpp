// Unsaved pictures kept when a run ends: the folder, the files' names and
// how many stay, what the command line keeps and --recover opens, and the
// picture an error end leaves to keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <latch>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/headless_run.h"
#include "app/png_image.h"
#include "app/unsaved.h"
#include "core/run_program.h"
#include "core/session.h"
#include "hosts/headless/headless_host.h"
#include "machine/errors.h"
#include "support/script_text.h"
#include "support/test_support.h"

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::drag;
using test::fileCommand;
using test::press;

const std::string kRedBox = press(42, 430) + press(30, 120) + drag(150, 150, 250, 200);

// Sets an environment variable for the test's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

fs::path writeScript(const fs::path& dir, const std::string& text) {
  const fs::path path = dir / "script.txt";
  std::ofstream(path, std::ios::binary) << "date 01-02-2027\n" << text;
  return path;
}

bool sameCanvas(const RunOutcome& a, const RunOutcome& b) {
  for (int y = 33; y <= 429; ++y)
    for (int x = 56; x <= 634; ++x)
      if (test::at(a, x, y) != test::at(b, x, y)) return false;
  return true;
}

TEST(UnsavedFolder, XdgStateHomeElseHome) {
  {
    ScopedEnv state("XDG_STATE_HOME", "/s/state");
    EXPECT_EQ(unsavedFolder(), fs::path("/s/state/kolvex/unsaved"));
  }
  ScopedEnv home("HOME", "/h/me");
  for (const char* unusable : {"", "relative/state"}) {
    ScopedEnv state("XDG_STATE_HOME", unusable);
    EXPECT_EQ(unsavedFolder(), fs::path("/h/me/.local/state/kolvex/unsaved"));
  }
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(unsavedFolder(), fs::path("/h/me/.local/state/kolvex/unsaved"));
  ScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(unsavedFolder(), std::nullopt);
}

TEST(UnsavedFolder, AKeptPictureLoadsBackAndTheNewestTwentyStay) {
  const fs::path folder = test::scratchDir() / "kolvex" / "unsaved";
  const RunOutcome drawn = test::run(kRedBox);
  ASSERT_NE(drawn.unsavedPicture, nullptr);
  // Older ones already there, and a file that is not one of ours.
  fs::create_directories(folder);
  for (int i = 0; i < 24; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "2020-01-01_00-00-%02d.QZ1", i);
    std::ofstream(folder / name) << "x";
  }
  std::ofstream(folder / "notes.txt") << "mine";

  std::ostringstream err;
  const std::optional<fs::path> kept = keepUnsaved(*drawn.unsavedPicture, folder, err);
  ASSERT_TRUE(kept);
  EXPECT_EQ(err.str(), "kolvex: the picture was not saved; it is kept in " + kept->string() + "\n");
  EXPECT_EQ(kept->parent_path(), folder);
  const std::string name = kept->filename().string();
  EXPECT_EQ(name.size(), std::string("2026-12-30_14-05-09Z.QZ1").size()) << name;
  EXPECT_EQ(newestUnsaved(folder), kept);
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    count += entry.path().extension() == ".QZ1";
  EXPECT_EQ(count, kUnsavedKept);
  EXPECT_FALSE(fs::exists(folder / "2020-01-01_00-00-04.QZ1"));
  EXPECT_TRUE(fs::exists(folder / "2020-01-01_00-00-05.QZ1"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));

  // A second one in the same second gets a number, and is the newest.
  const std::optional<fs::path> again = keepUnsaved(*drawn.unsavedPicture, folder, err);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *kept);
  EXPECT_EQ(newestUnsaved(folder), again);

  // The file is a four-frame picture of the canvas as it was.
  EXPECT_TRUE(test::readFile(*kept).starts_with("\"NEW\",2"));
  EXPECT_TRUE(sameCanvas(test::run("", *kept), drawn));
}

// How many kept pictures (.QZ1 files) `folder` holds.
int keptCount(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    count += entry.path().extension() == ".QZ1";
  return count;
}

TEST(UnsavedFolder, RunsKeepingAtOnceEachKeepTheirOwn) {
  const fs::path folder = test::scratchDir() / "kolvex" / "unsaved";
  const RunOutcome drawn = test::run(kRedBox);
  ASSERT_NE(drawn.unsavedPicture, nullptr);
  constexpr int kRuns = 6;
  std::vector<std::optional<fs::path>> kept(kRuns);
  std::vector<std::ostringstream> errs(kRuns);
  std::latch start(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.emplace_back([&, i] {
      start.arrive_and_wait();
      kept[i] = keepUnsaved(*drawn.unsavedPicture, folder, errs[i]);
    });
  for (std::thread& t : runs) t.join();
  std::set<fs::path> names;
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(kept[i]) << errs[i].str();
    EXPECT_EQ(errs[i].str(),
              "kolvex: the picture was not saved; it is kept in " + kept[i]->string() + "\n");
    names.insert(*kept[i]);
    EXPECT_TRUE(sameCanvas(test::run("", *kept[i]), drawn)) << *kept[i];
  }
  EXPECT_EQ(names.size(), std::size_t{kRuns});
  EXPECT_EQ(keptCount(folder), kRuns);
}

TEST(UnsavedFolder, TheNewestIsTheLastKeptWhateverTheTimeZone) {
  const fs::path folder = test::scratchDir() / "kolvex" / "unsaved";
  const RunOutcome first = test::run(kRedBox);
  const RunOutcome second = test::run(kRedBox + drag(400, 300, 500, 400));
  // Pictures kept by an earlier version, named by local time: older than any
  // named now, whatever their names say; 19 of them and the two below make
  // one too many.
  fs::create_directories(folder);
  for (int i = 0; i < kUnsavedKept - 1; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "9999-01-01_00-00-%02d.QZ1", i);
    std::ofstream(folder / name) << "x";
  }
  std::ostringstream err;
  std::optional<fs::path> east, west;
  {
    ScopedEnv tz("TZ", "UTC-14");  // a day ahead of the one below
    tzset();
    east = keepUnsaved(*first.unsavedPicture, folder, err);
  }
  {
    ScopedEnv tz("TZ", "UTC+12");
    tzset();
    west = keepUnsaved(*second.unsavedPicture, folder, err);
  }
  tzset();
  ASSERT_TRUE(east && west) << err.str();
  // Named by UTC, readable.
  for (const fs::path* kept : {&*east, &*west})
    EXPECT_TRUE(std::regex_match(kept->filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\dZ(_\d+)?\.QZ1)")))
        << *kept;
  EXPECT_EQ(newestUnsaved(folder), west);
  EXPECT_TRUE(fs::exists(*east));
  EXPECT_TRUE(fs::exists(*west));
  EXPECT_FALSE(fs::exists(folder / "9999-01-01_00-00-00.QZ1"));
  EXPECT_EQ(keptCount(folder), kUnsavedKept);
  EXPECT_TRUE(sameCanvas(test::run("", *west), second));
}

// The permission bits of `path` itself (a link not followed).
fs::perms permsOf(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}

TEST(UnsavedFolder, OnlyTheUserReadsItAndNoLinkIsFollowed) {
  const fs::path dir = test::scratchDir();
  const RunOutcome drawn = test::run(kRedBox);
  std::ostringstream err;

  // Made 0700, kept files 0600; a folder made wider before is narrowed.
  const fs::path folder = dir / "state" / "kolvex" / "unsaved";
  const std::optional<fs::path> kept = keepUnsaved(*drawn.unsavedPicture, folder, err);
  ASSERT_TRUE(kept) << err.str();
  EXPECT_EQ(permsOf(folder), fs::perms::owner_all);
  EXPECT_EQ(permsOf(folder.parent_path()), fs::perms::owner_all);
  EXPECT_EQ(permsOf(*kept), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                              fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_TRUE(keepUnsaved(*drawn.unsavedPicture, folder, err));
  EXPECT_EQ(permsOf(folder), fs::perms::owner_all);

  // Somebody else's folder, full of names like ours.
  const fs::path victim = dir / "victim";
  fs::create_directories(victim);
  for (int i = 0; i < kUnsavedKept + 4; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "2020-01-01_00-00-%02dZ.QZ1", i);
    std::ofstream(victim / name) << "x";
  }
  const std::string picture = test::readFile(*kept);
  std::ofstream(victim / "theirs.QZ1", std::ios::binary) << picture;

  // A link planted at the folder, or at the folder above it: nothing is
  // written or removed there.
  for (const char* at : {"kolvex/unsaved", "kolvex"}) {
    const fs::path base = dir / ("linked-" + std::to_string(std::string(at).size()));
    fs::create_directories((base / at).parent_path());
    fs::create_directory_symlink(victim, base / at);
    std::ostringstream why;
    EXPECT_EQ(keepUnsaved(*drawn.unsavedPicture, base / "kolvex" / "unsaved", why), std::nullopt)
        << at;
    EXPECT_TRUE(why.str().starts_with("kolvex: cannot keep the picture in ")) << why.str();
    EXPECT_TRUE(why.str().ends_with("kolvex: the picture was not saved, and is lost\n"))
        << why.str();
    EXPECT_EQ(newestUnsaved(base / "kolvex" / "unsaved"), std::nullopt) << at;
  }
  EXPECT_EQ(keptCount(victim), kUnsavedKept + 5);

  // Links planted among the kept pictures: never opened as the newest, never
  // followed when the oldest go.
  fs::create_symlink(victim / "theirs.QZ1", folder / "2999-01-01_00-00-00Z.QZ1");
  fs::create_symlink(victim / "2020-01-01_00-00-00Z.QZ1", folder / "2000-01-01_00-00-00Z.QZ1");
  for (int i = 0; i < kUnsavedKept; ++i)
    ASSERT_TRUE(keepUnsaved(*drawn.unsavedPicture, folder, err));
  const std::optional<fs::path> newest = newestUnsaved(folder);
  ASSERT_TRUE(newest);
  EXPECT_FALSE(fs::is_symlink(*newest)) << *newest;
  EXPECT_EQ(keptCount(victim), kUnsavedKept + 5);
  EXPECT_EQ(test::readFile(victim / "theirs.QZ1"), picture);
}

TEST(UnsavedFolder, AnUnusableFolderFallsBackToTheNextAndSaysWhere) {
  const fs::path dir = test::scratchDir();
  ScopedEnv state("XDG_STATE_HOME", (dir / "state").c_str());
  ScopedEnv home("HOME", (dir / "home").c_str());
  ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
  const fs::path places[] = {dir / "state" / "kolvex" / "unsaved",
                             dir / "home" / ".local" / "state" / "kolvex" / "unsaved",
                             dir / "tmp" / ("kolvex-" + std::to_string(geteuid())) / "unsaved"};
  const std::string script = writeScript(dir, kRedBox).string();
  fs::create_directory(dir / "empty");
  const std::string empty = writeScript(dir / "empty", "move 1 1\n").string();
  std::string refused;  // what is said of the places that cannot be used
  // A plain file in a place's way stops everyone, root too.
  for (int usable = 0; usable <= 3; ++usable) {
    SCOPED_TRACE(usable);
    if (usable > 0) {
      fs::remove_all(places[usable - 1].parent_path());
      fs::create_directories(places[usable - 1].parent_path().parent_path());
      std::ofstream(places[usable - 1].parent_path()) << "in the way";
      refused += "kolvex: cannot keep the picture in " + places[usable - 1].string() +
                 ": Not a directory\n";
    }
    const test::CommandRun kept = test::runKolvex({"--script", script, "--keep-unsaved"});
    EXPECT_EQ(kept.status, 0);
    if (usable == 3) {
      EXPECT_EQ(kept.err, refused + "kolvex: the picture was not saved, and is lost\n");
      break;
    }
    const std::optional<fs::path> file = newestUnsaved(places[usable]);
    ASSERT_TRUE(file) << kept.err;
    EXPECT_EQ(kept.err, refused + "kolvex: the picture was not saved; it is kept in " +
                            file->string() + "\n");
    EXPECT_EQ(permsOf(places[usable]), fs::perms::owner_all);
    // --recover finds it there.
    const std::string shot = (dir / "recovered.png").string();
    EXPECT_EQ(test::runKolvex({"--script", empty, "--recover", "--shot", shot}).status, 0);
    EXPECT_TRUE(sameCanvas(test::run("", *file), test::run(kRedBox)));
  }
}

TEST(UnsavedFolder, AFullDiskEverywhereSaysThePictureIsLostAndLeavesNothing) {
  const fs::path dir = test::scratchDir();
  const RunOutcome drawn = test::run(kRedBox);
  const std::vector<fs::path> places = {dir / "a" / "kolvex" / "unsaved",
                                        dir / "b" / "kolvex" / "unsaved"};
  // Writes beyond a few kilobytes fail, as on a full disk.
  std::ostringstream err;
  std::optional<fs::path> kept;
  {
    test::FullDisk full(4096);
    kept = keepUnsaved(*drawn.unsavedPicture, places, err);
  }

  EXPECT_EQ(kept, std::nullopt);
  const std::string full(errorMessage(kDiskFull));
  EXPECT_EQ(err.str(), "kolvex: cannot keep the picture in " + places[0].string() + ": " + full +
                           "\nkolvex: cannot keep the picture in " + places[1].string() + ": " +
                           full + "\nkolvex: the picture was not saved, and is lost\n");
  for (const fs::path& place : places) EXPECT_TRUE(fs::is_empty(place)) << place;
}

TEST(UnsavedFolder, AKeptPictureKeepsTheColoursTheScreenShowed) {
  const fs::path dir = test::scratchDir();
  const std::string old = (dir / "OLD.PIC").string();
  std::ofstream(old, std::ios::binary) << test::legacyPictureFile();
  // An older-format file retints colour 12; then the picture changes.
  const RunOutcome drawn = test::run(fileCommand(225, {old}) + kRedBox);
  ASSERT_NE(drawn.unsavedPicture, nullptr);
  ASSERT_EQ(drawn.screen.palette[12], (Rgb6{10, 20, 30}));
  std::ostringstream err;
  const std::optional<fs::path> kept =
      keepUnsaved(*drawn.unsavedPicture, dir / "kolvex" / "unsaved", err);
  ASSERT_TRUE(kept) << err.str();
  // Opened as --recover opens it: the colours and the canvas as they were,
  // and kept (nothing to keep again).
  const RunOutcome back = test::run("", *kept);
  EXPECT_TRUE(test::sameScreen(back, test::run("", *kept)));
  EXPECT_EQ(back.screen.palette, drawn.screen.palette);
  EXPECT_TRUE(sameCanvas(back, drawn));
  EXPECT_EQ(back.unsavedPicture, nullptr);
  // A picture whose colour 12 is the usual one opens with it too.
  const RunOutcome plain = test::run(kRedBox);
  const std::optional<fs::path> usual =
      keepUnsaved(*plain.unsavedPicture, dir / "kolvex" / "unsaved", err);
  ASSERT_TRUE(usual);
  EXPECT_EQ(test::run("", *usual).screen.palette, plain.screen.palette);
}

TEST(UnsavedFolder, HeadlessKeepsOnlyWithKeepUnsavedAndRecoverOpensTheNewest) {
  const fs::path dir = test::scratchDir();
  ScopedEnv state("XDG_STATE_HOME", dir.c_str());
  ScopedEnv home("HOME", (dir / "home").c_str());
  ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
  const fs::path folder = dir / "kolvex" / "unsaved";
  const std::string script = writeScript(dir, kRedBox).string();

  test::CommandRun none = test::runKolvex({"--script", script});
  EXPECT_EQ(none.status, 0);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(none.err, "");

  // --recover with nothing kept: status 1 and a clear message.
  test::CommandRun nothing = test::runKolvex({"--script", script, "--recover"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err,
            "kolvex: --recover: no unsaved picture is kept in " + folder.string() + " or " +
                (dir / "home/.local/state/kolvex/unsaved").string() + " or " +
                (dir / "tmp" / ("kolvex-" + std::to_string(geteuid())) / "unsaved").string() +
                "\n");

  test::CommandRun kept = test::runKolvex({"--script", script, "--keep-unsaved"});
  EXPECT_EQ(kept.status, 0);
  const std::optional<fs::path> file = newestUnsaved(folder);
  ASSERT_TRUE(file);
  EXPECT_EQ(kept.err, "kolvex: the picture was not saved; it is kept in " + file->string() + "\n");

  // A saved picture, or one as it started, leaves nothing.
  const std::string saved =
      writeScript(dir, kRedBox + fileCommand(285, {"5", (dir / "PIC").string()})).string();
  EXPECT_EQ(test::runKolvex({"--script", saved, "--keep-unsaved"}).err, "");
  EXPECT_EQ(
      test::runKolvex({"--script", writeScript(dir, "move 1 1\n").string(), "--keep-unsaved"}).err,
      "");
  EXPECT_EQ(newestUnsaved(folder), file);

  // --recover opens it as `kolvex FILE` does; and a recovered picture,
  // unchanged, is kept: nothing more is written.
  const std::string empty = writeScript(dir, "move 1 1\n").string();
  const std::string shot = (dir / "recovered.png").string();
  test::CommandRun recovered =
      test::runKolvex({"--script", empty, "--recover", "--shot", shot, "--keep-unsaved"});
  EXPECT_EQ(recovered.status, 0);
  EXPECT_EQ(recovered.err, "");
  RgbImage image;
  ASSERT_TRUE(readPng(shot, image));
  const RunOutcome drawn = test::run(kRedBox);
  const auto shotColour = [&](int x, int y) {
    const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(shotColour(200, 150), (std::array<int, 3>{170, 0, 0}));
  EXPECT_EQ(shotColour(200, 175), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(sameCanvas(test::run("", *file), drawn));

  EXPECT_EQ(test::runKolvex({"--recover", "PIC.QZ1"}).status, 2);
}

// A host that ends the run its own way once the script's states are read.
class EndingHost : public HeadlessHost {
 public:
  EndingHost(std::string_view script, int how)
      : HeadlessHost(parseScript(script), HeadlessOptions{Date{2027, 1, 2}, 43200.0, {}}),
        how_(how) {}
  PointerSample readPointer() override {
    try {
      return HeadlessHost::readPointer();
    } catch (const ProgramEnd&) {
      if (how_ == 0) raiseError(kIllegalFunctionCall, "test");
      throw MouseStop{"Mouse error, program stopped"};
    }
  }

 private:
  int how_;
};

TEST(UnsavedFolder, AnErrorEndAndAMouseStopKeepThePictureAsTheLastPassLeftIt) {
  const RunOutcome drawn = test::run(kRedBox);
  for (int how : {0, 1}) {
    EndingHost host(kRedBox, how);
    Machine machine(host);
    auto program = std::make_unique<Program>(machine);
    Session session(*program);
    const int status = runProgram(*program, session);
    EXPECT_EQ(status, how == 0 ? kIllegalFunctionCall : 1);
    EXPECT_FALSE(session.pictureKept());
    // The message is on the screen, not in the picture kept.
    EXPECT_EQ(session.picture().pixels, drawn.screen.pixels) << how;
  }
}

}  // namespace
}  // namespace kolvex
