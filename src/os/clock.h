// The local clock: today's date and the time of day as this computer's
// time zone gives them, and the date's text form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

struct Date {
  int year = 1970, month = 1, day = 1;
  friend bool operator==(const Date&, const Date&) = default;
};

// Today's date on the local clock.
Date localDate();

// Seconds since local midnight, with the fraction of the current second.
double localTimeOfDay();

// The date as ten characters MM-DD-YYYY (each field taken modulo its width).
std::string formatDate(const Date& date);

// Reads a date written MM-DD-YYYY (a real day of the Gregorian calendar).
std::optional<Date> parseDateText(std::string_view text);

}  // namespace kolvex
