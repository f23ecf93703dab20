// Reading the script of a headless run, and the code page 437 conversions
// that typed text and the state record's texts go through.
#include "platform/headless/script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/number_text.h"

namespace kolvex {

namespace {

// The Unicode character that each code page 437 byte shows. 0x00 is NUL;
// 0x01 to 0x1F and 0x7F are the glyphs the VGA font draws for them.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Look-alike characters that people type for the ones in the table.
constexpr std::array<std::pair<char32_t, unsigned char>, 5> kCp437Aliases = {{
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x2205, 0xED},  // empty set for phi
    {0x2208, 0xEE},  // element of for epsilon
}};

// ASCII maps to itself before the table is searched, so a typed control character keeps its code
// although the table shows a glyph there: U+000A gives 10, and so does the glyph U+25D9.
std::optional<unsigned char> unicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  // The index found is the byte: U+00E9 stands at 0x82. The table goes before the aliases, so an
  // exact match wins over a look-alike.
  for (int i = 0; i < 256; ++i)
    if (kCp437[static_cast<std::size_t>(i)] == c) return static_cast<unsigned char>(i);
  for (const auto& [from, to] : kCp437Aliases)
    if (from == c) return to;
  return std::nullopt;
}

// Decodes one UTF-8 character at `pos` (advancing it); a malformed sequence
// gives nullopt and skips one byte.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
  // `pos` must be below text.size(), since the first byte is read unchecked. The cast keeps bytes
  // from 0x80 up from turning negative where char is signed.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  int extra = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    ++pos;
    return std::nullopt;
  }
  // pos + extra is the index of the sequence's last byte, so it must lie inside the text. A
  // two-byte character at the end of a text of size 2 passes with 0 + 1 < 2.
  if (pos + static_cast<std::size_t>(extra) >= text.size()) {
    ++pos;
    return std::nullopt;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = byte(pos + static_cast<std::size_t>(i));
    // A byte that does not start with the bits 10 is no continuation. Only the first byte is
    // skipped, so a good character that follows a cut-off one is still decoded.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    c = (c << 6) | (b & 0x3F);
  }
  // Indexed by `extra`: the smallest character that needs that many further bytes. A lower value
  // is an overlong form, such as C0 80 for 0, and is malformed. Surrogates and values above
  // 0x10FFFF are no characters either.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

// The reverse of decodeUtf8, without its checks: `c` must be a valid character. U+2591 takes the
// three-byte branch and gives E2 96 91.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The words are views into `s` and must not outlive its text. A text that is empty or all blanks
// gives no words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    // Trailing blanks leave i equal to start, which would otherwise add an empty word.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Only A to Z change, whatever the locale; the bytes of UTF-8 characters pass through untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// The whole word must be the number: "12x" stops at the x and is refused, as is a value too large
// for T. from_chars takes no leading plus sign. `what` names the value in the message.
template <typename T>
T wholeNumber(int line, std::string_view word, const char* what) {
  T value{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size())
    throw ScriptError(line, std::string("bad number ") + quoted(word) + " for " + what);
  return value;
}

// `w` includes the command word, so a size of 1 means no button was named and the left one is
// taken. The bits are those that the 'state' command combines: left and middle together are 5.
int buttonBit(int line, const std::vector<std::string_view>& w) {
  if (w.size() > 2) throw ScriptError(line, quoted(w[0]) + " takes at most one button name");
  if (w.size() == 1) return 1;
  std::string name = lower(w[1]);
  if (name == "left") return 1;
  if (name == "right") return 2;
  if (name == "middle") return 4;
  throw ScriptError(line, "unknown button " + quoted(w[1]) + " (left, right or middle)");
}

