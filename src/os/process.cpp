#include "os/process.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace kolvex {

std::optional<std::uint64_t> startTimeInStat(const std::string& stat) {
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // After the name: field 3 (the state) onwards; the start time is field 22.
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22; ++n) {
    if (!(fields >> field)) return std::nullopt;
    // A zombie (killed, not yet waited for) or a dead process runs no more.
    if (n == 3 && (field == "Z" || field == "X" || field == "x")) return std::nullopt;
  }
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  errno = 0;
  const unsigned long long ticks = std::strtoull(field.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return ticks;
}

std::optional<std::uint64_t> processStartTime(long pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return startTimeInStat(text.str());
}

long thisProcessId() {
  return static_cast<long>(::getpid());
}

}  // namespace kolvex
