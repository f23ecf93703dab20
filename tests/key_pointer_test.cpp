// The keyboard as a mouse in the window hosts: arrows move the pointer,
// Space holds the left button, Tab goes through the program's buttons; and
// a key wait still gets every key as it was typed.
#include "hosts/common/key_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main_loop.h"
#include "text/keys.h"

namespace kolvex {
namespace {

const std::string kRightCode = keys::extendedKey(keys::kRight);

// A queue and a pointer, and what the reads give.
struct Keyboard {
  KeyPointer keys;
  PointerQueue pointer;
  PointerRange range;
  bool moved = false;

  Keyboard(int x, int y) { pointer.moveTo(x, y); }
  void type(PointerKey key, bool fast = false, std::string code = "") {
    keys.pushPointerKey(key, std::move(code), fast);
  }
  std::string read() { return keys.takeForRead(pointer, range, moved); }
  // Reads until the queue is empty; the keys the reads gave.
  std::string readAll() {
    std::string given;
    while (!keys.empty()) given += read();
    return given;
  }
};

TEST(KeyPointer, ArrowsMoveOnePixelOrEightWithinTheDriversRange) {
  struct Case {
    const char* what;
    int x, y;
    PointerKey key;
    bool fast;
    PointerRange range;
    int toX, toY;
  };
  const PointerRange screen;
  const PointerRange narrow{100, 200, 50, 60};
  const Case cases[] = {
      {"right", 10, 10, PointerKey::Right, false, screen, 11, 10},
      {"left", 10, 10, PointerKey::Left, false, screen, 9, 10},
      {"up", 10, 10, PointerKey::Up, false, screen, 10, 9},
      {"down", 10, 10, PointerKey::Down, false, screen, 10, 11},
      {"right by eight", 10, 10, PointerKey::Right, true, screen, 18, 10},
      {"up by eight", 10, 10, PointerKey::Up, true, screen, 10, 2},
      {"left at the left edge", 0, 5, PointerKey::Left, false, screen, 0, 5},
      {"left by eight near the edge", 3, 5, PointerKey::Left, true, screen, 0, 5},
      {"down by eight near the bottom", 5, 475, PointerKey::Down, true, screen, 5, 479},
      {"right at the right edge", 639, 5, PointerKey::Right, false, screen, 639, 5},
      // The driver shows the pointer inside its range: the move starts
      // there, not where the host last had it.
      {"right from outside the range", 10, 55, PointerKey::Right, false, narrow, 101, 55},
      {"down past the range", 150, 59, PointerKey::Down, true, narrow, 150, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Keyboard k(c.x, c.y);
    k.range = c.range;
    k.type(c.key, c.fast);
    EXPECT_EQ(k.read(), "");
    EXPECT_TRUE(k.moved);
    EXPECT_EQ(k.pointer.x(), c.toX);
    EXPECT_EQ(k.pointer.y(), c.toY);
    EXPECT_FALSE(k.pointer.hasChanges()) << "a move is no button change";
  }
}

TEST(KeyPointer, SpaceHeldIsTheLeftButtonHeldAndItsRepeatsAreNoNewPresses) {
  Keyboard k(100, 100);
  k.type(PointerKey::Press);
  k.type(PointerKey::Repeat);
  k.type(PointerKey::Right);
  k.type(PointerKey::Repeat);
  k.type(PointerKey::Release);
  EXPECT_EQ(k.readAll(), "");
  // Every button change in order, each seen by one read: down where it
  // was pressed, up one pixel further.
  const PointerSample down = k.pointer.read(), up = k.pointer.read();
  EXPECT_EQ(down.buttons, 1);
  EXPECT_EQ(down.x, 100);
  EXPECT_EQ(up.buttons, 0);
  EXPECT_EQ(up.x, 101);
  EXPECT_FALSE(k.pointer.hasChanges());
  EXPECT_FALSE(k.keys.holding());
}

TEST(KeyPointer, SpaceLeavesAButtonTheMouseHoldsToTheMouse) {
  Keyboard k(100, 100);
  k.pointer.changeButtons(100, 100, 1);
  k.pointer.read();
  k.type(PointerKey::Press);
  k.type(PointerKey::Release);
  EXPECT_EQ(k.readAll(), "");
  EXPECT_EQ(k.pointer.buttons(), 1);
  EXPECT_FALSE(k.pointer.hasChanges());
  // And a release with no press before it lets go of nothing.
  k.type(PointerKey::Release);
  k.readAll();
  EXPECT_EQ(k.pointer.buttons(), 1);
}

TEST(KeyPointer, AKeyWaitGetsEveryKeyAsTypedAndOnlyReleasesAreDone) {
  Keyboard k(100, 100);
  // "a", Space, Right, Tab as a line input takes them: the Space typed
  // ahead is a blank, its release no key.
  k.keys.push("a");
  k.type(PointerKey::Press, false, " ");
  k.type(PointerKey::Release);
  k.type(PointerKey::Right, false, kRightCode);
  k.type(PointerKey::Next, false, "\t");
  k.type(PointerKey::Repeat, false, " ");
  std::string given;
  for (std::string key = k.keys.takeForWait(k.pointer); !key.empty();
       key = k.keys.takeForWait(k.pointer))
    given += key;
  EXPECT_EQ(given, "a " + kRightCode + "\t ");
  EXPECT_EQ(k.pointer.x(), 100);
  EXPECT_EQ(k.pointer.buttons(), 0);
  EXPECT_FALSE(k.pointer.hasChanges());

  // Space pressed as the pointer's, then a key wait: its release, typed
  // during the wait, still lets go of the button.
  k.type(PointerKey::Press, false, " ");
  k.read();
  EXPECT_EQ(k.pointer.buttons(), 1);
  k.type(PointerKey::Release);
  k.keys.push("b");
  EXPECT_EQ(k.keys.takeForWait(k.pointer), "b");
  EXPECT_EQ(k.pointer.buttons(), 0);
}

TEST(KeyPointer, ReadsTakeOneKeyEachAndAHeldReadStopsAtAKeyForTheProgram) {
  Keyboard k(100, 100);
  k.type(PointerKey::Right);
  k.keys.push("x");
  k.type(PointerKey::Right);
  k.keys.push(std::string(1, static_cast<char>(keys::kEsc)));
  // The main loop reads one key a pass: the Esc comes on the fourth.
  EXPECT_EQ(k.read(), "");
  EXPECT_EQ(k.read(), "x");
  EXPECT_EQ(k.read(), "");
  EXPECT_EQ(k.read(), "\x1b");
  EXPECT_EQ(k.pointer.x(), 102);

  // A drag's read does the pointer keys at the head, and leaves the rest.
  k.type(PointerKey::Down);
  k.type(PointerKey::Down, true);
  k.keys.push("y");
  k.type(PointerKey::Down);
  k.keys.doPointerKeys(k.pointer, k.range, k.moved);
  EXPECT_EQ(k.pointer.y(), 109);
  EXPECT_EQ(k.read(), "y");
}

TEST(KeyPointer, FlushDropsKeysButNotARelease) {
  Keyboard k(100, 100);
  k.type(PointerKey::Press);
  k.read();
  k.keys.push("a");
  k.type(PointerKey::Release);
  k.type(PointerKey::Right);
  k.keys.flush();
  EXPECT_EQ(k.keys.takeForWait(k.pointer), "");
  EXPECT_EQ(k.pointer.buttons(), 0);
  EXPECT_EQ(k.pointer.x(), 100);
}

TEST(KeyPointer, TabGoesThroughTheButtonsInOrderAndRoundAgain) {
  // Two buttons side by side (sharing an edge), one overlapping the first.
  const std::vector<ButtonArea> buttons = {{0, 0, 10, 10}, {10, 0, 20, 10}, {2, 2, 8, 8}};
  struct Case {
    const char* what;
    int x, y;
    PointerKey key;
    int toX, toY;
  };
  const Case cases[] = {
      {"Tab from nowhere: the first", 300, 300, PointerKey::Next, 5, 5},
      {"Shift+Tab from nowhere: the last", 300, 300, PointerKey::Previous, 5, 5},
      {"Tab from the first", 1, 1, PointerKey::Next, 15, 5},
      {"Tab from the second", 15, 5, PointerKey::Next, 5, 5},
      {"Shift+Tab from the second", 19, 9, PointerKey::Previous, 5, 5},
      {"on the shared edge: in neither", 10, 5, PointerKey::Next, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Keyboard k(c.x, c.y);
    k.keys.offerButtons(buttons);
    k.type(c.key);
    k.read();
    EXPECT_EQ(k.pointer.x(), c.toX);
    EXPECT_EQ(k.pointer.y(), c.toY);
  }
  // Round the three from the first: the third's middle lies in the first
  // too, yet Tab goes on from the third.
  Keyboard k(1, 1);
  k.keys.offerButtons(buttons);
  std::vector<std::pair<int, int>> visited;
  for (int i = 0; i < 4; ++i) {
    k.type(PointerKey::Next);
    k.read();
    visited.emplace_back(k.pointer.x(), k.pointer.y());
  }
  EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{15, 5}, {5, 5}, {5, 5}, {15, 5}}));
  // Other buttons offered: Tab goes on from the one the pointer is in, not
  // from the place the last jump had in the old order (the third, whose
  // middle now lies in the first).
  Keyboard changed(1, 1);
  changed.keys.offerButtons(buttons);
  changed.type(PointerKey::Next);
  changed.type(PointerKey::Next);
  changed.readAll();
  ASSERT_EQ(changed.pointer.x(), 5);
  changed.keys.offerButtons({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}});
  changed.type(PointerKey::Next);
  changed.read();
  EXPECT_EQ(changed.pointer.x(), 15);
  // No buttons: Tab leaves the pointer where it is.
  Keyboard none(7, 7);
  none.type(PointerKey::Next);
  none.read();
  EXPECT_FALSE(none.moved);
  EXPECT_EQ(none.pointer.x(), 7);
}

