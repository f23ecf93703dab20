#include "hosts/headless/headless_host.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <utility>

#include "hosts/common/end_signals.h"
#include "machine/errors.h"
#include "text/shown_text.h"

namespace kolvex {

namespace {

std::optional<Date> dateLineOf(const std::vector<ScriptLine>& script) {
  for (const ScriptLine& line : script)
    if (line.kind == ScriptLine::Kind::Date) return line.date;
  return std::nullopt;
}

}  // namespace

HeadlessHost::HeadlessHost(std::vector<ScriptLine> script, HeadlessOptions options)
    : options_(options) {
  // A `date` line holds for the whole run, wherever it stands; --date wins.
  if (!options_.date) options_.date = dateLineOf(script);
  source_ = [lines = std::make_shared<std::vector<ScriptLine>>(std::move(script)),
             next = std::size_t{0}]() mutable -> std::optional<ScriptLine> {
    if (next >= lines->size()) return std::nullopt;
    return std::move((*lines)[next++]);
  };
}

HeadlessHost::HeadlessHost(ScriptSource source, std::optional<Date> scriptDate,
                           HeadlessOptions options)
    : source_(std::move(source)), options_(options) {
  // A `date` line holds for the whole run, wherever it stands; --date wins.
  if (!options_.date) options_.date = scriptDate;
}

const ScriptLine* HeadlessHost::peekLine() {
  if (!looked_) {
    ahead_ = source_();
    looked_ = true;
  }
  return ahead_ ? &*ahead_ : nullptr;
}

ScriptLine HeadlessHost::takeLine() {
  peekLine();
  looked_ = false;
  return std::move(*ahead_);
}

bool HeadlessHost::isMouseLine(const ScriptLine& line) const {
  using K = ScriptLine::Kind;
  // `poll 0` adds no state: the reading passes it like a non-mouse line.
  return line.kind == K::Move || line.kind == K::Down || line.kind == K::Up ||
         line.kind == K::State || (line.kind == K::Poll && line.count > 0);
}

void HeadlessHost::applyMouseLine(const ScriptLine& line) {
  switch (line.kind) {
    case ScriptLine::Kind::Move:
      current_.x = line.x;
      current_.y = line.y;
      remaining_ = 1;
      break;
    case ScriptLine::Kind::State:
      current_ = PointerSample{line.x, line.y, line.button};
      remaining_ = 1;
      break;
    case ScriptLine::Kind::Down:
      current_.buttons |= line.button;
      remaining_ = 1;
      break;
    case ScriptLine::Kind::Up:
      current_.buttons &= ~line.button;
      remaining_ = 1;
      break;
    case ScriptLine::Kind::Poll:
      remaining_ = line.count;
      break;
    default:
      break;
  }
}

// Carries out the lines the reading has reached: those after a mouse line
// whose states are all read, up to the next mouse line. `beforeTaking`: the
// read that reached them has not yet handed anything to the program, so the
// presentation handed over just before it is what a shot with no keys ahead shows.
void HeadlessHost::processReached(bool beforeTaking) {
  for (const ScriptLine* ahead; remaining_ == 0 && (ahead = peekLine()) && !isMouseLine(*ahead);) {
    const ScriptLine line = takeLine();
    switch (line.kind) {
      case ScriptLine::Kind::Key:
        keys_.push(line.text);
        break;
      case ScriptLine::Kind::Type:
        keys_.pushEach(line.text);
        break;
      case ScriptLine::Kind::Clock:
        clock_ = line.seconds;
        break;
      case ScriptLine::Kind::Shot:
        if (beforeTaking && presented_ && keys_.empty() && requests_.empty())
          writeShot(line.text);
        else
          pendingShots_.push_back({line.text, keys_.size(), requests_.size()});
        break;
      case ScriptLine::Kind::Undo:
      case ScriptLine::Kind::Redo:
      case ScriptLine::Kind::Open:
      case ScriptLine::Kind::Save:
        if (waiting_ || (presented_ && lastPresentation_.textCursorShown)) break;
        requests_.push(HostRequest{line.kind == ScriptLine::Kind::Undo   ? HostRequest::Kind::Undo
                                   : line.kind == ScriptLine::Kind::Redo ? HostRequest::Kind::Redo
                                   : line.kind == ScriptLine::Kind::Save ? HostRequest::Kind::Save
                                                                         : HostRequest::Kind::Open,
                                   line.kind == ScriptLine::Kind::Open ? line.text : ""});
        break;
      default:  // poll 0, date
        break;
    }
  }
}

std::string HeadlessHost::takeKey() {
  std::string key = keys_.take();
  for (PendingShot& shot : pendingShots_)
    if (shot.keysAhead > 0) --shot.keysAhead;
  return key;
}

void HeadlessHost::writeShot(const std::string& path) {
  if (!presented_) {
    shotErrors_.push_back(shownText(path) + ": nothing has been shown yet");
    return;
  }
  std::string error = "no picture writer";
  if (!options_.writeShot || !options_.writeShot(path, lastPresentation_, &error))
    shotErrors_.push_back(shownText(path) + ": " + error);
}

void HeadlessHost::endOfScript() {
  finish();
  throw ProgramEnd{0};
}

void HeadlessHost::finish() {
  std::vector<PendingShot> shots = std::move(pendingShots_);
  pendingShots_.clear();
  for (const PendingShot& shot : shots) writeShot(shot.path);
}

void HeadlessHost::present(const Presentation& presentation) {
  lastPresentation_ = presentation;
  presented_ = true;
  // Shots are noted in script order, so those the program has caught up
  // with come first.
  std::size_t done = 0;
  while (done < pendingShots_.size() && pendingShots_[done].keysAhead == 0 &&
         pendingShots_[done].requestsAhead == 0)
    writeShot(pendingShots_[done++].path);
  pendingShots_.erase(pendingShots_.begin(),
                      pendingShots_.begin() + static_cast<std::ptrdiff_t>(done));
}

PointerSample HeadlessHost::readPointer() {
  if (endSignalled()) throw ProgramEnd{0};
  processReached(true);
  if (remaining_ == 0) {
    if (!peekLine()) endOfScript();
    applyMouseLine(takeLine());
  }
  --remaining_;
  PointerSample sample = current_;
  processReached(false);  // what follows waits for the program to take this state
  return sample;
}

void HeadlessHost::warpPointer(int x, int y) {
  current_.x = x;
  current_.y = y;
}

std::string HeadlessHost::readKey() {
  if (endSignalled()) throw ProgramEnd{0};
  processReached(true);
  if (keys_.empty()) return {};
  return takeKey();
}

HostRequest HeadlessHost::takeRequest() {
  HostRequest request = requests_.take();
  if (request.kind == HostRequest::Kind::None) return request;
  // The shots before it come first (in script order, so at the front), as
  // the screen now stands; those after it wait for one request less.
  std::size_t before = 0;
  while (before < pendingShots_.size() && pendingShots_[before].requestsAhead == 0)
    writeShot(pendingShots_[before++].path);
  pendingShots_.erase(pendingShots_.begin(),
                      pendingShots_.begin() + static_cast<std::ptrdiff_t>(before));
  for (PendingShot& shot : pendingShots_) --shot.requestsAhead;
  return request;
}

std::string HeadlessHost::waitKey() {
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waiting(waiting_);
  if (endSignalled()) throw ProgramEnd{0};
  processReached(true);
  while (keys_.empty()) {
    // Nobody reads the mouse while the program waits for a key: the states
    // still to come of the current line are passed over, and the mouse lines
    // up to the next key only change the current state.
    if (remaining_ > 0) {
      remaining_ = 0;
      processReached(true);
      continue;
    }
    if (!peekLine()) endOfScript();
    applyMouseLine(takeLine());
    remaining_ = 0;
    processReached(true);
  }
  return takeKey();
}

void HeadlessHost::flushKeys() {
  keys_.clear();
  for (PendingShot& shot : pendingShots_) shot.keysAhead = 0;
}

double HeadlessHost::timeOfDay() {
  if (clock_) return *clock_;
  if (options_.clock) return *options_.clock;
  return localTimeOfDay();
}

Date HeadlessHost::today() {
  if (options_.date) return *options_.date;
  return localDate();
}

}  // namespace kolvex
