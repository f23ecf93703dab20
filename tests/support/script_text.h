// Pieces of headless scripts (one command a line) that the tests, and the
// fuzz seed maker, put together into whole runs.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/main_loop.h"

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

// A point on the screen.
struct Point {
  int x, y;
};

// The middle of the fixed button `command` ("BOX", "RED", "FILE", ...), as
// buttonTable places it.
inline Point buttonCentre(std::string_view command) {
  for (const Button& b : buttonTable)
    if (command == b.command)
      return {static_cast<int>(b.x1 + b.x2) / 2, static_cast<int>(b.y1 + b.y2) / 2};
  throw std::invalid_argument("no fixed button " + std::string(command));
}

// The pointer moved onto the fixed button `command`, no button changed.
inline std::string moveToButton(std::string_view command) {
  const Point p = buttonCentre(command);
  return move(p.x, p.y);
}

// A press of the left button on the fixed button `command`.
inline std::string pressButton(std::string_view command) {
  const Point p = buttonCentre(command);
  return press(p.x, p.y);
}

// The pictures the tests draw, a piece for each tool and colour: a white box
// over most of the canvas, a red circle in the middle (the Circle tool takes
// its radius from the drag's vertical distance) and a blue line from corner
// to corner.
inline const std::string kWhiteBox =
    pressButton("BOX") + pressButton("WHITE") + drag(100, 60, 500, 400);
inline const std::string kRedCircle =
    pressButton("CIRCLE") + pressButton("RED") + drag(330, 230, 330, 320);
inline const std::string kBlueLine =
    pressButton("LINE") + pressButton("BLUE") + drag(60, 420, 630, 40);
// An orange box just inside the canvas's edges and a bright blue line from the
// canvas's first pixel to its last.
inline const std::string kCanvasEdges = pressButton("BOX") + pressButton("ORANGE") +
                                        drag(58, 35, 633, 428) + pressButton("LINE") +
                                        pressButton("BRBLUE") + drag(56, 33, 634, 429);
// The tests' picture: boxes, a circle and lines in five colours, something
// in each of the four frames, reaching the canvas's edges.
inline const std::string kDrawing = kWhiteBox + kRedCircle + kBlueLine + kCanvasEdges;

// The FILE menu opened by a press and release on its title.
inline const std::string kOpenFileMenu = pressButton("FILE");

// With the FILE menu open: SAVEAS answered with `choice` and `base`.
inline std::string saveAsFromMenu(const std::string& choice, const std::string& base) {
  return "move 285 20\ndown\nup\ntype " + choice + "\nkey Enter\ntype " + base + "\nkey Enter\n";
}

}  // namespace kolvex::test
