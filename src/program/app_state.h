// The one state record that every routine of the program reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kolvex {

// An invisible button of the menu bar. An empty slot (empty name, all
// corners 0) is never hit.
struct OptionSlot {
  std::string command;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The last mouse state read by "get": pointer position and button bits
// (1 left, 2 right, 4 middle).
struct MouseState {
  std::int16_t x = 0, y = 0, buttons = 0;
};

// Tool codes held in AppState::tool. There is no code 4.
enum ToolCode : int {
  kToolInitial = 0,  // acts as Paint
  kToolPaint = 1,
  kToolBox = 2,
  kToolCircle = 3,
  kToolDraw = 5,
  kToolLine = 6,
  kToolText = 7,
  kToolSpray = 8,
};

// Numbers are single precision and only ever hold whole numbers.
struct AppState {
  float tool = 0;
  float colour = 0;
  float brushRadius = 0;
  float filler = 0;
  std::array<OptionSlot, 4> optionSlots{};
  MouseState mouse;
  std::string dateText;
  // The empty top bar (kTopBar) in colour 8: a 629 x 24 image block.
  std::array<std::int32_t, 3001> topBarImage{};
  // Red, green, blue of colour 12 as the last legacy load read them.
  std::array<float, 3> paletteEntry{};
};

}  // namespace kolvex
