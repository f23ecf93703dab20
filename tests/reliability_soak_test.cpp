// The soak: seeded random scripts of mouse and key events over the whole
// screen (every button and option cell, every tool on the canvas, Spray
// included, presses on the canvas flicked with buttons held to any point of
// the screen, its edge rows and columns and corners above all, the
// dialogues answered with random text, saves and loads in a scratch folder)
// must run to their end with status 0. No typing mistake and no file trouble
// may end the program. Every run has a time limit: one that spins is
// reported, not waited for.
//
// One long session: KOLVEX_SOAK_EVENTS (default 50000) and KOLVEX_SOAK_SEED
// (default 1) set the size and the seed, KOLVEX_SOAK_SECONDS the limit. With
// KOLVEX_SOAK_SCRIPT and KOLVEX_SOAK_FOLDER the test only writes the script
// and prepares that folder, for devtools/soak.sh to replay through the real
// program.
//
// Many short sessions: KOLVEX_SOAK_SESSIONS of KOLVEX_SOAK_SESSION_EVENTS
// events each (default 60 of 400). With KOLVEX_SOAK_SESSIONS_OUT the test
// only writes them there (session-00000.txt, ...), their file names relative
// to the folder they run in, and a folder `start` to copy for each run, for
// devtools/soak_twins.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "support/guarded_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace test = kolvex::test;
using kolvex::RunOutcome;

namespace {

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// What the script holds, by kind.
struct SoakCounts {
  long events = 0;  // mouse lines (move, down, up) and keys
  long saves = 0, loads = 0, texts = 0, thicknesses = 0, clicks = 0, drags = 0;
  long flicks = 0;  // presses on the canvas that jump to anywhere with buttons held
  long edgeReadings = 0, cornerReadings = 0;  // of them, readings on an edge or in a corner
};

class SoakWriter {
 public:
  SoakWriter(std::uint64_t seed, fs::path scratch) : rng_(seed), scratch_(std::move(scratch)) {}

  std::string script(long targetEvents) {
    while (counts_.events < targetEvents) step();
    finish();
    return out_;
  }
  const SoakCounts& counts() const { return counts_; }

 private:
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return uniform(1, 100) <= percent; }

  // The FILE menu's EXIT cell (320,7)-(365,32) ends the run when a main
  // loop pass reads the pointer strictly inside it with the left button
  // alone down and the FILE slots are bound. A move, whose buttons the
  // writer does not follow, never goes near it; a state line, which sets
  // them, only keeps out of the hit itself.
  static bool inExitCell(int x, int y) { return x >= 319 && x <= 366 && y <= 33; }
  static bool hitsExit(int x, int y, int buttons) {
    return buttons == 1 && x > 320 && x < 365 && y > 7 && y < 32;
  }

