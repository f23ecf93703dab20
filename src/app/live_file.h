// The live file: while the program runs, the picture as it stands is kept
// in a file of the run's own in the unsaved folder, so that a run that never
// reaches its end (killed, crashed, the machine switched off) leaves it
// behind. The next start of kolvex finds it and keeps it.
//
// A thread of its own writes the file, through the atomic writer, at most
// every kLiveEvery while the picture changes and is at risk (a closed step
// wakes it), and removes it once the picture is kept again (saved, loaded,
// undone back). It copies the picture only when it writes, under the
// session's lock, so the main loop never waits for a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/history.h"
#include "core/session.h"

namespace kolvex {

// The most often the live file is written.
constexpr std::chrono::milliseconds kLiveEvery{2000};

// The live file's name for the run with process id `pid` started at
// `startTime` (as processStartTime says): live-PID-START.QZ1.
std::string liveFileName(long pid, std::uint64_t startTime);
// The process id and start time a live file's name holds, if it is one.
struct LiveRun {
  long pid = 0;
  std::uint64_t startTime = 0;
};
std::optional<LiveRun> liveRunOf(const std::string& fileName);

class LiveFile {
 public:
  // The live file of this run in `folder` (made when missing), written at
  // most every `every`.
  explicit LiveFile(std::filesystem::path folder, std::chrono::milliseconds every = kLiveEvery);
  ~LiveFile();  // stops the thread; the file stays as it is
  LiveFile(const LiveFile&) = delete;
  LiveFile& operator=(const LiveFile&) = delete;

  // Starts watching `session` (which must outlive watching: call stop()
  // before it goes).
  void watch(Session& session);
  // Stops watching; the file stays as it was last written.
  void stop();
  // Removes the file (the picture was kept some other way, or is not wanted).
  void remove();
  // The same for an end that cannot wait for the thread (it may itself be
  // waiting for the session's lock, held by the caller): the thread stops,
  // and the file goes now, or when a write under way is done.
  void abandon();

  const std::filesystem::path& path() const { return path_; }
  // How many times the file was written.
  std::uint64_t writes() const;

 private:
  void run();
  void check();

  std::filesystem::path folder_, path_;
  std::chrono::milliseconds every_;
  Session* session_ = nullptr;
  std::unique_ptr<ScreenImage> copy_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false, nudged_ = false, abandoned_ = false;
  std::chrono::steady_clock::time_point lastWrite_{};
  // Touched by the thread only (and after it stopped).
  bool written_ = false;  // the file exists, holding the picture of writtenAt_
  std::uint64_t writtenAt_ = 0;
  std::uint64_t writes_ = 0;
  bool failed_ = false;  // said once
  std::thread thread_;
};

// Turns the live files in `folder` of runs that are no longer alive (no
// such process, or another process with that id) into kept pictures, and
// says so on `err`; the temporaries of their unfinished writes go. Returns
// how many it kept.
int keepLiveFilesOfEndedRuns(const std::filesystem::path& folder, std::ostream& err);

}  // namespace kolvex
