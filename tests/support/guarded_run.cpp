#include "support/guarded_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "support/test_support.h"

namespace kolvex::test {

namespace {

// What the child sends back for each run, in this order: a fixed part, then
// the state record's text (or the failure's) of `textBytes` bytes.
struct Report {
  int status;
  bool failed;  // the run threw: the text is the failure
  float tool, colour, brushRadius;
  MouseState mouse;
  Screen::Snapshot screen;
  std::size_t textBytes;
};
static_assert(std::is_trivially_copyable_v<Report>, "a report goes through the pipe as bytes");

bool writeAll(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

[[noreturn]] void childRuns(const std::vector<std::string>& scripts, std::size_t first,
                            const std::function<void(std::size_t)>& prepare, int fd) {
  auto report = std::make_unique<Report>();  // too big for a small stack
  for (std::size_t i = first; i < scripts.size(); ++i) {
    std::string text;
    try {
      if (prepare) prepare(i);
      const RunOutcome r = run(scripts[i]);
      report->status = r.status;
      report->failed = false;
      report->tool = r.app.tool;
      report->colour = r.app.colour;
      report->brushRadius = r.app.brushRadius;
      report->mouse = r.app.mouse;
      report->screen = r.screen;
      text = r.stateJson;
    } catch (const std::exception& e) {
      report->failed = true;
      text = e.what();
    }
    report->textBytes = text.size();
    if (!writeAll(fd, report.get(), sizeof(Report)) || !writeAll(fd, text.data(), text.size()))
      ::_exit(1);
  }
  ::_exit(0);  // no exit handlers: they belong to the parent
}

GuardedRun fromReport(const Report& report, std::string text) {
  GuardedRun result;
  if (report.failed) {
    result.failure = std::move(text);
    return result;
  }
  result.ended = true;
  RunOutcome& o = result.outcome;
  o.status = report.status;
  o.app.tool = report.tool;
  o.app.colour = report.colour;
  o.app.brushRadius = report.brushRadius;
  o.app.mouse = report.mouse;
  o.screen = report.screen;
  o.stateJson = std::move(text);
  return result;
}

// How many times longer a run may take in this build. The limits are set
// for an optimised build; under the sanitizers a run is several times
// slower, and a busy machine slows it further. A run that spins never ends,
// so a generous limit still finds it.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowerBuild = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kSlowerBuild = 6;
#else
constexpr double kSlowerBuild = 1;
#endif
#else
constexpr double kSlowerBuild = 1;
#endif

}  // namespace

std::vector<GuardedRun> runGuarded(const std::vector<std::string>& scripts, double seconds,
                                   const std::function<void(std::size_t)>& prepare) {
  seconds *= kSlowerBuild;
  std::vector<GuardedRun> results;
  results.reserve(scripts.size());
  auto report = std::make_unique<Report>();
  if (!scripts.empty()) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
      ::close(fds[0]);
      childRuns(scripts, results.size(), prepare, fds[1]);
    }
    ::close(fds[1]);

    // Reports as they come; each run has its time from the end of the last.
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string failure;
    for (;;) {
      while (bytes.size() >= sizeof(Report)) {
        std::memcpy(report.get(), bytes.data(), sizeof(Report));
        if (bytes.size() < sizeof(Report) + report->textBytes) break;
        results.push_back(fromReport(*report, bytes.substr(sizeof(Report), report->textBytes)));
        bytes.erase(0, sizeof(Report) + report->textBytes);
        deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        failure = "still running after " + std::to_string(seconds) + " s (killed)";
        ::kill(child, SIGKILL);
        break;
      }
      pollfd p{fds[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
      if (ready <= 0) continue;  // the deadline is checked above
      char buffer[65536];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the child has ended
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (results.size() == scripts.size()) return results;
    // The run under way did not report: it spun, or its child died.
    if (failure.empty())
      failure = WIFSIGNALED(wstatus)
                    ? "the run died of signal " + std::to_string(WTERMSIG(wstatus))
                    : "the run ended its process with status " +
                          std::to_string(WEXITSTATUS(wstatus)) +
                          " without a report (a sanitizer's finding, its output above?)";
    GuardedRun lost;
    lost.failure = failure;
    results.push_back(std::move(lost));
    // One run that spins is enough to know: the rest are not waited for.
    while (results.size() < scripts.size()) {
      GuardedRun notRun;
      notRun.failure = "not run: an earlier run of the batch did not end";
      results.push_back(std::move(notRun));
    }
  }
  return results;
}

GuardedRun runGuarded(std::string_view script, double seconds) {
  return std::move(runGuarded(std::vector<std::string>{std::string(script)}, seconds).front());
}

}  // namespace kolvex::test