  void move(int x, int y) {
    if (inExitCell(x, y)) x = x < 343 ? 310 : 375;
    line("move " + std::to_string(x) + " " + std::to_string(y));
  }
  void moveAnywhere() { move(uniform(0, 639), uniform(0, 479)); }
  // One reading: the pointer at (x, y) with the buttons `buttons` down. The
  // driver clamps a position past the edge onto it.
  void state(int x, int y, int buttons) {
    int cx = std::clamp(x, 0, 639);
    const int cy = std::clamp(y, 0, 479);
    if (hitsExit(cx, cy, buttons)) x = cx = cx < 343 ? 320 : 365;
    line("state " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons));
    const bool edgeX = cx == 0 || cx == 639, edgeY = cy == 0 || cy == 479;
    counts_.cornerReadings += edgeX && edgeY;
    counts_.edgeReadings += edgeX || edgeY;
  }
  void down(const char* button = "") { line(std::string("down") + button); }
  void up(const char* button = "") { line(std::string("up") + button); }
  void click(int x, int y) {
    move(x, y);
    down();
    if (chance(20)) line("poll " + std::to_string(uniform(1, 4)));  // held: repeats
    up();
    ++counts_.clicks;
  }
  void line(const std::string& text) {
    out_ += text;
    out_ += '\n';
    ++counts_.events;
  }
  void key(const std::string& name) { line("key " + name); }
  void type(const std::string& text) {
    if (text.empty()) return;
    out_ += "type " + text + "\n";
    counts_.events += static_cast<long>(text.size());
  }
  void answer(const std::string& text) {
    type(text);
    key("Enter");
  }

  // Random typing: printable characters, commas, quotes, a few code page
  // 437 letters, and now and then a Backspace or an extended key. No Esc:
  // keys a dialogue does not take reach the main loop, where Esc ends the run.
  std::string randomText(int maxLength) {
    static const std::string chars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
        ",.\"-+eE!#$%&'()*;:<=>?@[]^_{|}~";
    std::string s;
    const int n = uniform(0, maxLength);
    for (int i = 0; i < n; ++i) s += chars[uniform(0, static_cast<int>(chars.size()) - 1)];
    if (chance(5)) s += "\xC3\xA9\xE2\x96\x88";  // two characters beyond ASCII
    return s;
  }
  void randomKeys() {
    static const char* names[] = {"Backspace", "Tab", "Space",  "Up",     "Down", "Left", "Right",
                                  "Home",      "End", "Insert", "Delete", "PgUp", "PgDn", "F1",
                                  "F5",        "F12", "a",      "7",      ","};
    const int n = uniform(1, 4);
    for (int i = 0; i < n; ++i) key(names[uniform(0, 18)]);
  }

  std::string savedName() { return (scratch_ / ("p" + std::to_string(uniform(0, 9)))).string(); }
  // Mostly absolute names into the scratch folder; sometimes a missing
  // folder, the folder itself, an unwritable place or garbage.
  std::string saveName() {
    const int r = uniform(1, 100);
    if (r <= 75) return savedName();
    if (r <= 80) return (scratch_ / "no" / "such" / "folder" / "x").string();
    if (r <= 83) return scratch_.string() + "/";
    if (r <= 85) return "/proc/kolvex";
    std::string garbage = randomText(20);
    for (char& c : garbage)
      if (c == '/') c = '_';
    return garbage;  // relative: the run's folder is the scratch folder
  }
  std::string loadName() {
    static const char* ext[] = {".QZ1", ".QZ2", ".QZ3", ".QZ4"};
    const int r = uniform(1, 100);
    if (r <= 60) return savedName() + ext[uniform(0, 3)];
    if (r <= 65) return (scratch_ / "legacy.OLD").string();
    if (r <= 70) return (scratch_ / "short.QZ1").string();
    if (r <= 73) return scratch_.string();
    if (r <= 76) return savedName();  // without the extension: not found
    if (r <= 80) return "";
    return randomText(20);
  }
  std::string choice() {
    static const char* answers[] = {"1",
                                    "2",
                                    "3",
                                    "4",
                                    "5",
                                    "6",
                                    "6",
                                    "5",
                                    "7",
                                    "0",
                                    "9",
                                    "2.5",
                                    "7.2",
                                    "-1",
                                    "300",
                                    "1e40",
                                    "-99999999999",
                                    "abc",
                                    "1,2",
                                    "",
                                    " 3 ",
                                    "\"4\""};
    return answers[uniform(0, 21)];
  }

  void saveSequence() {
    click(uniform(6, 49), uniform(8, 31));     // FILE
    click(uniform(251, 319), uniform(8, 31));  // SAVEAS
    answer(choice());
    if (chance(10)) answer(randomText(6));  // a Redo from start, or keys for the main loop
    answer(saveName());
    if (chance(50)) key("Space");  // for a "Hit any key to continue"
    ++counts_.saves;
  }
  void loadSequence() {
    click(uniform(6, 49), uniform(8, 31));     // FILE
    click(uniform(201, 249), uniform(8, 31));  // LOAD
    answer(loadName());
    if (chance(50)) key("Space");
    ++counts_.loads;
  }
  void textSequence() {
    click(uniform(6, 54), uniform(301, 339));  // Text
    click(uniform(57, 634), uniform(34, 428));
    answer(randomText(chance(10) ? 120 : 15));
    ++counts_.texts;
  }
  void thicknessSequence() {
    click(uniform(6, 54), uniform(61, 99));    // Paint
    click(uniform(236, 318), uniform(8, 31));  // Set Thickness
    answer(chance(70) ? std::to_string(uniform(-5, 40)) : randomText(8));
    ++counts_.thicknesses;
  }
  void canvasDrag() {
    move(uniform(57, 634), uniform(34, 428));
    down();
    const int moves = uniform(1, 12);
    for (int i = 0; i < moves; ++i) {
      // Mostly over the canvas, sometimes off it (the drag goes on).
      if (chance(85))
        move(uniform(40, 650), uniform(20, 445));
      else
        moveAnywhere();
      if (chance(10)) line("poll " + std::to_string(uniform(1, 5)));
    }
    up();
    ++counts_.drags;
  }
  // Anywhere on the screen, its edges above all: an edge row or column, a
  // corner, the menu bar, the panels left and right of the canvas, the
  // bottom strip, or past the edge.
  void screenPoint(int& x, int& y) {
    const int r = uniform(1, 100);
    if (r <= 30) {
      switch (uniform(0, 3)) {
        case 0:
          x = uniform(0, 639), y = 0;
          break;
        case 1:
          x = uniform(0, 639), y = 479;
          break;
        case 2:
          x = 0, y = uniform(0, 479);
          break;
        default:
          x = 639, y = uniform(0, 479);
          break;
      }
    } else if (r <= 40) {
      x = chance(50) ? 0 : 639, y = chance(50) ? 0 : 479;
    } else if (r <= 55) {
      x = uniform(0, 639), y = uniform(0, 33);  // the menu bar and above it
    } else if (r <= 65) {
      x = uniform(0, 56), y = uniform(0, 479);  // the tool panel and the colour grid
    } else if (r <= 70) {
      x = uniform(634, 639), y = uniform(0, 479);  // right of the canvas
    } else if (r <= 80) {
      x = uniform(0, 639), y = uniform(429, 479);  // the bottom strip
    } else if (r <= 90) {
      x = chance(50) ? uniform(-80, -1) : uniform(640, 720);  // past an edge
      y = uniform(-80, 560);
      if (chance(50)) std::swap(x, y), x = std::clamp(x, -80, 720);
    } else {
      x = uniform(0, 639), y = uniform(0, 479);
    }
  }
  // A press on the canvas, then jumps with buttons held, each in one reading,
  // to anywhere on the screen (the buttons change on the way now and then),
  // at times back onto the canvas, and a release where the last one landed.
  void flick() {
    int x = uniform(57, 634), y = uniform(34, 428);
    move(x, y);
    int buttons = chance(70) ? 1 : uniform(1, 7);
    state(x, y, buttons);
    if (chance(20)) line("poll " + std::to_string(uniform(1, 3)));
    const int jumps = uniform(1, 4);
    for (int i = 0; i < jumps; ++i) {
      if (chance(20))
        x = uniform(57, 634), y = uniform(34, 428);
      else
        screenPoint(x, y);
      if (chance(15)) buttons = uniform(1, 7);
      state(x, y, buttons);
      if (chance(20)) line("poll " + std::to_string(uniform(1, 3)));
    }
    state(x, y, 0);
    ++counts_.flicks;
  }
  // Spray, from the Paint box's Spray cell.
  void sprayChoice() {
    click(uniform(6, 54), uniform(61, 99));    // Paint
    click(uniform(166, 234), uniform(8, 31));  // Spray
  }
  void buttonClick() {
    const auto& b = kolvex::buttonTable[static_cast<std::size_t>(uniform(0, 22))];
    click(uniform(static_cast<int>(b.x1) + 1, static_cast<int>(b.x2) - 1),
          uniform(static_cast<int>(b.y1) + 1, static_cast<int>(b.y2) - 1));
  }
  void otherButtons() {
    moveAnywhere();
    const char* which = chance(50) ? " right" : " middle";
    down(which);
    if (chance(50)) down();  // two buttons together
    moveAnywhere();
    up();
    up(which);
  }

  void step() {
    const int r = uniform(1, 100);
    if (r <= 22) {
      buttonClick();
    } else if (r <= 32) {
      click(uniform(101, 634), uniform(8, 31));  // a cell of the menu bar, bound or not
    } else if (r <= 50) {
      canvasDrag();
    } else if (r <= 60) {
      flick();
    } else if (r <= 63) {
      sprayChoice();
    } else if (r <= 70) {
      moveAnywhere();
      if (chance(30)) line("poll " + std::to_string(uniform(1, 20)));
    } else if (r <= 74) {
      otherButtons();
    } else if (r <= 78) {
      randomKeys();
    } else if (r <= 85) {
      saveSequence();
    } else if (r <= 91) {
      loadSequence();
    } else if (r <= 95) {
      textSequence();
    } else if (r <= 97) {
      thicknessSequence();
    } else if (r <= 98) {
      // The time of day moves on (where Spray puts its dots).
      line("clock " + std::to_string(uniform(0, 86399)) + "." + std::to_string(uniform(0, 9)));
      --counts_.events;
    } else {
      // A stray Enter answers whatever dialogue a click may have opened.
      key("Enter");
    }
  }

  // Enters close any dialogue still open (an empty line is a valid answer
  // everywhere), a colour click and a last position show the run got here.
  // A held press on LOAD repeats it up to five times, each asking for a
  // name and then, after emptying the keyboard buffer, for a key: enough
  // Enters for all of them, each after a reading, so that none is queued
  // before the buffer is emptied.
  void finish() {
    for (int i = 0; i < 12; ++i) {
      line("poll 1");
      key("Enter");
    }
    line("poll 1");
    key("Space");
    click(42, 450);  // PINK
    move(613, 457);
    line("poll 3");
  }

  std::mt19937_64 rng_;
  fs::path scratch_;
  std::string out_;
  SoakCounts counts_;
};

