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
#include "os/atomic_file.h"
#include "os/folders.h"
#include "program/program.h"
#include "text/shown_text.h"

namespace kolvex {

namespace fs = std::filesystem;

namespace {

// Only the user reads what was kept.
constexpr mode_t kKeptFileMode = 0600;
// The folders of our own, that only the user enters: kolvex/unsaved.
constexpr int kPrivateLevels = 2;
// The most pictures kept under one time stamp.
constexpr int kMaxSameName = 10000;

// A kept picture's name: the UTC date and time with a Z, perhaps a number,
// the extension. Earlier versions named them by local time, without the Z.
const std::regex& keptName() {
  static const std::regex pattern(R"((\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)(Z?)(?:_(\d+))?\.QZ1)");
  return pattern;
}

// Where a kept picture stands among the others: by local time (kept before
// the names took UTC) before by UTC, then by date and time, then by number.
struct KeptOrder {
  bool utc = false;
  std::string stamp;
  long number = 1;
  auto operator<=>(const KeptOrder&) const = default;
};

std::optional<KeptOrder> keptOrder(const std::string& name) {
  std::smatch m;
  if (!std::regex_match(name, m, keptName())) return std::nullopt;
  return KeptOrder{m[2].length() > 0, m[1].str(), m[3].matched ? std::atol(m[3].str().c_str()) : 1};
}

// Newest last. UTC only grows as the clock does, whatever the time zone.
std::vector<fs::path> keptPictures(const fs::path& folder) {
  std::vector<std::pair<KeptOrder, fs::path>> found;
  if (privateFolder(folder.string(), kPrivateLevels, false) != 0) return {};
  // Plain files only: a link planted here is neither opened nor followed.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (const auto order = keptOrder(it->path().filename().string());
        order && it->is_regular_file(ec) && !it->is_symlink(ec))
      found.emplace_back(*order, it->path());
  std::sort(found.begin(), found.end());
  std::vector<fs::path> out;
  for (auto& [order, path] : found) out.push_back(std::move(path));
  return out;
}

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%SZ", &utc);
  return text;
}

// Writes the canvas of `picture` as a kept picture (what Save as choice 5
// writes, and colour 12) to `path` through the atomic writer, on a machine
// of its own with nothing behind it. Throws ProgramError (the file error) when it
// cannot.
void writePictureFile(const ScreenImage& picture, const std::string& path) {
  NullHost host;
  Machine machine(host);
  auto program = std::make_unique<Program>(machine);
  auto snap = std::make_unique<Screen::Snapshot>(machine.screen.snapshot());
  snap->pixels = picture.pixels;
  snap->palette = picture.palette;
  machine.screen.restore(*snap);
  saveKeptPicture(*program, path);
}

}  // namespace

std::vector<fs::path> unsavedFolders() {
  std::vector<fs::path> out;
  if (std::optional<fs::path> state = unsavedFolder()) out.push_back(std::move(*state));
  const char* home = std::getenv("HOME");
  if (home && *home) {
    fs::path inHome = fs::path(home) / ".local" / "state" / "kolvex" / "unsaved";
    if (out.empty() || out.front() != inHome) out.push_back(std::move(inHome));
  }
  out.push_back(fs::path(userTempFolder("kolvex")) / "unsaved");
  return out;
}

std::optional<fs::path> unsavedFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return fs::path(state) / "kolvex" / "unsaved";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".local" / "state" / "kolvex" / "unsaved";
  return std::nullopt;
}

namespace {

// Keeps the picture in `folder`; nullopt, and why not in `why`, when it
// cannot.
std::optional<fs::path> keepIn(const ScreenImage& picture, const fs::path& folder,
                               std::string& why) {
  std::error_code ec;
  if (const int e = privateFolder(folder.string(), kPrivateLevels, true)) {
    why = errorText(e);
    return std::nullopt;
  }
  // The name is taken first, so that runs ending at once each keep their
  // own: the one that gets "stamp" has it, the others go on to _2, _3 ...
  const std::string stamp = timeStamp();
  fs::path path = folder / (stamp + ".QZ1");
  for (int n = 2;; ++n) {
    const int e = reserveFile(path.string(), kKeptFileMode);
    if (e == 0) break;
    if (e != EEXIST || n > kMaxSameName) {
      why = errorText(e);
      return std::nullopt;
    }
    path = folder / (stamp + "_" + std::to_string(n) + ".QZ1");
  }
  try {
    writePictureFile(picture, path.string());
  } catch (const ProgramError& e) {
    fs::remove(path, ec);  // the name taken, still empty
    why = e.what();
    return std::nullopt;
  }
  // The oldest go, never the one just kept (a clock set back may name it
  // before the others).
  std::vector<fs::path> kept = keptPictures(folder);
  std::erase(kept, path);
  for (std::size_t i = 0; i + kUnsavedKept < kept.size() + 1; ++i) fs::remove(kept[i], ec);
  return path;
}

}  // namespace

std::optional<fs::path> keepUnsaved(const ScreenImage& picture,
                                    const std::vector<fs::path>& folders, std::ostream& err) {
  for (const fs::path& folder : folders) {
    std::string why;
    if (const std::optional<fs::path> path = keepIn(picture, folder, why)) {
      err << "kolvex: the picture was not saved; it is kept in " << shownText(path->string())
          << "\n";
      return path;
    }
    err << "kolvex: cannot keep the picture in " << shownText(folder.string()) << ": " << why
        << "\n";
  }
  err << "kolvex: the picture was not saved, and is lost\n";
  return std::nullopt;
}

std::optional<fs::path> keepUnsaved(const ScreenImage& picture, const fs::path& folder,
                                    std::ostream& err) {
  return keepUnsaved(picture, std::vector<fs::path>{folder}, err);
}

std::optional<fs::path> newestUnsaved(const std::vector<fs::path>& folders) {
  std::optional<std::pair<KeptOrder, fs::path>> newest;
  for (const fs::path& folder : folders) {
    std::vector<fs::path> kept = keptPictures(folder);
    // An empty file is a name taken by a run still writing its picture, or
    // one that ended before it could.
    std::error_code ec;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      if (fs::file_size(*it, ec) == 0 || ec) continue;
      KeptOrder order = *keptOrder(it->filename().string());
      if (!newest || newest->first < order) newest.emplace(std::move(order), *it);
      break;
    }
  }
  if (!newest) return std::nullopt;
  return newest->second;
}

void writeUnsavedPicture(const ScreenImage& picture, const fs::path& path) {
  if (privateFolder(path.parent_path().string(), kPrivateLevels, true) != 0)
    raiseError(kPathFileAccessError, "open");
  if (const int e = reserveFile(path.string(), kKeptFileMode); e != 0 && e != EEXIST)
    raiseError(kPathFileAccessError, "open");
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
  // The oldest go, never the one just kept.
  std::error_code ec;
  std::vector<fs::path> kept = keptPictures(folder);
  std::erase(kept, path);
  for (std::size_t i = 0; i + kUnsavedKept < kept.size() + 1; ++i) fs::remove(kept[i], ec);
  return path;
}

std::optional<fs::path> newestUnsaved(const fs::path& folder) {
  return newestUnsaved(std::vector<fs::path>{folder});
}

}  // namespace kolvex
