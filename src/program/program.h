// A run of the program: its state record, the mouse routine's code area and
// the machine it draws on. Every routine of the program takes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "program/app_state.h"

namespace kolvex {

// The last picture file loaded or saved, for what runs around the program
// (the title, keeping an unsaved picture); the program never reads it.
struct PictureFileNote {
  std::uint64_t count = 0;   // loads and saves so far
  std::string name;          // the file's name as it was given
  bool wholeCanvas = false;  // the whole canvas was loaded or saved
};

struct Program {
  explicit Program(Machine& machine) : machine(machine), screen(machine.screen) {}

  Machine& machine;
  Screen& screen;
  AppState app;
  std::array<std::uint8_t, 53> mouseCodeArea{};
  PictureFileNote lastPictureFile;

  void notePictureFile(const std::string& name, bool wholeCanvas) {
    ++lastPictureFile.count;
    lastPictureFile.name = name;
    lastPictureFile.wholeCanvas = wholeCanvas;
  }
};

}  // namespace kolvex
