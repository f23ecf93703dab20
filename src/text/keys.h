// The keys of the keyboard buffer and their names: one character for a
// plain key, or "\0" followed by the scan code for an extended key (the
// arrows, Home, End, Insert, Delete, PgUp, PgDn, F1 to F12). Every host
// that turns keys into buffer codes, and the script format that names
// them, takes them from here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kolvex::keys {

// Codes of the plain keys that show no character.
inline constexpr unsigned char kEsc = 27, kEnter = 13, kBackspace = 8, kTab = 9, kSpace = 32;

// Scan codes of the extended keys, as the PC keyboard gives them. F1 to F10
// are 59 to 68 in turn.
inline constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
                     kInsert = 82, kDelete = 83, kPgUp = 73, kPgDn = 81, kF1 = 59, kF10 = 68,
                     kF11 = 133, kF12 = 134;

// A key with a name: a plain key's code, or an extended key's scan code.
struct KeyName {
  const char* name;
  int code;
  bool extended;
};

// Every named key, the plain ones first, as a script writes the names.
extern const std::array<KeyName, 27> kKeyNames;

// The buffer code of the plain key `code`, and of the extended key `scanCode`.
std::string plainKey(int code);
std::string extendedKey(int scanCode);

// The key named `name`, in any mix of upper and lower case; nothing for a
// name not in the table.
std::optional<std::string> keyNamed(std::string_view name);

// The table's name for `key` (a buffer code); nullptr for a key without one.
const char* nameOfKey(std::string_view key);

}  // namespace kolvex::keys
