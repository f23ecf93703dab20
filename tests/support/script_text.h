// Pieces of headless scripts (one command a line) that the tests, and the
// fuzz seed maker, put together into whole runs.
#pragma once

#include <string>
#include <vector>

namespace kolvex::test {

// The pointer moved to (x, y).
inline std::string move(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// A press of the left button at (x, y), held for one read.
inline std::string press(int x, int y) {
  return move(x, y) + "down\nup\n";
}

// A drag: pressed at (x1, y1), still there at the first poll (which takes
// the anchor), moved to (x2, y2) while held and released there.
inline std::string drag(int x1, int y1, int x2, int y2) {
  return move(x1, y1) + "down\npoll 1\n" + move(x2, y2) + "up\n";
}

// A FILE menu command (the FILE menu is bound from start-up) pressed at
// (x, 20) and held while each answer is typed and ended with Enter.
inline std::string fileCommand(int x, const std::vector<std::string>& answers) {
  std::string s = "move " + std::to_string(x) + " 20\ndown\n";
  for (const std::string& a : answers) {
    if (!a.empty()) s += "type " + a + "\n";
    s += "key Enter\n";
  }
  return s + "up\n";
}

// A drawing in three colours, a piece for each tool: a white box over most of the
// canvas, a red circle in the middle and a blue line from corner to corner.
inline const std::string kWhiteBox =
    "move 30 120\ndown\nup\n"  // Box
    "move 15 390\ndown\nup\n"  // WHITE
    "move 100 60\ndown\npoll 1\nmove 500 400\nup\n";
inline const std::string kRedCircle =
    "move 30 160\ndown\nup\n"  // Circle
    "move 40 430\ndown\nup\n"  // RED
    "move 330 230\ndown\npoll 1\nmove 420 230\nup\n";
inline const std::string kBlueLine =
    "move 30 280\ndown\nup\n"  // Line
    "move 40 370\ndown\nup\n"  // BLUE
    "move 60 420\ndown\npoll 1\nmove 630 40\nup\n";
// The FILE menu opened by a press and release on its title.
inline const std::string kOpenFileMenu = "move 20 20\ndown\nup\n";

// With the FILE menu open: SAVEAS answered with `choice` and `base`.
inline std::string saveAsFromMenu(const std::string& choice, const std::string& base) {
  return "move 285 20\ndown\nup\ntype " + choice + "\nkey Enter\ntype " + base + "\nkey Enter\n";
}

}  // namespace kolvex::test