// Files the loads find besides the ones the run saves: a legacy picture and
// a picture file that ends early.
void prepareScratch(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream legacy(dir / "legacy.OLD", std::ios::binary);
  std::mt19937 rng(7);
  for (int block = 0; block < 3; ++block) {
    legacy << (64 | (40 << 16)) << "\r\n";  // a 64 x 40 block
    for (int i = 1; i < 9000; ++i)
      legacy << static_cast<std::int32_t>(rng()) << (i < 8999 ? "," : "");
    legacy << "\r\n";
  }
  legacy << "63,0,63\r\n";
  std::ofstream(dir / "short.QZ1", std::ios::binary) << "\"NEW\",2\r\n13041954,0,0\r\n";
}

struct CurrentFolder {
  explicit CurrentFolder(const fs::path& dir) : before(fs::current_path()) {
    fs::current_path(dir);
  }
  ~CurrentFolder() { fs::current_path(before); }
  fs::path before;
};

// The run reached the script's end: the last click chose PINK and the
// pointer stands where the last line put it.
::testing::AssertionResult endedAtTheEnd(const test::GuardedRun& r) {
  if (!r.ended) return ::testing::AssertionFailure() << r.failure;
  const RunOutcome& o = r.outcome;
  if (o.status != 0) return ::testing::AssertionFailure() << "status " << o.status;
  if (o.app.mouse.x != 613 || o.app.mouse.y != 457 || o.app.colour != 5)
    return ::testing::AssertionFailure()
           << "ended before the script's end: the pointer at (" << o.app.mouse.x << ","
           << o.app.mouse.y << "), colour " << o.app.colour;
  return ::testing::AssertionSuccess();
}

