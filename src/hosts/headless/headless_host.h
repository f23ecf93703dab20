// The headless host: no window, input from a script (docs/scripting.md).
//
// How the script is read:
// - `move`, `down`, `up` and `state` each add one mouse state (the current
//   state changed); `poll N` adds N more of the current one. Every readPointer()
//   takes the next state; the pointer starts at the screen's centre with no
//   button down, and warpPointer() moves the current state's position.
// - The other lines take effect when the reading reaches them: once a read
//   has taken the last state of a mouse line, the lines after it up to the
//   next mouse line are carried out at once (keys into the keyboard buffer,
//   `clock` sets the time of day). Lines before the first mouse line are
//   carried out at the first read of any kind.
// - A `shot` shows what the program made of the lines before it: it is
//   written at the first present() after the program has taken every key
//   queued before it and the mouse state before it. A shot that a read
//   reaches before handing anything over (waitKey() reading on to a key) is
//   written at once, with the presentation handed over just before that read. Shots
//   still waiting when the run ends go out in finish().
// - A shot also waits for the requests (`undo`, `redo`, `open`, `save`) before it to
//   be taken, and a request is handed over only after the shots before it
//   are written: takeRequest() writes them with the presentation handed
//   over just before it (the main loop presents before each look).
// - waitKey() with an empty buffer reads on past mouse lines (they change
//   the current state without a read) to the next key.
// - `undo`, `redo`, `open FILE` and `save` (Ctrl+S) become requests of the host (takeRequest)
//   when the reading reaches them, served by the main loop after the pass
//   that read them; reached while a dialogue waits for typing or a key
//   (the presentation shows the text cursor, or in waitKey()), they are dropped,
//   as the window drops Ctrl+Z then.
// - A `date` line gives today() for the whole run unless --date is given.
// - readPointer() past the last state, and waitKey() with an empty buffer
//   and nothing left to read, end the run: ProgramEnd{0}.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/host_support.h"
#include "hosts/headless/script.h"
#include "machine/host.h"

namespace kolvex {

// Writes the presentation's screen to `path` as a picture; false, with `error` set,
// when it cannot. The host draws nothing itself: the caller chooses the format.
using ShotWriter = std::function<bool(const std::string& path, const Presentation& presentation,
                                      std::string* error)>;

struct HeadlessOptions {
  std::optional<Date> date;     // --date; else the system date
  std::optional<double> clock;  // --clock; else the system time of day
  ShotWriter writeShot;         // for `shot` lines; without one they are reported as errors
};

// Gives the script's lines in turn as the run reaches them; nothing at the end.
using ScriptSource = std::function<std::optional<ScriptLine>()>;

class HeadlessHost : public Host {
 public:
  // A script parsed whole.
  HeadlessHost(std::vector<ScriptLine> script, HeadlessOptions options);
  // A script read as the run goes (a ScriptReader's lines); `scriptDate` is
  // the date of its `date` line, found beforehand (checkScript, or a pipe's
  // first command).
  HeadlessHost(ScriptSource source, std::optional<Date> scriptDate, HeadlessOptions options);

  void present(const Presentation& presentation) override;
  PointerSample readPointer() override;
  void warpPointer(int x, int y) override;
  std::string readKey() override;
  std::string waitKey() override;
  void flushKeys() override;
  double timeOfDay() override;
  Date today() override;
  HostRequest takeRequest() override;
  void showPictureStatus(const PictureStatus& status) override { status_ = status; }
  void showNote(const std::string& text) override { notes_.push_back(text); }

  // The status the program last showed (what a window's title would say).
  const PictureStatus& pictureStatus() const { return status_; }
  // The notes shown, oldest first (what a window's title said for a moment).
  const std::vector<std::string>& notes() const { return notes_; }

  // Ends the run's output: writes the shots still waiting (a `shot` line
  // whose keys the program never took) with the last presentation. Call
  // it after a last present() once the program has ended.
  void finish();

  // Shots that could not be written ("path: reason"), for the caller to report.
  const std::vector<std::string>& shotErrors() const { return shotErrors_; }

 private:
  struct PendingShot {
    std::string path;
    std::size_t keysAhead;      // keys queued before the shot that the program has not taken yet
    std::size_t requestsAhead;  // requests queued before it that the main loop has not taken yet
  };

  bool isMouseLine(const ScriptLine& line) const;
  const ScriptLine* peekLine();  // the first line the reading has not reached, if any
  ScriptLine takeLine();         // that line, reached
  void applyMouseLine(const ScriptLine& line);
  void processReached(bool beforeTaking);
  std::string takeKey();
  void writeShot(const std::string& path);
  [[noreturn]] void endOfScript();

  ScriptSource source_;
  std::optional<ScriptLine> ahead_;  // the line peekLine() read from the source
  bool looked_ = false;              // whether ahead_ holds what the source gave last
  HeadlessOptions options_;
  std::vector<std::string> shotErrors_;
  long remaining_ = 0;  // reads left of the last mouse line reached
  KeyBuffer keys_;
  PointerSample current_{kScreenWidth / 2, kScreenHeight / 2, 0};
  std::optional<double> clock_;
  std::vector<PendingShot> pendingShots_;
  Presentation lastPresentation_;
  bool presented_ = false;
  bool waiting_ = false;  // in waitKey()
  RequestQueue requests_;
  PictureStatus status_;
  std::vector<std::string> notes_;
};

}  // namespace kolvex
