// The screen facility: the 640 x 480 screen of colour numbers 0-15, its 16
// DAC registers, drawing, image blocks and text in 8 x 16 cells.
//
// Coordinates and colours come in as numbers (the program keeps its state in
// single precision) and are rounded to the nearest integer, halves to even.
// Drawing is clipped to the screen. Errors are raised as ProgramError:
// 5 "Illegal function call", 7 "Out of memory".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "machine/host.h"
#include "machine/screen_damage.h"

namespace kolvex {

// How put combines a block with the screen (the numbers are fixed).
enum class PutAction : int { Or = 0, And = 1, Preset = 2, Pset = 3, Xor = 4 };

// Image block layout, in bytes: width (16-bit LE), height (16-bit LE), then
// for each row from the top the plane rows 0, 1, 2, 3 (plane k holds bit k of
// each pixel's colour), each ceil(width / 8) bytes, leftmost pixel in bit 7,
// bits past the width 0. Blocks live in arrays of four-byte elements (element
// 0 = width | height << 16) or of two-byte elements, little-endian.
std::size_t imageBlockBytes(int width, int height);

class Screen {
 public:
  Screen();

  // Mode 12: 640 x 480 graphics, screen cleared, standard palette (levels 0,
  // 21, 42, 63; colour 6 is 42, 21, 0), text colour 15, cursor at row 1,
  // column 1. Mode 0: the 80 x 25 text screen, cleared, light grey on black;
  // its cells are shown in the top 640 x 400 pixels. Other modes: error 5.
  void setMode(int mode);
  int mode() const { return mode_; }

  // All pixels colour 0; cursor to row 1, column 1.
  void clear();

  // Drawing. Colours are taken modulo 16. Corners are included.
  void pset(double x, double y, double colour);
  void line(double x1, double y1, double x2, double y2, double colour);
  void box(double x1, double y1, double x2, double y2, double colour);
  void fillBox(double x1, double y1, double x2, double y2, double colour);
  // Full circle, square pixels; radius 0 is the centre pixel; radius < 0: error 5.
  void circle(double cx, double cy, double radius, double colour);
  // Colours the 4-connected region of pixels not of the border colour that
  // holds (x, y). Start off screen, or on a border pixel: nothing.
  void floodFill(double x, double y, double fill, double border);

  // Copies the rectangle (corners in any order, clipped to nothing: it must
  // lie on the screen, else error 5) into `storage` as an image block.
  // Storage too small for the block: error 5. Bytes after the block are untouched.
  void copyOut(double x1, double y1, double x2, double y2, std::span<std::int32_t> storage);
  void copyOut(double x1, double y1, double x2, double y2, std::span<std::int16_t> storage);
  // Puts the block held in `block` with its top-left corner at (x, y). The
  // block must lie wholly on the screen and be wholly inside `block`, else
  // error 5.
  void put(double x, double y, std::span<const std::int32_t> block, PutAction action);
  void put(double x, double y, std::span<const std::int16_t> block, PutAction action);

  // DAC registers (levels taken modulo 64).
  void setDac(int index, int red, int green, int blue);
  Rgb6 dac(int index) const { return palette_[index & 15]; }

  // Text. Text colour 0-15, else error 5. Cursor row 1-30 (1-25 in mode 0),
  // column 1-80, else error 5.
  void setTextColour(double colour);
  int textColour() const { return textColour_; }
  // The rows of text cells: 30 in mode 12, 25 in mode 0.
  int textRows() const { return mode_ == 0 ? 25 : 30; }
  void locate(double row, double column);
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Prints code page 437 characters from the cursor; each cell is overwritten
  // whole (glyph in the text colour on colour 0). Past column 80 the text
  // goes on at column 1 of the next row; a line end moves to column 1 of the
  // next row. Below the last row the whole screen scrolls up one row (16
  // pixels) and the new bottom row is cleared, as the classic text output did.
  void print(std::string_view text, bool lineEnd);
  // An integer prints as a minus sign or a blank, its digits, one blank.
  void printNumber(long value, bool lineEnd);
  // Moves to column 1 of the next row unless the cursor is already at column 1.
  void newLineIfNeeded();

  // Reading the screen.
  std::uint8_t pixel(int x, int y) const;  // off screen: 0
  const std::uint8_t* pixels() const { return pixels_.data(); }
  const Rgb6* palette() const { return palette_.data(); }
  std::uint64_t generation() const { return generation_; }
  // What changed since the previous call (Presentation::damage), and forgets it.
  ScreenDamage takeDamage();

  // A whole copy of what the screen shows, to put back after a failed command.
  struct Snapshot {
    std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels;
    std::array<Rgb6, 16> palette;
    int mode, textColour, row, column;
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& snap);

 private:
  void copyOutBytes(double x1, double y1, double x2, double y2, std::span<std::byte> storage);
  // A change to every pixel (or the palette); to the pixels from (x0, y0)
  // to (x1, y1), corners included.
  void touch() {
    ++generation_;
    damage_.addAll();
  }
  void touch(long long x0, long long y0, long long x1, long long y1) {
    ++generation_;
    damage_.addCorners(x0, y0, x1, y1);
  }
  void touchBlock(double x, double y, const std::uint8_t* data);
  void scrollUp();
  void putGlyph(int row, int column, unsigned char ch);

  // The pixels, row by row from the top: an allocation of their own, sized
  // once, so that a write past either end of the screen meets the heap's
  // guard bytes (under AddressSanitizer) rather than the members beside it.
  std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight);
  std::array<Rgb6, 16> palette_{};
  std::uint64_t generation_ = 1;
  ScreenDamage damage_;
  int mode_ = 12;
  int textColour_ = 15;
  int row_ = 1, column_ = 1;
};

// The 8 x 16 glyph of a code page 437 character: 16 rows, bit 7 leftmost.
std::span<const std::uint8_t, 16> glyph(unsigned char ch);

}  // namespace kolvex
