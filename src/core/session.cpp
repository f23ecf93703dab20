#include "core/session.h"

#include <algorithm>
#include <filesystem>

#include "files/file_commands.h"
#include "files/picture_file.h"
#include "machine/errors.h"
#include "os/folders.h"
#include "program/layout.h"
#include "text/cp437.h"

namespace kolvex {

namespace {

void copyScreen(const Screen& screen, ScreenImage& picture) {
  std::copy_n(screen.pixels(), picture.pixels.size(), picture.pixels.begin());
  std::copy_n(screen.palette(), picture.palette.size(), picture.palette.begin());
}

namespace fs = std::filesystem;

// What a quick save says when it writes nothing.
constexpr const char* kNoNameYet = "No name yet: FILE > SAVEAS";
constexpr const char* kNoPictureFile = "Not a picture file: FILE > SAVEAS";

// The file a name was given for, absolute and in its plain form: one file,
// one path, however it was named. "" stays "" (no file).
std::string filePath(const std::string& given) {
  if (given.empty()) return given;
  std::error_code ec;
  fs::path path = fs::absolute(given, ec);
  if (ec) path = given;
  return path.lexically_normal().string();
}

// The file's name as the title shows it. A name that is no UTF-8 (a file
// named in code page 437 by an earlier version) is shown as it was typed.
std::string shownName(const std::string& path) {
  const std::string file = fs::path(path).filename().string();
  return utf8OrCp437(file.empty() ? path : file);
}

}  // namespace

Session::Session(Program& program, HistoryLimits limits)
    : program_(program),
      history_(limits),
      stepStart_(std::make_unique<ScreenImage>()),
      boundary_(std::make_unique<ScreenImage>()) {}

void Session::begin() {
  const std::lock_guard lock(mutex_);
  copyScreen(program_.screen, *boundary_);
  *stepStart_ = *boundary_;
  boundaryGeneration_ = program_.screen.generation();
  stepOpen_ = false;
  filesSeen_ = program_.lastPictureFile.count;
  named_ = {};
  names_ = {{history_.position(), named_}};
  files_ = {{named_.path, history_.position()}};
  begun_ = true;
  statusDirty_ = true;
  publish();
}

void Session::takeBoundary() {
  if (program_.screen.generation() == boundaryGeneration_) return;
  copyScreen(program_.screen, *boundary_);
  boundaryGeneration_ = program_.screen.generation();
  stepOpen_ = true;
}

void Session::closeStep() {
  if (!stepOpen_) return;
  stepOpen_ = false;
  // What changed only around the picture (the program drawing its own
  // edges again) is taken as it stands: the next step starts here either way.
  const std::uint64_t from = history_.position();
  if (history_.record(*stepStart_, *boundary_)) {
    statusDirty_ = true;
    // The steps that could have been redone are gone, and maybe the oldest.
    names_.erase(names_.upper_bound(from), names_.end());
    names_.erase(names_.begin(), names_.lower_bound(history_.oldestPosition()));
    names_[history_.position()] = named_;
  }
  *stepStart_ = *boundary_;
}

void Session::nameFile(const Named& named, FileHolds holds) {
  statusDirty_ = true;
  named_ = named;
  names_[history_.position()] = named;
  if (holds == FileHolds::ThePicture) files_[named.path] = history_.position();
  if (holds == FileHolds::SomethingElse) files_.erase(named.path);
}

void Session::noteFiles() {
  const PictureFileNote& note = program_.lastPictureFile;
  if (note.count == filesSeen_) return;
  filesSeen_ = note.count;
  closeStep();
  // A load or save of part of the canvas (a frame) leaves the file holding
  // something other than the picture.
  nameFile(Named{filePath(note.name), true},
           note.wholeCanvas ? FileHolds::ThePicture : FileHolds::SomethingElse);
}

void Session::showNamed() {
  const auto named = names_.find(history_.position());
  named_ = named == names_.end() ? Named{} : named->second;
}

void Session::afterPass() {
  const std::lock_guard lock(mutex_);
  takeBoundary();
  if (program_.app.mouse.buttons == 0) closeStep();
  noteFiles();
  for (HostRequest r = program_.machine.takeRequest(); r.kind != HostRequest::Kind::None;
       r = program_.machine.takeRequest())
    serve(r);
  publish();
}

void Session::serve(const HostRequest& request) {
  switch (request.kind) {
    case HostRequest::Kind::Undo:
      undo();
      break;
    case HostRequest::Kind::Redo:
      redo();
      break;
    case HostRequest::Kind::Open:
      // A picture dropped on the window: typed names go beside it.
      if (open(request.path) && folderFromOpened_)
        program_.machine.files.setBaseFolder(fs::path(filePath(request.path)).parent_path());
      break;
    case HostRequest::Kind::Save:
      quickSave();
      break;
    case HostRequest::Kind::None:
      break;
  }
}

void Session::showPicture(const ScreenImage& picture) {
  auto snap = std::make_unique<Screen::Snapshot>(program_.screen.snapshot());
  snap->pixels = picture.pixels;
  snap->palette = picture.palette;
  program_.screen.restore(*snap);
  boundaryGeneration_ = program_.screen.generation();
}

void Session::undo() {
  const std::lock_guard lock(mutex_);
  closeStep();
  if (!history_.undo(*boundary_)) return;
  *stepStart_ = *boundary_;
  showPicture(*boundary_);
  showNamed();
  statusDirty_ = true;
  publish();
}

void Session::redo() {
  const std::lock_guard lock(mutex_);
  closeStep();
  if (!history_.redo(*boundary_)) return;
  *stepStart_ = *boundary_;
  showPicture(*boundary_);
  showNamed();
  statusDirty_ = true;
  publish();
}

bool Session::open(const std::string& path) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t loads = program_.lastPictureFile.count;
  takeBoundary();
  closeStep();
  std::optional<CanvasImage> image;
  if (imageReader_) image = imageReader_(path);
  if (image) {
    Screen& s = program_.screen;
    // Where Load puts a picture: cleared, the image from the top-left corner.
    s.fillBox(kCanvas.x1, kCanvas.y1, kCanvas.x2, kCanvas.y2, 0);
    const int width = std::min(image->width, kCanvas.width());
    const int height = std::min(image->height, kCanvas.height());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        s.pset(kCanvas.x1 + x, kCanvas.y1 + y,
               image->colours[static_cast<std::size_t>(y) * image->width + x]);
    takeBoundary();
    closeStep();
    nameFile(Named{filePath(path), false},
             image->keptCopy ? FileHolds::AsItWas : FileHolds::ThePicture);
    publish();
    return true;
  }
  openPicture(program_, path);
  takeBoundary();
  closeStep();
  noteFiles();
  publish();
  return program_.lastPictureFile.count != loads;
}

