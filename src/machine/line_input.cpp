#include "machine/line_input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "text/keys.h"
#include "text/number_text.h"

namespace kolvex {
namespace {

using keys::kBackspace;
using keys::kEnter;
using keys::kEsc;
// Extended keys ("\0" and the scan code) that move the typing point or
// delete at it.
constexpr unsigned char kScanHome = keys::kHome;
constexpr unsigned char kScanLeft = keys::kLeft;
constexpr unsigned char kScanRight = keys::kRight;
constexpr unsigned char kScanEnd = keys::kEnd;
constexpr unsigned char kScanDelete = keys::kDelete;

constexpr int kColumns = 80;

struct Cell {
  int row, column;
};

// The top-left pixel of a text cell.
int cellX(const Cell& cell) {
  return 8 * (cell.column - 1);
}
int cellY(const Cell& cell) {
  return 16 * (cell.row - 1);
}

// The cells of a line echoed from the cursor as the screen prints it: one
// after the other, on at column 1 of the next row past column 80, and below
// the last row the whole screen scrolls up (a scroll moves the cells up with
// it). Cells are counted from the top-left cell of the screen.
class StreamCells {
 public:
  explicit StreamCells(Screen& screen)
      : screen_(screen),
        lastRow_(screen.textRows()),
        start_((screen.cursorRow() - 1) * kColumns + screen.cursorColumn() - 1) {}

  std::size_t capacity() const { return kMaxInputLine; }

  // Prints line[from..] into its cells and `blanks` blanks after it, then
  // leaves the screen's cursor after the line's last character, where a
  // line end or a further character goes.
  void draw(std::string_view line, std::size_t from, std::size_t blanks) {
    std::string text(line.substr(from));
    text.append(blanks, ' ');
    if (!text.empty()) {
      const long first = start_ + static_cast<long>(from);
      // A cell below the last row is the one the cursor already stands
      // before (it is parked after the line's end).
      if (rowOf(first) <= lastRow_) screen_.locate(rowOf(first), columnOf(first));
      screen_.print(text, false);
      const long last = first + static_cast<long>(text.size()) - 1;
      const long printedAt = (screen_.cursorRow() - 1) * kColumns + screen_.cursorColumn() - 1 - 1;
      start_ -= last - printedAt;  // a whole row for each scroll
    }
    park(line);
  }

  // Where character i goes, or nothing while that cell is still below the
  // last row (the screen scrolls when it is typed).
  std::optional<Cell> cell(std::size_t i) const {
    const long at = start_ + static_cast<long>(i);
    if (rowOf(at) > lastRow_) return std::nullopt;
    return Cell{rowOf(at), columnOf(at)};
  }

 private:
  static int rowOf(long at) { return static_cast<int>(at / kColumns) + 1; }
  static int columnOf(long at) { return static_cast<int>(at % kColumns) + 1; }

  void park(std::string_view line) {
    if (auto next = cell(line.size())) {
      screen_.locate(next->row, next->column);
    } else if (!line.empty()) {
      // The line ends in the last cell of the last row: printing that
      // character again leaves the cursor after it without a scroll.
      const Cell last = *cell(line.size() - 1);
      screen_.locate(last.row, last.column);
      screen_.print(line.substr(line.size() - 1), false);
    }
  }

  Screen& screen_;
  const int lastRow_;
  long start_;  // the cell of character 0
};

// The cells of a line inside a dialogue's area: from the cursor to the
// area's last column, then row by row from `column`, up to the area's last
// cell.
class AreaCells {
 public:
  AreaCells(Screen& screen, const InputArea& area, int column) : screen_(screen) {
    int row = screen.cursorRow(), col = screen.cursorColumn();
    start_ = {row, std::min(col, kColumns)};
    while (cells_.size() < kMaxInputLine) {
      if (col > area.lastColumn) {
        if (row >= area.lastRow) break;
        ++row;
        col = column;
      }
      cells_.push_back({row, col});
      ++col;
    }
  }

  std::size_t capacity() const { return cells_.size(); }

  void draw(std::string_view line, std::size_t from, std::size_t blanks) {
    for (std::size_t i = from; i < line.size() + blanks; ++i) {
      screen_.locate(cells_[i].row, cells_[i].column);
      screen_.print(i < line.size() ? line.substr(i, 1) : std::string_view(" "), false);
    }
  }

  // Where character i goes; once the area is full, just after its last cell.
  std::optional<Cell> cell(std::size_t i) const {
    if (i < cells_.size()) return cells_[i];
    if (cells_.empty()) return start_;
    const Cell last = cells_.back();
    return Cell{last.row, std::min(last.column + 1, kColumns)};
  }

  // The row of the answer's last character (the question's row for none).
  int lastRow(std::size_t length) const {
    return length == 0 ? start_.row : cells_[length - 1].row;
  }

