#include "files/file_commands.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/picture_file.h"
#include "machine/errors.h"
#include "machine/line_input.h"
#include "machine/numbers.h"
#include "mouse/mouse_commands.h"
#include "program/layout.h"

namespace kolvex {

namespace {

// Elements of each half's image in the backup (0..15000).
constexpr int kBackupElements = 15001;

// Where a failed file command reports its error inside the dialogue box.
constexpr int kFailureRow = 5, kFailureColumn = 10, kFailureColour = 12;

void clearBox(Program& program) {
  const ScreenRect& box = kFileDialogue;
  program.screen.fillBox(box.x1, box.y1, box.x2, box.y2, 0);
}

// The box's two halves are the canvas's first two frames.
constexpr const FrameRect& kBoxLeft = kFrames[0];
constexpr const FrameRect& kBoxRight = kFrames[1];

// Copies what lies under the dialogue box into the backup.
void backUpBox(Program& program, DialogueBackup& backup) {
  backup.left.assign(kBackupElements, 0);
  backup.right.assign(kBackupElements, 0);
  program.screen.copyOut(kBoxLeft.x1, kBoxLeft.y1, kBoxLeft.x2, kBoxLeft.y2,
                         std::span<std::int16_t>(backup.left));
  program.screen.copyOut(kBoxRight.x1, kBoxRight.y1, kBoxRight.x2, kBoxRight.y2,
                         std::span<std::int16_t>(backup.right));
}

// Clears the box and puts the backup back; XOR on black gives the canvas
// exactly. The backups are released.
void restoreBox(Program& program, DialogueBackup& backup) {
  clearBox(program);
  program.screen.put(kBoxLeft.x1, kBoxLeft.y1, std::span<const std::int16_t>(backup.left),
                     PutAction::Xor);
  program.screen.put(kBoxRight.x1, kBoxRight.y1, std::span<const std::int16_t>(backup.right),
                     PutAction::Xor);
  std::vector<std::int16_t>().swap(backup.left);
  std::vector<std::int16_t>().swap(backup.right);
}

// Shows a file error in the dialogue box and waits for a key; the caller
// puts the screen back afterwards.
// The answers stay inside the dialogue box (kFileDialogue): text rows to
// 14 and columns to 79 are the cells wholly inside it, so a mistyped answer
// never writes over the picture below the box or scrolls the screen.
constexpr InputArea kDialogueArea{14, 79};

void reportFailure(Program& program, const ProgramError& error) {
  Screen& s = program.screen;
  clearBox(program);
  s.setTextColour(kFailureColour);
  s.locate(kFailureRow, kFailureColumn);
  s.print(errorMessage(error.number), true);
  s.locate(kFailureRow + 1, kFailureColumn);
  s.print("Hit any key to continue", true);
  program.machine.flushKeys();
  program.machine.waitKey();
}

struct SaveChoice {
  std::vector<std::string> extensions;
  std::vector<std::string> frames;
};

SaveChoice saveChoice(long choice) {
  switch (choice) {
    case 1:
      return {{".QZ1"}, {"FRAME1"}};
    case 2:
      return {{".QZ1"}, {"FRAME2"}};
    case 3:
      return {{".QZ1"}, {"FRAME3"}};
    case 4:
      return {{".QZ1"}, {"FRAME4"}};
    case 5:
      return {{".QZ1"}, {"FULL"}};
    default:
      return {{".QZ1", ".QZ2", ".QZ3", ".QZ4"}, {"FRAME1", "FRAME2", "FRAME3", "FRAME4"}};
  }
}

}  // namespace

void saveAsCommand(Program& program, DialogueBackup& backup) {
  Screen& s = program.screen;
  backUpBox(program, backup);
  clearBox(program);
  s.setTextColour(10);
  s.locate(5, 10);
  s.print("SaveAs Options :-", true);
  s.setTextColour(6);
  s.locate(6, 10);
  s.print("[1] Frame-1 \xDB [2] Frame-2 \xDB [3] Frame-3 \xDB [4] Frame-4", true);
  s.locate(7, 10);
  s.print("[5] All \x10 1 \xDB [6] 4 \x10 4   \xDB [7] Cancel", true);
  s.locate(8, 10);
  const float answer = inputNumber(program.machine, "Choice", kDialogueArea);

  // 7 (exactly), 0 and 8 to 255 cancel; so does any answer outside 0 to
  // 255, which must not end the program and lose the picture.
  const long choice = answer == 7 ? 7 : roundHalfEven(answer);
  if (choice < 1 || choice > 6) {
    restoreBox(program, backup);
    return;
  }

  clearBox(program);
  s.locate(5, 10);
  const std::string base = inputText(program.machine, "Enter filename", kDialogueArea);
  const SaveChoice row = saveChoice(choice);
  restoreBox(program, backup);

  const FileChannels& files = program.machine.files;
  for (std::size_t i = 0; i < row.frames.size(); ++i) {
    try {
      saveFrames(program, files.typedName(base + row.extensions[i]), row.frames[i]);
    } catch (const ProgramError& error) {
      // The canvas is already back: show the error over it, then put it
      // back again. Files written before this one stay.
      if (i > 0) program.notePictureFile(files.typedName(base + row.extensions[0]), false);
      auto before = std::make_unique<Screen::Snapshot>(s.snapshot());
      reportFailure(program, error);
      s.restore(*before);
      return;
    }
  }
  // Only choice 5 writes the whole canvas to one file that Load puts back;
  // the four files of choice 6 are each read as a frame alone.
  program.notePictureFile(files.typedName(base + row.extensions[0]), choice == 5);
}

void loadNamedPicture(Program& program, const std::string& name, const Screen::Snapshot& before,
                      const std::array<float, 3>& paletteBefore) {
  Screen& s = program.screen;
  s.fillBox(kCanvas.x1, kCanvas.y1, kCanvas.x2, kCanvas.y2, 0);
  try {
    loadPicture(program, name);
    program.notePictureFile(name, true);
  } catch (const ProgramError& error) {
    program.machine.files.abandonAll();
    // A legacy file may have retinted colour 12 before it failed: the
    // message is shown in the palette as it was.
    for (int i = 0; i < 16; ++i)
      s.setDac(i, before.palette[i].r, before.palette[i].g, before.palette[i].b);
    reportFailure(program, error);
    s.restore(before);
    program.app.paletteEntry = paletteBefore;
  }
}

void openPicture(Program& program, const std::string& name) {
  auto before = std::make_unique<Screen::Snapshot>(program.screen.snapshot());
  const auto paletteBefore = program.app.paletteEntry;  // a legacy reader may change it
  const std::uint64_t loads = program.lastPictureFile.count;
  loadNamedPicture(program, name, *before, paletteBefore);
  // A kept picture shows colour 12 as it was kept.
  if (program.lastPictureFile.count != loads)
    if (const std::optional<Rgb6> c = readKeptColour(program, name))
      program.screen.setDac(12, c->r, c->g, c->b);
}

void loadCommand(Program& program, DialogueBackup& backup) {
  Screen& s = program.screen;
  // A failed load puts everything back as it was before the command.
  auto before = std::make_unique<Screen::Snapshot>(s.snapshot());
  const auto paletteBefore = program.app.paletteEntry;

  backUpBox(program, backup);
  clearBox(program);
  s.locate(5, 10);
  s.print("Enter FILENAME.EXT <BLANK> TO CANCEL :-", true);
  s.locate(6, 10);
  const std::string name = inputText(program.machine, "", kDialogueArea);
  if (name.empty()) {
    restoreBox(program, backup);
    return;
  }

  loadNamedPicture(program, program.machine.files.typedNameToRead(name), *before, paletteBefore);
}

void newCommand(Program& program) {
  program.screen.fillBox(kCanvas.x1, kCanvas.y1, kCanvas.x2, kCanvas.y2, 0);
}

void backgroundCommand(Program& program) {
  withPointerHidden(program, [&] {
    program.screen.floodFill(kBackgroundSeedX, kBackgroundSeedY, roundToInt(program.app.colour),
                             14);
  });
}

void exitCommand(Program&) {
  throw ProgramEnd{0};
}

}  // namespace kolvex
