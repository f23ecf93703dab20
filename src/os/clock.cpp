/*
 * Reads the system clock in the local time zone and turns dates into MM-DD-YYYY text and back.
 * Each of the two clock functions takes its own reading, so a date and a time asked for around
 * midnight may belong to different days.
 */
#include "os/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kolvex {

namespace {

std::tm localTm(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

Date localDate() {
  const std::tm tm = localTm(std::time(nullptr));
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

double localTimeOfDay() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto whole = floor<seconds>(now);
  const std::tm tm = localTm(system_clock::to_time_t(whole));
  // At 01:02:03.25 this is 3600 + 120 + 3 + 0.25 = 3723.25.
  return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + duration<double>(now - whole).count();
}

std::string formatDate(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100,
                date.year % 10000);
  return text;
}

std::optional<Date> parseDateText(std::string_view text) {
  // The length is tested first, which keeps every index below within the text.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const auto digits = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  Date d{digits(6, 4), digits(0, 2), digits(3, 2)};
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  // 02-29-2000 passes, as 2000 divides by 400; 02-29-1900 fails, since 29 is more than 28 + 0.
  if (d.day > kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0)) return std::nullopt;
  return d;
}

}  // namespace kolvex
