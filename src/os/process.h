// Telling one run of a process from another: a process id is reused once its
// process is gone, but the pair of id and start time names one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kolvex {

// When process `pid` started, in clock ticks after the machine started (the
// 22nd field of /proc/PID/stat); nullopt when no such process runs (a zombie
// runs no more), or /proc cannot tell.
std::optional<std::uint64_t> processStartTime(long pid);

// Reads the start time out of the text of a /proc/PID/stat file; nullopt when
// it is not such a text or the process is a zombie. The name field may hold spaces and parentheses:
// the fields after it start after its last ')'.
std::optional<std::uint64_t> startTimeInStat(const std::string& stat);

// This process's id.
long thisProcessId();

}  // namespace kolvex