 private:
  Screen& screen_;
  Cell start_;
  std::vector<Cell> cells_;
};

// Reads one typed line into `cells` until Enter. Printable characters (code
// page 437, kFirstLineCharacter to 255) go in at the typing point; Left, Right, Home and End
// move it; Backspace takes back the character before it and Delete the one
// at it; Esc takes back the whole line; other extended and control keys do
// nothing. A character the line has no cell left for is refused
// (Machine::refuseKey). While it waits the typing point is shown
// (Machine::showTextCursor), for the host to draw over the frame.
template <typename Cells>
std::string editLine(Machine& machine, Cells& cells) {
  struct HideCursor {
    Machine& machine;
    ~HideCursor() { machine.hideTextCursor(); }
  } hideOnReturn{machine};
  std::string line;
  std::size_t caret = 0;
  for (;;) {
    if (auto at = cells.cell(caret))
      machine.showTextCursor(cellX(*at), cellY(*at));
    else
      machine.hideTextCursor();
    const std::string key = machine.waitKey();
    if (key.size() == 2 && key[0] == '\0') {
      switch (static_cast<unsigned char>(key[1])) {
        case kScanLeft:
          if (caret > 0) --caret;
          break;
        case kScanRight:
          if (caret < line.size()) ++caret;
          break;
        case kScanHome:
          caret = 0;
          break;
        case kScanEnd:
          caret = line.size();
          break;
        case kScanDelete:
          if (caret < line.size()) {
            line.erase(caret, 1);
            cells.draw(line, caret, 1);
          }
          break;
        default:
          break;
      }
      continue;
    }
    if (key.size() != 1) continue;  // nothing, or a key of another form
    const auto c = static_cast<unsigned char>(key[0]);
    if (c == kEnter) return line;
    if (c == kBackspace) {
      if (caret > 0) {
        line.erase(--caret, 1);
        cells.draw(line, caret, 1);
      }
    } else if (c == kEsc) {
      const std::size_t length = line.size();
      line.clear();
      caret = 0;
      cells.draw(line, 0, length);
    } else if (c >= kFirstLineCharacter) {
      if (line.size() >= cells.capacity()) {
        machine.refuseKey();
        continue;
      }
      line.insert(caret, 1, static_cast<char>(c));
      cells.draw(line, caret, 0);
      ++caret;
    }
  }
}

// Reads one typed line, echoing it from the cursor, until Enter, which moves
// the cursor to the next line.
std::string readLine(Machine& machine) {
  StreamCells cells(machine.screen);
  std::string line = editLine(machine, cells);
  machine.screen.print("", true);
  return line;
}

// The same inside a dialogue's area: each character goes into its own cell,
// row by row from `column` to the area's last column; Enter leaves the
// cursor at `column` of the row below the answer (the caller checks that row).
std::string readLineInArea(Machine& machine, const InputArea& area, int column, int& lastRowUsed) {
  AreaCells cells(machine.screen, area, column);
  std::string line = editLine(machine, cells);
  lastRowUsed = cells.lastRow(line.size());
  return line;
}

// Asks the question until `parse` accepts the answer. Without an area the
// prompt, the echo and "Redo from start" go through the screen's print, so
// they wrap past column 80 and, below the last row, scroll the screen up as
// any print does; with one they stay inside it (see InputArea).
template <typename Parse>
auto ask(Machine& machine, std::string_view prompt, const std::optional<InputArea>& area,
         Parse parse) {
  Screen& screen = machine.screen;
  if (!area) {
    for (;;) {
      screen.print(prompt, false);
      screen.print("? ", false);
      if (auto value = parse(readLine(machine))) return *value;
      screen.print("Redo from start", true);
    }
  }
  const int firstRow = screen.cursorRow(), column = screen.cursorColumn();
  for (;;) {
    screen.print(prompt, false);
    screen.print("? ", false);
    int lastRowUsed = firstRow;
    const std::string line = readLineInArea(machine, *area, column, lastRowUsed);
    if (auto value = parse(line)) {
      // Enter moves to the next line (never below the last: an area doesn't scroll).
      screen.locate(std::min(lastRowUsed + 1, 30), 1);
      return *value;
    }
    if (lastRowUsed + 2 <= area->lastRow) {
      screen.locate(lastRowUsed + 1, column);
      screen.print("Redo from start", false);
      screen.locate(lastRowUsed + 2, column);
      continue;
    }
    screen.fillBox(8 * (column - 1), 16 * (firstRow - 1), 8 * area->lastColumn - 1,
                   16 * area->lastRow - 1, 0);
    screen.locate(firstRow, column);
    if (firstRow < area->lastRow) {
      screen.print("Redo from start", false);
      screen.locate(firstRow + 1, column);
    } else {
      screen.print("Redo from start ", false);
    }
  }
}

}  // namespace

// An unquoted line is taken as it stands (double quotes inside it are plain
// characters). A quoted line gives what lies between its quotes; a line whose
// closing quote is missing gives the rest of the line. Anything after the
// closing quote other than blanks - a comma (a second item) or any other
// character - makes the line unfit, and it is asked again.
std::optional<std::string> parseTextItem(std::string_view line) {
  std::string_view s = trimBlanks(line);
  if (!s.empty() && s.front() == '"') {
    s.remove_prefix(1);
    std::size_t close = s.find('"');
    if (close == std::string_view::npos) return std::string(s);
    if (close + 1 != s.size()) return std::nullopt;
    return std::string(s.substr(0, close));
  }
  if (s.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(s);
}

// A value too large for single precision makes the line unfit; one too small
// reads as 0.
std::optional<float> parseNumberItem(std::string_view line) {
  std::string_view s = trimBlanks(line);
  if (s.empty()) return 0.0f;
  return numberTextToFloat(s);
}

std::string inputText(Machine& machine, std::string_view prompt, std::optional<InputArea> area) {
  return ask(machine, prompt, area, [](const std::string& line) { return parseTextItem(line); });
}

float inputNumber(Machine& machine, std::string_view prompt, std::optional<InputArea> area) {
  return ask(machine, prompt, area, [](const std::string& line) { return parseNumberItem(line); });
}

std::optional<float> inputNumberOrBlank(Machine& machine, std::string_view prompt,
                                        std::optional<InputArea> area) {
  return ask(machine, prompt, area, [](const std::string& line) {
    using Answer = std::optional<std::optional<float>>;
    if (trimBlanks(line).empty()) return Answer(std::optional<float>());
    const std::optional<float> number = parseNumberItem(line);
    return number ? Answer(number) : Answer();
  });
}

}  // namespace kolvex