TEST(ReliabilitySoak, RandomSessionEndsNormally) {
  const long events = envNumber("KOLVEX_SOAK_EVENTS", 50000);
  const auto seed = static_cast<std::uint64_t>(envNumber("KOLVEX_SOAK_SEED", 1));
  const double limit = static_cast<double>(envNumber("KOLVEX_SOAK_SECONDS", 60 + events / 2000));
  const char* keep = std::getenv("KOLVEX_SOAK_SCRIPT");
  const char* folder = std::getenv("KOLVEX_SOAK_FOLDER");
  const bool writeOnly = keep && *keep && folder && *folder;
  const fs::path scratch = writeOnly ? fs::absolute(folder) : test::scratchDir();
  fs::create_directories(scratch);
  prepareScratch(scratch);

  SoakWriter writer(seed, scratch);
  const std::string script = writer.script(events);
  const SoakCounts& c = writer.counts();
  if (writeOnly) {
    std::ofstream(keep, std::ios::binary) << script;
    std::printf("soak: %ld events written to %s\n", c.events, keep);
    return;
  }

  const auto start = std::chrono::steady_clock::now();
  test::GuardedRun run;
  {
    CurrentFolder here(scratch);  // relative garbage names land in the scratch folder
    run = test::runGuarded(script, limit);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "soak: seed %llu, %ld events (%ld clicks, %ld drags, %ld flicks with %ld readings on an "
      "edge, "
      "%ld in a corner, %ld saves, %ld loads, %ld texts, %ld thickness answers) in %.1f s\n",
      static_cast<unsigned long long>(seed), c.events, c.clicks, c.drags, c.flicks, c.edgeReadings,
      c.cornerReadings, c.saves, c.loads, c.texts, c.thicknesses, seconds);

  ASSERT_GE(c.events, events);
  EXPECT_TRUE(endedAtTheEnd(run));
  // Saves went through into the scratch folder.
  int saved = 0;
  for (const auto& entry : fs::directory_iterator(scratch))
    saved += entry.path().filename().string().rfind("p", 0) == 0;
  EXPECT_GT(saved, 0);
}

