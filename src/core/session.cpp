#include "core/session.h"

#include <algorithm>
#include <filesystem>

#include "files/file_commands.h"
#include "machine/errors.h"
#include "program/layout.h"

namespace kolvex {

namespace {

void copyScreen(const Screen& screen, ScreenImage& picture) {
  std::copy_n(screen.pixels(), picture.pixels.size(), picture.pixels.begin());
  std::copy_n(screen.palette(), picture.palette.size(), picture.palette.begin());
}

std::string shownName(const std::string& name) {
  const std::string file = std::filesystem::path(name).filename().string();
  return file.empty() ? name : file;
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
  name_.clear();
  names_ = {{history_.position(), name_}};
  files_ = {{name_, history_.position()}};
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
    names_[history_.position()] = name_;
  }
  *stepStart_ = *boundary_;
}

void Session::nameFile(const std::string& name, FileHolds holds) {
  statusDirty_ = true;
  name_ = name;
  names_[history_.position()] = name;
  if (holds == FileHolds::ThePicture) files_[name] = history_.position();
  if (holds == FileHolds::SomethingElse) files_.erase(name);
}

void Session::noteFiles() {
  const PictureFileNote& note = program_.lastPictureFile;
  if (note.count == filesSeen_) return;
  filesSeen_ = note.count;
  closeStep();
  // A load or save of part of the canvas (a frame) leaves the file holding
  // something other than the picture.
  nameFile(shownName(note.name),
           note.wholeCanvas ? FileHolds::ThePicture : FileHolds::SomethingElse);
}

void Session::showNamed() {
  const auto named = names_.find(history_.position());
  name_ = named == names_.end() ? std::string() : named->second;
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
      open(request.path);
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

void Session::open(const std::string& path) {
  const std::lock_guard lock(mutex_);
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
    nameFile(shownName(path), image->keptCopy ? FileHolds::AsItWas : FileHolds::ThePicture);
  } else {
    openPicture(program_, path);
    takeBoundary();
    closeStep();
    noteFiles();
  }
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
  const auto file = files_.find(name_);
  return PictureStatus{name_, file == files_.end() || file->second != history_.position()};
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
