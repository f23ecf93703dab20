// The undo history: each step kept as the pixels it changed, compressed.
//
// A step is held as one code per screen pixel, 0 where the pixel did not
// change and (before << 4) | after where it did, run-length coded: a run of
// equal codes is a count and one byte, anything else is kept as it is. A
// box costs a few hundred bytes, a step that changed every pixel of the
// screen a little over one byte a pixel at most. The menu bar's inside and
// the colour swatch show the state record, which undo leaves alone: their
// pixels never count as changed. The picture is the canvas and the colour
// registers: the pixels around the canvas (the menu bar's edges, the panels)
// are put back with a step that changed the picture, but the program's own
// drawing there (a menu drawing the bar's edge again) makes no step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/host.h"
#include "program/layout.h"

namespace kolvex {

// What undo puts back: the screen's pixels (colour numbers 0-15) and the
// 16 colour registers.
struct ScreenImage {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<Rgb6, 16> palette{};
};

// The pixels undo leaves as they are (corners inclusive).
// the menu bar's inside and the colour swatch, which show the state record.
inline constexpr const ScreenRect& kUndoMenuBar = kTopBar;
inline constexpr const ScreenRect& kUndoSwatch = kColourSwatch;
bool leftByUndo(int x, int y);

struct HistoryLimits {
  std::size_t steps = 1000;       // the most steps kept
  std::size_t bytes = 64u << 20;  // the most memory they may take
};

class History {
 public:
  explicit History(HistoryLimits limits = {});

  // Records the step from `before` to `after` when a pixel of the canvas
  // or a register differs; what could have been
  // redone is dropped. The oldest steps go when the limits are passed (the
  // newest step always stays). Returns whether a step was recorded.
  bool record(const ScreenImage& before, const ScreenImage& after);

  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < steps_.size(); }
  // Puts the pixels and registers of the last step done back in `picture`
  // as they were before it; false when there is none.
  bool undo(ScreenImage& picture);
  // Does the first step undone again; false when there is none.
  bool redo(ScreenImage& picture);

  // Which picture the history stands at: 0 at the start, each recorded
  // step a new number. Equal positions: the same picture.
  std::uint64_t position() const { return done_ > 0 ? steps_[done_ - 1].id : baseId_; }
  // The position with every step kept undone; later steps have greater ones.
  std::uint64_t oldestPosition() const { return baseId_; }

  std::size_t steps() const { return steps_.size(); }
  std::size_t bytes() const { return bytes_; }  // the memory the steps take

 private:
  struct Step {
    std::uint64_t id;
    std::vector<std::uint8_t> codes;  // the run-length coded pixel codes
    std::array<Rgb6, 16> before, after;
  };
  static std::size_t stepBytes(const Step& step) { return sizeof(Step) + step.codes.capacity(); }
  void dropOldest();

  HistoryLimits limits_;
  std::deque<Step> steps_;
  std::size_t done_ = 0;  // steps_[0, done_) are done, the rest undone
  std::size_t bytes_ = 0;
  std::uint64_t nextId_ = 1, baseId_ = 0;
};

}  // namespace kolvex
