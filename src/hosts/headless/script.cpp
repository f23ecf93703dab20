// Reading the script of a headless run.
#include "hosts/headless/script.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

#include "text/cp437.h"
#include "text/keys.h"
#include "text/number_text.h"
#include "text/shown_text.h"

namespace kolvex {

namespace {

// Splits at runs of blanks and yields no empty words. The results are views into `s`, which must
// outlive them.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quoted(std::string_view s) {
  return "'" + shownText(s) + "'";
}

// The whole word must be the number: for "12x" from_chars stops after 12, and the end check
// refuses it. A value too large for T comes back as an error code and is refused the same way.
template <typename T>
T wholeNumber(int line, std::string_view word, const char* what) {
  T value{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size())
    throw ScriptError(line, std::string("bad number ") + quoted(word) + " for " + what);
  return value;
}

int buttonBit(int line, const std::vector<std::string_view>& w) {
  if (w.size() > 2) throw ScriptError(line, quoted(w[0]) + " takes at most one button name");
  // A bare `down` or `up` means the left button, the form the recorder writes for it.
  if (w.size() == 1) return 1;
  std::string name = lower(w[1]);
  if (name == "left") return 1;
  if (name == "right") return 2;
  if (name == "middle") return 4;
  throw ScriptError(line, "unknown button " + quoted(w[1]) + " (left, right or middle)");
}

// `code:N` is the key of code N (0 to 255), `scan:N` the extended key 0, N.
std::optional<std::string> numberedKey(int line, std::string_view word) {
  // No value means the word has neither prefix, so the caller can try another form; a bad number
  // after a prefix throws instead.
  const bool code = word.starts_with("code:");
  if (!code && !word.starts_with("scan:")) return std::nullopt;
  // Both prefixes are five characters long, so one offset serves for either.
  const int value = wholeNumber<int>(line, word.substr(5), code ? "the key code" : "the scan code");
  if (value < 0 || value > 255)
    throw ScriptError(line, "the key number must be from 0 to 255, not " + std::to_string(value));
  return code ? keys::plainKey(value) : keys::extendedKey(value);
}

// The text after the command word and exactly one blank: every character
// of it counts, blanks included.
std::string_view restAfterCommand(std::string_view line, std::size_t commandLength) {
  std::string_view rest = line.substr(commandLength);
  // Drops the separating blank only: "type  hi" leaves " hi".
  if (!rest.empty()) rest.remove_prefix(1);
  return rest;
}

// `line` must start with a command word, since w[0] is read unchecked; next() strips leading
// blanks and skips empty lines first.
ScriptLine parseLine(int number, std::string_view line) {
  std::vector<std::string_view> w = words(line);
  const std::string_view command = w[0];
  ScriptLine out{};
  out.lineNumber = number;
  // Names the first surplus word in the error. It checks the upper limit only; commands that need
  // arguments test for too few before calling it.
  const auto noMoreThan = [&](std::size_t count) {
    if (w.size() > count)
      throw ScriptError(number, "unexpected " + quoted(w[count]) + " after " + quoted(command));
  };

  if (command == "move") {
    if (w.size() < 3) throw ScriptError(number, "'move' needs X and Y");
    noMoreThan(3);
    out.kind = ScriptLine::Kind::Move;
    // X and Y are not held to the screen's size here; negative numbers pass too.
    out.x = wholeNumber<int>(number, w[1], "X");
    out.y = wholeNumber<int>(number, w[2], "Y");
  } else if (command == "state") {
    if (w.size() < 4) throw ScriptError(number, "'state' needs X, Y and the button bits");
    noMoreThan(4);
    out.kind = ScriptLine::Kind::State;
    out.x = wholeNumber<int>(number, w[1], "X");
    out.y = wholeNumber<int>(number, w[2], "Y");
    out.button = wholeNumber<int>(number, w[3], "the button bits");
    // 7 is 1 + 2 + 4, all three buttons held; 5 is left and middle.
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
    out.button = buttonBit(number, w);
  } else if (command == "poll") {
    if (w.size() < 2) throw ScriptError(number, "'poll' needs a count");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Poll;
    out.count = wholeNumber<long>(number, w[1], "the poll count");
    // Zero is accepted.
    if (out.count < 0) throw ScriptError(number, "the poll count must not be negative");
  } else if (command == "key") {
    if (w.size() < 2) throw ScriptError(number, "'key' needs a key");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Key;
    // The order decides what a word means: a key name first, then `code:N` or `scan:N`, and last a
    // character looked up in code page 437.
    if (auto named = keys::keyNamed(w[1])) {
      out.text = *named;
    } else if (auto numbered = numberedKey(number, w[1])) {
      out.text = *numbered;
    } else {
      std::optional<unsigned char> ch = cp437OfCharacter(w[1]);
      if (!ch) throw ScriptError(number, "unknown key " + quoted(w[1]));
      // Control codes can still be given by number: `code:7` took the branch above and does not
      // get here.
      if (*ch < 32 || *ch == 127)
        throw ScriptError(number, "key " + quoted(w[1]) + " is not a printable character");
      out.text = std::string(1, static_cast<char>(*ch));
    }
  } else if (command == "type") {
    std::string_view rest = restAfterCommand(line, command.size());
    // Tests the line's length, not `rest`, because blanks are text here: `type` followed by two
    // blanks types one blank.
    if (line.size() == command.size()) throw ScriptError(number, "'type' needs the text to type");
    out.kind = ScriptLine::Kind::Type;
    out.text = utf8ToCp437(rest);
  } else if (command == "clock") {
    if (w.size() < 2) throw ScriptError(number, "'clock' needs the seconds after midnight");
    noMoreThan(2);
    out.kind = ScriptLine::Kind::Clock;
    out.seconds = wholeNumber<double>(number, w[1], "the seconds");
    // from_chars also reads "inf" and "nan" as doubles. NaN compares false with both limits, so
    // only the isfinite test stops it.
    if (!std::isfinite(out.seconds) || out.seconds < 0 || out.seconds >= 86400)
      throw ScriptError(number, "the clock must be from 0 to below 86400 seconds");
  } else if (command == "shot") {
    std::string_view rest = restAfterCommand(line, command.size());
    // Trimming serves this test alone; the path is stored with its blanks, so blanks at the line's
    // end become part of it.
    if (trimBlanks(rest).empty())
      throw ScriptError(number, "'shot' needs the path of the PNG file");
    out.kind = ScriptLine::Kind::Shot;
    out.text = std::string(rest);
  } else if (command == "undo" || command == "redo" || command == "save") {
    noMoreThan(1);
    out.kind = command == "undo"   ? ScriptLine::Kind::Undo
               : command == "redo" ? ScriptLine::Kind::Redo
                                   : ScriptLine::Kind::Save;
  } else if (command == "open") {
    std::string_view rest = restAfterCommand(line, command.size());
    // As for `shot`, a path may contain blanks, which is why it is taken from the line and not
    // from the words.
    if (trimBlanks(rest).empty()) throw ScriptError(number, "'open' needs the path of the file");
    out.kind = ScriptLine::Kind::Open;
    out.text = std::string(rest);
  } else {
    throw ScriptError(number, "unknown command " + quoted(command));
  }
  return out;
}

}  // namespace