// Two characters, NUL and then the scan code. The braces build the string from a list of
// characters; a C string would end at the NUL.
std::string extended(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// Names match in any case. The first table gives one-character keys, the second extended ones:
// "F1" becomes NUL and 59, "Esc" the single character 27.
std::optional<std::string> namedKey(std::string_view name) {
  static const std::array<std::pair<const char*, int>, 5> plain = {{
      {"esc", 27},
      {"enter", 13},
      {"backspace", 8},
      {"tab", 9},
      {"space", 32},
  }};
  static const std::array<std::pair<const char*, int>, 22> scan = {{
      {"up", 72},     {"down", 80},   {"left", 75}, {"right", 77}, {"home", 71}, {"end", 79},
      {"insert", 82}, {"delete", 83}, {"pgup", 73}, {"pgdn", 81},  {"f1", 59},   {"f2", 60},
      {"f3", 61},     {"f4", 62},     {"f5", 63},   {"f6", 64},    {"f7", 65},   {"f8", 66},
      {"f9", 67},     {"f10", 68},    {"f11", 133}, {"f12", 134},
  }};
  std::string key = lower(name);
  for (const auto& [n, code] : plain)
    if (key == n) return std::string(1, static_cast<char>(code));
  for (const auto& [n, code] : scan)
    if (key == n) return extended(code);
  return std::nullopt;
}

// `code:N` is the key of code N (0 to 255), `scan:N` the extended key 0, N.
std::optional<std::string> numberedKey(int line, std::string_view word) {
  // Both prefixes are five characters long, which the substr(5) below relies on. Once a prefix
  // matches, a bad number throws; nullopt means only that the word has neither prefix, so the
  // caller may try it as a character.
  const bool code = word.starts_with("code:");
  if (!code && !word.starts_with("scan:")) return std::nullopt;
  const int value = wholeNumber<int>(line, word.substr(5), code ? "the key code" : "the scan code");
  if (value < 0 || value > 255)
    throw ScriptError(line, "the key number must be from 0 to 255, not " + std::to_string(value));
  return code ? std::string(1, static_cast<char>(value)) : extended(value);
}

// The text after the command word and exactly one blank: every character
// of it counts, blanks included.
std::string_view restAfterCommand(std::string_view line, std::size_t commandLength) {
  // "type  hi" with two blanks gives " hi": the first blank separates, the second is text. A line
  // that ends with the command gives an empty rest.
  std::string_view rest = line.substr(commandLength);
  if (!rest.empty()) rest.remove_prefix(1);
  return rest;
}

// `line` must start with the command word, as parseScript ensures by dropping leading blanks and
// skipping empty lines. Otherwise w[0] might not exist, and the commands that take the rest of the
// line would cut it at the wrong place.
ScriptLine parseLine(int number, std::string_view line) {
  std::vector<std::string_view> w = words(line);
  const std::string_view command = w[0];
  ScriptLine out{};
  out.lineNumber = number;
  // `count` includes the command word, so w[count] is the first word too many. Each branch checks
  // for too few words first, so that its later reads of `w` stay in range.
  const auto noMoreThan = [&](std::size_t count) {
    if (w.size() > count)
      throw ScriptError(number, "unexpected " + quoted(w[count]) + " after " + quoted(command));
  };

  if (command == "move") {
    if (w.size() < 3) throw ScriptError(number, "'move' needs X and Y");
    noMoreThan(3);
    out.kind = ScriptLine::Kind::Move;
    out.x = wholeNumber<int>(number, w[1], "X");
    out.y = wholeNumber<int>(number, w[2], "Y");
  } else if (command == "state") {
    if (w.size() < 4) throw ScriptError(number, "'state' needs X, Y and the button bits");
    noMoreThan(4);
    out.kind = ScriptLine::Kind::State;
    out.x = wholeNumber<int>(number, w[1], "X");
    out.y = wholeNumber<int>(number, w[2], "Y");
    out.button = wholeNumber<int>(number, w[3], "the button bits");
    if (out.button < 0 || out.button > 7)
      throw ScriptError(number, "the button bits must be from 0 to 7 (1 left, 2 right, 4 middle)");
  } else if (command == "date") {
    if (w.size() < 2) throw ScriptError(number, "'date' needs a date as MM-DD-YYYY");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Date;
    std::optional<Date> date = parseDateText(w[1]);
    if (!date) throw ScriptError(number, "bad date " + quoted(w[1]) + " (MM-DD-YYYY)");
    out.date = *date;
  } else if (command == "down" || command == "up") {
    out.kind = command == "down" ? ScriptLine::Kind::Down : ScriptLine::Kind::Up;
    // buttonBit checks the word count itself, since the button name may be left out.
    out.button = buttonBit(number, w);
  } else if (command == "poll") {
    if (w.size() < 2) throw ScriptError(number, "'poll' needs a count");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Poll;
    out.count = wholeNumber<long>(number, w[1], "the poll count");
    if (out.count < 0) throw ScriptError(number, "the poll count must not be negative");
  } else if (command == "key") {
    if (w.size() < 2) throw ScriptError(number, "'key' needs a key");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Key;
    // Names are tried first, then numbers, then a single character. So "up" is the arrow key,
    // "code:5" the character 5, and "5" the digit with code 53.
    if (auto named = namedKey(w[1])) {
      out.text = *named;
    } else if (auto numbered = numberedKey(number, w[1])) {
      out.text = *numbered;
    } else {
      std::size_t pos = 0;
      std::optional<char32_t> c = decodeUtf8(w[1], pos);
      std::optional<unsigned char> ch = c ? unicodeToCp437(*c) : std::nullopt;
      // `pos` must have reached the end, or the word holds more than one character: "ab" stops at
      // 1 and is refused.
      if (pos != w[1].size() || !ch) throw ScriptError(number, "unknown key " + quoted(w[1]));
      // Glyphs such as U+263A convert to codes below 32, which are control keys to a reader. Those
      // have to be asked for by name or with code:N.
      if (*ch < 32 || *ch == 127)
        throw ScriptError(number, "key " + quoted(w[1]) + " is not a printable character");
      out.text = std::string(1, static_cast<char>(*ch));
    }
  } else if (command == "type") {
    std::string_view rest = restAfterCommand(line, command.size());
    // Tests the line and not `rest`, so "type" alone is an error while "type" with one blank after
    // it is accepted and types nothing.
    if (line.size() == command.size()) throw ScriptError(number, "'type' needs the text to type");
    out.kind = ScriptLine::Kind::Type;
    out.text = utf8ToCp437(rest);
  } else if (command == "clock") {
    if (w.size() < 2) throw ScriptError(number, "'clock' needs the seconds after midnight");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Clock;
    out.seconds = wholeNumber<double>(number, w[1], "the seconds");
    // from_chars also reads "nan" and "inf" as doubles. A NaN compares false with both limits, so
    // only isfinite keeps it out.
    if (!std::isfinite(out.seconds) || out.seconds < 0 || out.seconds >= 86400)
      throw ScriptError(number, "the clock must be from 0 to below 86400 seconds");
  } else if (command == "shot") {
    std::string_view rest = restAfterCommand(line, command.size());
    // Blanks are trimmed for this test only. The path keeps its own blanks and its bytes, with no
    // code page conversion.
    if (trimBlanks(rest).empty())
      throw ScriptError(number, "'shot' needs the path of the PNG file");
    out.kind = ScriptLine::Kind::Shot;
    out.text = std::string(rest);
  } else {
    throw ScriptError(number, "unknown command " + quoted(command));
  }
  return out;
}

}  // namespace

