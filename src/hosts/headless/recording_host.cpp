/*
 * Turns the answers of a wrapped host into script lines by comparing each pointer reading with
 * state_, the state a replay has at the same point. A reading that changes nothing only raises
 * polls_. Pointer, key, clock, request and comment lines are preceded by writePolls(), so the held
 * count lands ahead of the line that ended the run. flushed_ links flushKeys(), readPointer() and
 * waitKey(), and output goes through writeLine(), which notes a failed stream.
 */
#include "hosts/headless/recording_host.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "text/keys.h"

namespace kolvex {

namespace {

const char* buttonName(int bit) {
  switch (bit) {
    case 2:
      return "down right";
    case 4:
      return "down middle";
    default:
      return "down";
  }
}

}  // namespace

// Gives a text that parseLine() reads back as the same key, or an empty one for a key of any other
// shape. A known name wins; without one, the bytes 0, 59 become "scan:59" and byte 200 becomes
// "code:200".
std::string scriptKeyName(const std::string& key) {
  const bool plain = key.size() == 1;
  const bool extended = key.size() == 2 && key[0] == '\0';
  if (!plain && !extended) return {};
  if (const char* name = keys::nameOfKey(key)) return name;
  if (extended) return "scan:" + std::to_string(static_cast<unsigned char>(key[1]));
  const auto c = static_cast<unsigned char>(key[0]);
  // A blank would vanish when the script line is split into words, and bytes from 127 up are not
  // ASCII, so both go out as numbers.
  if (c > 32 && c < 127) return key;
  return "code:" + std::to_string(c);
}

RecordingHost::RecordingHost(Host& inner, std::ostream& out) : inner_(inner), out_(out) {}

RecordingHost::~RecordingHost() {
  finish();
}

void RecordingHost::writeLine(const std::string& line) {
  out_ << line << '\n' << std::flush;
  if (!out_) failed_ = true;
}

void RecordingHost::writePolls() {
  if (polls_ == 0) return;
  // The count is zeroed as it is taken, so a second call, such as the destructor's after finish(),
  // writes nothing.
  const long count = std::exchange(polls_, 0);
  writeLine("poll " + std::to_string(count));
}

void RecordingHost::finish() {
  writePolls();
}

void RecordingHost::comment(const std::string& text) {
  writePolls();
  writeLine("# " + text);
}

void RecordingHost::present(const Presentation& presentation) {
  inner_.present(presentation);
}

PointerSample RecordingHost::readPointer() {
  const PointerSample s = inner_.readPointer();
  flushed_ = false;  // whatever follows now comes after a mouse line
  const bool moved = s.x != state_.x || s.y != state_.y;
  // The bits that differ: buttons going from 1 to 3 give 2, one button, while 1 to 2 gives 3, two
  // buttons, which needs a `state` line.
  const int changed = s.buttons ^ state_.buttons;
  if (!moved && changed == 0) {
    ++polls_;
    return s;
  }
  writePolls();
  if (changed == 0) {
    writeLine("move " + std::to_string(s.x) + " " + std::to_string(s.y));
  } else if (!moved && (changed == 1 || changed == 2 || changed == 4)) {
    std::string line = buttonName(changed);
    // Swaps only the leading "down", so "down right" becomes "up right".
    if (!(s.buttons & changed)) line.replace(0, 4, "up");
    writeLine(line);
  } else {
    writeLine("state " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
              std::to_string(s.buttons));
  }
  state_ = s;
  return s;
}

// Writes no line. Because state_ follows the warp, a next reading at (x, y) counts as an equal
// one, not as a move.
void RecordingHost::warpPointer(int x, int y) {
  inner_.warpPointer(x, y);
  // Replay moves its current state the same way.
  state_.x = x;
  state_.y = y;
}

void RecordingHost::noteKey(const std::string& key) {
  const std::string name = scriptKeyName(key);
  writePolls();
  writeLine(name.empty() ? "# a key that a script cannot give" : "key " + name);
}

std::string RecordingHost::readKey() {
  std::string key = inner_.readKey();
  if (!key.empty()) noteKey(key);
  return key;
}

std::string RecordingHost::waitKey() {
  std::string key = inner_.waitKey();
  if (flushed_) {
    writePolls();
    writeLine("poll 1");
    flushed_ = false;
  }
  noteKey(key);
  return key;
}

void RecordingHost::flushKeys() {
  inner_.flushKeys();
  flushed_ = true;
}

double RecordingHost::timeOfDay() {
  const double t = inner_.timeOfDay();
  if (!clock_ || *clock_ != t) {
    clock_ = t;
    writePolls();
    // The same range parseLine() accepts for `clock`; any other value becomes a comment, which
    // keeps the script readable.
    if (std::isfinite(t) && t >= 0 && t < 86400) {
      char text[64];
      std::snprintf(text, sizeof text, "clock %.17g", t);
      writeLine(text);
    } else {
      writeLine("# a time of day that a script cannot give");
    }
  }
  return t;
}

HostRequest RecordingHost::takeRequest() {
  HostRequest request = inner_.takeRequest();
  switch (request.kind) {
    case HostRequest::Kind::None:
      // Nothing was asked for, so the run of equal readings goes on uninterrupted.
      return request;
    case HostRequest::Kind::Undo:
      writePolls();
      writeLine("undo");
      break;
    case HostRequest::Kind::Redo:
      writePolls();
      writeLine("redo");
      break;
    case HostRequest::Kind::Save:
      writePolls();
      writeLine("save");
      break;
    case HostRequest::Kind::Open:
      writePolls();
      // A script line ends at the line end; a name with one cannot be given.
      if (request.path.find_first_of("\r\n") != std::string::npos || request.path.empty())
        writeLine("# a file opened that a script cannot name");
      else
        writeLine("open " + request.path);
      break;
  }
  return request;
}

Date RecordingHost::today() {
  const Date d = inner_.today();
  // ScriptReader refuses a second `date` line, so only the first call writes one.
  if (!dateWritten_) {
    dateWritten_ = true;
    writeLine("date " + formatDate(d));
  }
  return d;
}

}  // namespace kolvex