ScriptError::ScriptError(int line, const std::string& message)
    : std::runtime_error(message), line(line) {}

// Takes bytes straight from the stream's buffer, so the length limit applies while a line is read,
// before an overlong one can fill memory. The '\n' is consumed but not stored; a '\r' stays for
// next() to remove.
bool ScriptReader::readLine() {
  text_.clear();
  std::streambuf* bytes = in_.rdbuf();
  bool any = false;
  for (;;) {
    const int c = bytes ? bytes->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      // sbumpc() does not touch the stream's state, so the end is marked by hand.
      in_.setstate(std::ios_base::eofbit);
      // A last line without a line end still counts as a line; after a final '\n' there is nothing
      // more, and this gives false.
      return any;
    }
    any = true;
    if (c == '\n') return true;
    // Tested before the byte is added, so a line of exactly kMaxScriptLine bytes passes and the
    // next byte throws. next() raises number_ only after this method returns, hence the + 1.
    if (text_.size() == kMaxScriptLine)
      throw ScriptError(number_ + 1,
                        "the line is longer than " + std::to_string(kMaxScriptLine / 1024) + " KB");
    text_.push_back(static_cast<char>(c));
  }
}

// Blank and comment lines are skipped but still counted, so error messages give the line's place
// in the file. `line` is a view into text_, which the next readLine() overwrites; the returned
// ScriptLine holds its own strings.
std::optional<ScriptLine> ScriptReader::next() {
  while (readLine()) {
    ++number_;
    std::string_view line = text_;
    if (number_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a UTF-8 BOM
    // Done before the test for an empty line, so a blank line ending in "\r\n" is skipped like any
    // other.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Leading blanks do not count; the command word starts the line.
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    ScriptLine out = parseLine(number_, line);
    if (out.kind == ScriptLine::Kind::Date) {
      // Line numbers start at 1, so 0 can stand for no `date` line yet.
      if (dateLine_ != 0)
        throw ScriptError(
            number_, "only one 'date' line (the first is line " + std::to_string(dateLine_) + ")");
      dateLine_ = number_;
    }
    return out;
  }
  return std::nullopt;
}

// Leaves the stream at its end; a run that reads the same stream afterwards has to rewind it
// first. Each parsed line is dropped before the next one is read.
ScriptSummary checkScript(std::istream& in) {
  ScriptReader reader(in);
  ScriptSummary summary;
  while (std::optional<ScriptLine> line = reader.next())
    if (line->kind == ScriptLine::Kind::Date) summary.date = line->date;
  return summary;
}

// Keeps every line in memory, unlike a run that calls next() as it goes. If a line is bad, the
// exception leaves the caller with none of the lines before it.
std::vector<ScriptLine> parseScript(std::string_view text) {
  std::istringstream in{std::string(text)};
  ScriptReader reader(in);
  std::vector<ScriptLine> out;
  while (std::optional<ScriptLine> line = reader.next()) out.push_back(std::move(*line));
  return out;
}

}  // namespace kolvex
