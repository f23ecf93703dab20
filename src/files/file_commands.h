// The FILE and EDIT menu commands: Save as, Load, New, Background, Exit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program/program.h"

namespace kolvex {

// What lies under the file dialogue box while it is up: the images of its
// two halves, arrays of 16-bit elements 0..15000. The dispatcher owns one
// for each command; the file dialogues fill it and release it on return.
struct DialogueBackup {
  std::vector<std::int16_t> left, right;
};

void saveAsCommand(Program& program, DialogueBackup& backup);
void loadCommand(Program& program, DialogueBackup& backup);

// Load's last step: clears the canvas and loads `name` onto it. A file that
// cannot be loaded is reported in the dialogue box ("Hit any key to
// continue"); then the screen and the palette entry go back to `before` and
// `paletteBefore`, and the program goes on.
void loadNamedPicture(Program& program, const std::string& name, const Screen::Snapshot& before,
                      const std::array<float, 3>& paletteBefore);

// Loads `name` as if it had been typed into Load, from the screen as it
// stands: `kolvex FILE` does this right after start-up. A kept picture
// (saveKeptPicture) also gets back its colour 12.
void openPicture(Program& program, const std::string& name);
void newCommand(Program& program);
void backgroundCommand(Program& program);
[[noreturn]] void exitCommand(Program& program);

}  // namespace kolvex
