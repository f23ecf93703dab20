// What a run keeps around the program, between two passes of the main loop
// when no command is running: the undo history, the picture's status for
// the host's title, and the requests the host took for itself (undo, redo,
// a file to open, a quick save). The program's screens, files and handling
// of keys and clicks are untouched by it.
//
// One step of the history is what one gesture did to the picture: a step
// closes at the first pass boundary with no mouse button down (a stroke
// held over many passes is one step), and at every load or save, open or
// request. A step that changed no pixel of the canvas and no colour
// register is no step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/history.h"
#include "program/program.h"

namespace kolvex {

// An image for the canvas: colour numbers 0-15, row by row; at most the
// canvas's 579 x 397.
struct CanvasImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> colours;
  // A copy kept of a picture that was never saved (the page's own): it is
  // named as that picture was, but no file of that name holds it.
  bool keptCopy = false;
};

// Reads a file that is no picture file (a PNG) as an image for the canvas;
// nullopt when it is not such a file, which is then loaded as a picture
// file is. The entries (app/) install one; core reads no image formats.
using ImageReader = std::function<std::optional<CanvasImage>(const std::string& path)>;

class Session {
 public:
  explicit Session(Program& program, HistoryLimits limits = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void setImageReader(ImageReader reader) { imageReader_ = std::move(reader); }
  // Called between passes whenever the picture or its status changed (a
  // step recorded, undone or redone, a load, a save, an open): a host with
  // no end it can wait for (the browser's page) keeps the picture from here.
  using PictureListener = std::function<void(const Session&)>;
  void setPictureListener(PictureListener listener) { pictureListener_ = std::move(listener); }

  // After start-up: the picture as it now stands is where the history starts,
  // and it counts as kept.
  void begin();
  // Between two passes: closes the step when no button is down, notes loads
  // and saves, serves the host's requests, shows the status when it changed.
  void afterPass();
  // Opens `path` as `kolvex FILE` does (Load with the name typed, its message
  // on failure), or as an image through the image reader: one step. True
  // when it was opened.
  bool open(const std::string& path);
  void undo();
  void redo();
  // Writes the whole picture, as Save as with choice 5 does, to the picture
  // file the title names; one the program never loaded or saved (no name
  // yet, or an image opened) is not written, and the host shows a note.
  void quickSave();
  // The title shows the folder of the picture's file when it is not
  // `folder` (absolute; the folder the program started in). Unset (at
  // first): never.
  void setStartFolder(std::string folder) { startFolder_ = std::move(folder); }
  // Opening a file (a request, not the one at start-up) makes its folder
  // the one where names typed at Save as and Load are taken
  // (FileChannels::setBaseFolder). Off at first.
  void setFolderFromOpened(bool on) { folderFromOpened_ = on; }
  // The run has ended (any way, before an error's message is shown): the
  // picture is the one the last pass boundary left.
  void end();

  // The name of the picture shown (the one it was last opened, loaded or
  // saved under: undo and redo give back the name each picture had), its
  // folder when the title is to show it (setStartFolder), and
  // whether it differs from the file of that name (as the whole canvas was
  // last saved there or loaded from it; the unnamed picture as at start-up).
  PictureStatus status() const;
  // False when the picture would be lost: it changed since it was kept.
  bool pictureKept() const { return !status().changed; }
  // The screen and registers as the last pass boundary left them.
  const ScreenImage& picture() const { return *boundary_; }
  const History& history() const { return history_; }
  bool begun() const { return begun_; }

  // For another thread, which may call it at any time: where the picture
  // stands and, when `copy` is given and `generation` differs from `seen`, a
  // copy of it as the last pass boundary left it. The generation changes
  // with every change to the picture; the picture is at risk when it would
  // be lost were the run to stop now (changed since it was kept, or a stroke
  // under way).
  struct Watch {
    std::uint64_t generation = 0;
    bool atRisk = false;
  };
  Watch watch(std::uint64_t seen, ScreenImage* copy) const;

 private:
  // What a file of the name now holds.
  enum class FileHolds { ThePicture, SomethingElse, AsItWas };
  // The file a picture is named after: its absolute path ("" for none), and
  // whether it is a picture file the program loaded or saved (a quick save
  // may write it) rather than an image.
  struct Named {
    std::string path;
    bool pictureFile = false;
  };
  void takeBoundary();
  void closeStep();
  void noteFiles();
  void nameFile(const Named& named, FileHolds holds);
  void showNamed();  // the name of the picture the history now stands at
  void serve(const HostRequest& request);
  void showPicture(const ScreenImage& picture);
  void publish();

  Program& program_;
  History history_;
  ImageReader imageReader_;
  PictureListener pictureListener_;
  std::unique_ptr<ScreenImage> stepStart_, boundary_;
  std::uint64_t boundaryGeneration_ = 0;
  bool stepOpen_ = false;  // the boundary may differ from the step's start
  std::uint64_t filesSeen_ = 0;
  Named named_;  // the file the picture shown is named after
  // The file each picture of the history (by position) is named after.
  std::map<std::uint64_t, Named> names_;
  // The picture (by position) each named file (by path) holds, as far as
  // this run knows.
  std::map<std::string, std::uint64_t> files_;
  std::optional<std::string> startFolder_;
  bool folderFromOpened_ = false;
  std::optional<PictureStatus> shown_;
  bool statusDirty_ = false;  // the status may differ from what was shown
  bool begun_ = false;
  // Held while the session changes, for watch() on another thread.
  mutable std::recursive_mutex mutex_;
};

}  // namespace kolvex
