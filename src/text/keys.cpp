/*
 * Translates between key names and keyboard buffer codes through one table, kKeyNames. Both
 * lookups scan it in order and build an entry's code with codeOf, so a name and its code stay in
 * step in both directions.
 */
#include "text/keys.h"

namespace kolvex::keys {

const std::array<KeyName, 27> kKeyNames = {{
    {"Esc", kEsc, false},      {"Enter", kEnter, false}, {"Backspace", kBackspace, false},
    {"Tab", kTab, false},      {"Space", kSpace, false}, {"Up", kUp, true},
    {"Down", kDown, true},     {"Left", kLeft, true},    {"Right", kRight, true},
    {"Home", kHome, true},     {"End", kEnd, true},      {"Insert", kInsert, true},
    {"Delete", kDelete, true}, {"PgUp", kPgUp, true},    {"PgDn", kPgDn, true},
    {"F1", kF1, true},         {"F2", kF1 + 1, true},    {"F3", kF1 + 2, true},
    {"F4", kF1 + 3, true},     {"F5", kF1 + 4, true},    {"F6", kF1 + 5, true},
    {"F7", kF1 + 6, true},     {"F8", kF1 + 7, true},    {"F9", kF1 + 8, true},
    {"F10", kF10, true},       {"F11", kF11, true},      {"F12", kF12, true},
}};

namespace {

// Folds ASCII letters only, independent of the locale.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string codeOf(const KeyName& key) {
  return key.extended ? extendedKey(key.code) : plainKey(key.code);
}

}  // namespace

std::string plainKey(int code) {
  return std::string(1, static_cast<char>(code));
}

std::string extendedKey(int scanCode) {
  // The brace list sets the length to two; a C string starting with NUL would come out empty. That
  // length also tells Up ("\0" and 72) from a plain 'H', which is 72 too.
  return std::string{'\0', static_cast<char>(scanCode)};
}

std::optional<std::string> keyNamed(std::string_view name) {
  for (const KeyName& key : kKeyNames)
    if (sameLetters(name, key.name)) return codeOf(key);
  return std::nullopt;
}

const char* nameOfKey(std::string_view key) {
  // A key such as 'A' has no entry and gives nullptr.
  for (const KeyName& k : kKeyNames)
    if (key == codeOf(k)) return k.name;
  return nullptr;
}

}  // namespace kolvex::keys
