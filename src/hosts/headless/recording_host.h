// A host wrapped so that the session's input is written down as it goes:
// the script (docs/scripting.md) that replays the session headless to the
// same screen.
//
// Every call goes to the wrapped host; what it hands the program is
// written as script lines, each flushed at once (the command line writes
// them to the recording's temporary file, which takes the recording's name
// when the run ends):
// - a pointer reading that differs from the state before it: `move X Y`
//   (position only), `down B` / `up B` (one button only) or `state X Y B`
//   (anything else), so that each reading is one state on replay; readings
//   equal to the state before it: `poll N`, written once the run of equal
//   readings ends (by another line or by finish());
// - every key the program takes, by readKey() or waitKey(), as `key K`,
//   right after the reading before it: replay puts it in the buffer when
//   that reading has been taken, in the same order;
// - a time of day different from the last one written: `clock S` (17
//   significant digits, which read back to the same double);
// - the date: a `date MM-DD-YYYY` line;
// - every request the main loop takes (takeRequest): `undo`, `redo`,
//   `open FILE` or `save`, right after the pointer reading of the pass it followed.
// After flushKeys(), a key the program waits for is preceded by `poll 1`:
// replay's wait passes over it, and the key is not put in the buffer before
// the flush empties it.
//
// What the program never does cannot be replayed: more than one clock value
// between two pointer readings, or a key taken without waiting between a
// flush and the next pointer reading.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "machine/host.h"

namespace kolvex {

class RecordingHost : public Host {
 public:
  // Writes to `out`, which must outlive this host.
  RecordingHost(Host& inner, std::ostream& out);
  ~RecordingHost() override;

  void present(const Presentation& presentation) override;
  PointerSample readPointer() override;
  void warpPointer(int x, int y) override;
  std::string readKey() override;
  std::string waitKey() override;
  void flushKeys() override;
  double timeOfDay() override;
  Date today() override;
  HostRequest takeRequest() override;
  void showPictureStatus(const PictureStatus& status) override { inner_.showPictureStatus(status); }
  void showNote(const std::string& text) override { inner_.showNote(text); }

  // Writes a comment line ("# text").
  void comment(const std::string& text);
  // Writes what is still held back (the count of equal readings). Called
  // by the destructor too; lines after it start a new count.
  void finish();
  // True once a line could not be written.
  bool failed() const { return failed_; }

 private:
  void writeLine(const std::string& line);
  void writePolls();
  void noteKey(const std::string& key);

  Host& inner_;
  std::ostream& out_;
  PointerSample state_{kScreenWidth / 2, kScreenHeight / 2, 0};  // as replay starts
  long polls_ = 0;
  bool flushed_ = false;  // keys were flushed since the last pointer reading
  std::optional<double> clock_;
  bool dateWritten_ = false;
  bool failed_ = false;
};

// How a key of the program (one character, or "\0" and a scan code) is
// written after `key` in a script.
std::string scriptKeyName(const std::string& key);

}  // namespace kolvex
