// The headless host: no window, input from a script.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/machine.h"

namespace kolvex {

struct HeadlessOptions {
  std::optional<Date> date;     // --date; else the system date
  std::optional<double> clock;  // --clock; else the system time of day
};

class HeadlessMachine : public Machine {
 public:
  HeadlessMachine(std::vector<ScriptLine> script, HeadlessOptions options);

  void present(const Frame& frame) override;
  PointerSample readPointer() override;
  void warpPointer(int x, int y) override;
  std::string readKey() override;
  std::string waitKey() override;
  void flushKeys() override;
  double timeOfDay() override;
  Date today() override;

  // Shots that could not be written (path and reason), for the caller to report.
  const std::vector<std::string>& shotErrors() const { return shotErrors_; }

 private:
  // (private state is the implementation's)
  struct State;
  std::vector<ScriptLine> script_;
  HeadlessOptions options_;
  std::vector<std::string> shotErrors_;
  std::size_t next_ = 0;
  std::deque<std::string> keys_;
  PointerSample current_;
  long pendingPolls_ = 0;
  std::optional<double> clock_;
  std::vector<std::string> pendingShots_;
  Frame lastFrame_;
};

}  // namespace kolvex
