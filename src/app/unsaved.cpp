#include "app/unsaved.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <ostream>
#include <regex>
#include <system_error>
#include <vector>

#include "core/history.h"
#include "files/picture_file.h"
#include "hosts/common/null_host.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "os/folders.h"
#include "program/program.h"
#include "text/shown_text.h"

namespace kolvex {

namespace fs = std::filesystem;

namespace {

// A kept picture's name: date, time, perhaps a number, the extension.
bool isKeptName(const std::string& name) {
  static const std::regex pattern(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(_\d+)?\.QZ1)");
  return std::regex_match(name, pattern);
}

// Newest last: the names sort by date and time, then by their number.
std::vector<fs::path> keptPictures(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isKeptName(it->path().filename().string()) && it->is_regular_file(ec))
      out.push_back(it->path());
  const auto key = [](const fs::path& p) {
    const std::string name = p.stem().string();
    const std::size_t under = name.find('_', 11);
    const long number = under == std::string::npos ? 1 : std::atol(name.c_str() + under + 1);
    return std::make_pair(name.substr(0, 19), number);
  };
  std::sort(out.begin(), out.end(),
            [&](const fs::path& a, const fs::path& b) { return key(a) < key(b); });
  return out;
}

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

// Writes the canvas of `picture` as a four-frame picture file (what Save as
// choice 5 writes) to `path` through the atomic writer, on a machine of its
// own with nothing behind it. Throws ProgramError (the file error) when it
// cannot.
void writePictureFile(const ScreenImage& picture, const std::string& path) {
  NullHost host;
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  auto snap = std::make_unique<Screen::Snapshot>(machine.screen.snapshot());
  snap->pixels = picture.pixels;
  snap->palette = picture.palette;
  machine.screen.restore(*snap);
  saveFrames(*program, path, "FULL");
}

}  // namespace

std::optional<fs::path> unsavedFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return fs::path(state) / "kolvex" / "unsaved";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "state" / "kolvex" / "unsaved";
  return std::nullopt;
}

std::optional<fs::path> keepUnsaved(const ScreenImage& picture, const fs::path& folder,
                                    std::ostream& err) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    err << "kolvex: the picture was not saved, and cannot be kept in " << shownText(folder.string())
        << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  const std::string stamp = timeStamp();
  fs::path path = folder / (stamp + ".QZ1");
  for (int n = 2; fs::exists(path, ec); ++n)
    path = folder / (stamp + "_" + std::to_string(n) + ".QZ1");
  try {
    writePictureFile(picture, path.string());
  } catch (const ProgramError& e) {
    err << "kolvex: the picture was not saved, and cannot be kept in " << shownText(path.string())
        << ": " << e.what() << "\n";
    return std::nullopt;
  }
  std::vector<fs::path> kept = keptPictures(folder);
  for (std::size_t i = 0; i + kUnsavedKept < kept.size(); ++i) fs::remove(kept[i], ec);
  err << "kolvex: the picture was not saved; it is kept in " << shownText(path.string()) << "\n";
  return path;
}

void writeUnsavedPicture(const ScreenImage& picture, const fs::path& path) {
  writePictureFile(picture, path.string());
}

std::optional<fs::path> keepPictureFile(const fs::path& file, const fs::path& folder,
                                        std::string& why) {
  why.clear();
  const std::string stamp = timeStamp();
  fs::path path = folder / (stamp + ".QZ1");
  for (int n = 2;; ++n) {
    // Never over a name another run has just taken.
    const int e = renameIfFree(file.string(), path.string());
    if (e == 0) break;
    if (e == ENOENT) return std::nullopt;  // another start took it first
    if (e != EEXIST) {
      why = std::strerror(e);
      return std::nullopt;
    }
    path = folder / (stamp + "_" + std::to_string(n) + ".QZ1");
  }
  std::error_code ec;
  std::vector<fs::path> kept = keptPictures(folder);
  for (std::size_t i = 0; i + kUnsavedKept < kept.size(); ++i) fs::remove(kept[i], ec);
  return path;
}

std::optional<fs::path> newestUnsaved(const fs::path& folder) {
  std::vector<fs::path> kept = keptPictures(folder);
  if (kept.empty()) return std::nullopt;
  return kept.back();
}

}  // namespace kolvex