// Session `i` of the sessions of seed `seed`.
std::uint64_t sessionSeed(std::uint64_t seed, long i) {
  return seed * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(i);
}

// Many short sessions, each from the start screen in a folder of its own:
// more presses flicked from a fresh state, and each session must end by
// itself.
TEST(ReliabilitySoak, ShortSessionsEachEndByThemselves) {
  const long sessions = envNumber("KOLVEX_SOAK_SESSIONS", 60);
  const long events = envNumber("KOLVEX_SOAK_SESSION_EVENTS", 400);
  const auto seed = static_cast<std::uint64_t>(envNumber("KOLVEX_SOAK_SEED", 1));
  const char* out = std::getenv("KOLVEX_SOAK_SESSIONS_OUT");

  // The sessions name their files relative to the folder they run in.
  std::vector<std::string> scripts;
  SoakCounts total;
  for (long i = 0; i < sessions; ++i) {
    SoakWriter writer(sessionSeed(seed, i), ".");
    scripts.push_back(writer.script(events));
    const SoakCounts& c = writer.counts();
    total.events += c.events;
    total.flicks += c.flicks;
    total.edgeReadings += c.edgeReadings;
    total.cornerReadings += c.cornerReadings;
  }
  if (out && *out) {
    const fs::path dir = fs::absolute(out);
    fs::create_directories(dir / "start");
    prepareScratch(dir / "start");
    for (long i = 0; i < sessions; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "session-%05ld.txt", i);
      std::ofstream(dir / name, std::ios::binary) << scripts[static_cast<std::size_t>(i)];
    }
    std::printf("soak: %ld sessions (%ld events) written to %s\n", sessions, total.events,
                dir.c_str());
    return;
  }

  const fs::path scratch = test::scratchDir();
  prepareScratch(scratch / "start");
  auto ownFolder = [&](std::size_t i) {  // in the child, before session i
    const fs::path folder = scratch / std::to_string(i);
    fs::copy(scratch / "start", folder);
    fs::current_path(folder);
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<test::GuardedRun> runs;
  runs = test::runGuarded(scripts, 20, ownFolder);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "soak: seed %llu, %ld sessions, %ld events, %ld flicks with %ld readings on an edge, %ld in "
      "a corner, in %.1f s\n",
      static_cast<unsigned long long>(seed), sessions, total.events, total.flicks,
      total.edgeReadings, total.cornerReadings, seconds);
  for (long i = 0; i < sessions; ++i)
    ASSERT_TRUE(endedAtTheEnd(runs[static_cast<std::size_t>(i)]))
        << "session " << i << " of seed " << seed << " (KOLVEX_SOAK_SESSIONS_OUT writes it out)";
}

}  // namespace