TEST(KeyPointer, TheButtonsOfferedAreThePanelsAndTheBoundSlotsInTheLoopsOrder) {
  AppState app;
  std::vector<ButtonArea> fixed = panelButtons(app);
  // The 23 fixed buttons but the canvas, in the table's order.
  ASSERT_EQ(fixed.size(), 22u);
  EXPECT_EQ(fixed.front(), (ButtonArea{5, 60, 55, 100}));  // PAINT
  EXPECT_EQ(fixed[1], (ButtonArea{5, 100, 55, 140}));      // BOX: the canvas left out
  EXPECT_EQ(fixed.back(), (ButtonArea{5, 180, 55, 220}));  // FILL
  // Bound slots follow in slot order; empty ones and ones with no inside
  // are left out.
  app.optionSlots[0] = {"EXIT", 320, 7, 365, 32};
  app.optionSlots[2] = {"LOAD", 200, 7, 250, 32};
  app.optionSlots[3] = {"THIN", 200, 7, 201, 32};
  const std::vector<ButtonArea> all = panelButtons(app);
  ASSERT_EQ(all.size(), 24u);
  EXPECT_EQ(all[22], (ButtonArea{320, 7, 365, 32}));
  EXPECT_EQ(all[23], (ButtonArea{200, 7, 250, 32}));
  for (const ButtonArea& b : all) {
    int x = 0, y = 0;
    buttonMiddle(b, x, y);
    EXPECT_TRUE(x > b.x1 && x < b.x2 && y > b.y1 && y < b.y2) << "a middle not inside";
  }
}

}  // namespace
}  // namespace kolvex