// what() gives the message without the line number; a reporter takes that from `line`.
ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error(message), line(line) {}

std::optional<Date> parseDateText(std::string_view text) {
  // The length is tested first, so the fixed positions read below exist. Single-digit months or
  // days need their leading zero: "2-9-2000" is refused.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const auto digits = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  // The text has the month first, but Date is filled as year, month, day: "02-29-2000" gives 2000,
  // 2, 29.
  Date d{digits(6, 4), digits(0, 2), digits(3, 2)};
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be known to be 1 to 12 before it indexes kDays.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
  // 2000 and 2024 are leap years, 1900 is not: a century counts only when 400 divides it.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  if (d.day > kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0)) return std::nullopt;
  return d;
}

// Stops at the first bad line by throwing ScriptError; no partial script is returned.
std::vector<ScriptLine> parseScript(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
  std::vector<ScriptLine> out;
  int number = 0;
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so the numbers in errors match the
    // file's lines.
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all that is left. A newline at the very end starts no
    // further line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Leading blanks do not count; the command word starts the line.
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    out.push_back(parseLine(number, line));
    // Only a new date line needs the search, and only among the lines before it; the error names
    // both.
    if (out.back().kind == ScriptLine::Kind::Date)
      for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i].kind == ScriptLine::Kind::Date)
          throw ScriptError(number, "only one 'date' line (the first is line " +
                                        std::to_string(out[i].lineNumber) + ")");
  }
  return out;
}

// decodeUtf8 moves `pos` by at least one byte, so the loop ends. Each malformed byte and each
// character outside the code page gives one '?': the euro sign's three bytes become a single '?'.
std::string utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> c = decodeUtf8(text, pos);
    std::optional<unsigned char> ch = c ? unicodeToCp437(*c) : std::nullopt;
    out += static_cast<char>(ch ? *ch : '?');
  }
  return out;
}

// Any byte is a valid index into the 256 entries. Control codes come out as their glyphs: 10 gives
// U+25D9, not a line break.
std::string cp437ToUtf8(unsigned char ch) {
  std::string out;
  appendUtf8(out, kCp437[ch]);
  return out;
}

}  // namespace kolvex