void Session::quickSave() {
  const std::lock_guard lock(mutex_);
  takeBoundary();
  closeStep();
  if (named_.path.empty() || !named_.pictureFile) {
    program_.machine.showNote(named_.path.empty() ? kNoNameYet : kNoPictureFile);
    publish();
    return;
  }
  try {
    saveFrames(program_, named_.path, "FULL");
  } catch (const ProgramError& error) {
    // The file is as it was (the atomic writer never replaced it); the
    // picture stays unsaved, and the title says why for a moment.
    program_.machine.showNote("Not saved: " + std::string(errorMessage(error.number)));
    publish();
    return;
  }
  program_.notePictureFile(named_.path, true);
  noteFiles();
  publish();
}

void Session::end() {
  const std::lock_guard lock(mutex_);
  if (!begun_) return;
  closeStep();
  noteFiles();
}

Session::Watch Session::watch(std::uint64_t seen, ScreenImage* copy) const {
  const std::lock_guard lock(mutex_);
  if (!begun_) return {};
  const Watch now{boundaryGeneration_, !pictureKept() || stepOpen_};
  if (copy && now.generation != seen) *copy = *boundary_;
  return now;
}

PictureStatus Session::status() const {
  const auto file = files_.find(named_.path);
  PictureStatus status{
      shownName(named_.path), file == files_.end() || file->second != history_.position(), {}};
  if (startFolder_ && !named_.path.empty()) {
    const std::string folder = fs::path(named_.path).parent_path().string();
    if (folder != *startFolder_) status.folder = withHomeAsTilde(folder);
  }
  return status;
}

void Session::publish() {
  if (!statusDirty_) return;
  statusDirty_ = false;
  if (pictureListener_) pictureListener_(*this);
  const PictureStatus now = status();
  if (shown_ && *shown_ == now) return;
  shown_ = now;
  program_.machine.showPictureStatus(now);
}

}  // namespace kolvex
