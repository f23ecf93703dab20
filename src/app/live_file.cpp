#include "app/live_file.h"

#include <ostream>
#include <regex>
#include <system_error>
#include <utility>
#include <vector>

#include "app/unsaved.h"
#include "machine/errors.h"
#include "os/process.h"
#include "text/shown_text.h"

namespace kolvex {

namespace fs = std::filesystem;

namespace {

// How often the thread looks at the picture when nothing wakes it.
constexpr std::chrono::milliseconds kLiveLook{250};

}  // namespace

std::string liveFileName(long pid, std::uint64_t startTime) {
  return "live-" + std::to_string(pid) + "-" + std::to_string(startTime) + ".QZ1";
}

std::optional<LiveRun> liveRunOf(const std::string& fileName) {
  static const std::regex pattern(R"(live-([1-9]\d{0,9})-(\d{1,19})\.QZ1)");
  std::smatch m;
  if (!std::regex_match(fileName, m, pattern)) return std::nullopt;
  LiveRun run;
  try {
    run.pid = std::stol(m[1]);
    run.startTime = std::stoull(m[2]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return run;
}

LiveFile::LiveFile(fs::path folder, std::chrono::milliseconds every)
    : folder_(std::move(folder)), every_(every), copy_(std::make_unique<ScreenImage>()) {
  const long pid = thisProcessId();
  path_ = folder_ / liveFileName(pid, processStartTime(pid).value_or(0));
}

LiveFile::~LiveFile() {
  stop();
}

void LiveFile::watch(Session& session) {
  stop();
  session_ = &session;
  // A closed step wakes the thread only when a write may be due: it wakes
  // by itself when the next one may be (a wake for every step cost more
  // than all the writes).
  session.setPictureListener([this](const Session&) {
    const std::lock_guard lock(mutex_);
    if (nudged_ || std::chrono::steady_clock::now() < lastWrite_ + every_) return;
    nudged_ = true;
    wake_.notify_one();
  });
  {
    const std::lock_guard lock(mutex_);
    stop_ = false;
    nudged_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void LiveFile::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_one();
  }
  thread_.join();
  session_->setPictureListener({});
}

void LiveFile::remove() {
  stop();
  std::error_code ec;
  fs::remove(path_, ec);
  written_ = false;
}

void LiveFile::abandon() {
  const std::lock_guard lock(mutex_);
  stop_ = true;
  abandoned_ = true;
  wake_.notify_one();
  std::error_code ec;
  fs::remove(path_, ec);
}

std::uint64_t LiveFile::writes() const {
  const std::lock_guard lock(mutex_);
  return writes_;
}

void LiveFile::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto wakeAt =
        std::max(lastWrite_ + every_, std::chrono::steady_clock::now() +
                                          std::min<std::chrono::milliseconds>(kLiveLook, every_));
    wake_.wait_until(lock, wakeAt, [&] { return stop_ || nudged_; });
    if (stop_) return;
    // A closed step is written at once, unless the last write was too recent:
    // then at the time the next one may be.
    if (std::exchange(nudged_, false) && std::chrono::steady_clock::now() < lastWrite_ + every_)
      continue;
    lock.unlock();
    check();
    lock.lock();
  }
}

void LiveFile::check() {
  const Session::Watch now =
      session_->watch(written_ ? writtenAt_ : ~std::uint64_t{0}, copy_.get());
  if (!now.atRisk) {
    if (written_) {
      std::error_code ec;
      fs::remove(path_, ec);
      written_ = false;
    }
    return;
  }
  if (written_ && now.generation == writtenAt_) return;
  if (std::chrono::steady_clock::now() < lastWrite_ + every_) return;
  std::error_code ec;
  try {
    writeUnsavedPicture(*copy_, path_);
  } catch (const ProgramError&) {
    // Tried again at the next change; the end keeps the picture as before.
    return;
  }
  const std::lock_guard lock(mutex_);
  if (abandoned_) {
    fs::remove(path_, ec);
    return;
  }
  written_ = true;
  writtenAt_ = now.generation;
  lastWrite_ = std::chrono::steady_clock::now();
  ++writes_;
}

int keepLiveFilesOfEndedRuns(const fs::path& folder, std::ostream& err) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A write the run never finished leaves the atomic writer's temporary,
    // ".live-PID-START.QZ1.XXXXXX": of no use once the run is gone.
    const std::size_t dot = name.rfind('.');
    const bool temporary = name.size() > 1 && name[0] == '.' && dot != std::string::npos;
    const std::optional<LiveRun> run = liveRunOf(temporary ? name.substr(1, dot - 1) : name);
    if (!run || !it->is_regular_file(ec)) continue;
    if (processStartTime(run->pid) == run->startTime) continue;  // still running
    if (temporary)
      fs::remove(it->path(), ec);
    else
      found.push_back(it->path());
  }
  int kept = 0;
  for (const fs::path& file : found) {
    std::string why;
    const std::optional<fs::path> path = keepPictureFile(file, folder, why);
    if (path) {
      err << "kolvex: a picture from a run that did not end is kept in "
          << shownText(path->string()) << " (kolvex --recover opens it)\n";
      ++kept;
    } else if (!why.empty()) {
      err << "kolvex: a picture from a run that did not end is in " << shownText(file.string())
          << ", and cannot be kept: " << why << "\n";
    }
  }
  return kept;
}

}  // namespace kolvex
