#include "machine/line_input.h"

#include <algorithm>
#include <vector>

#include "machine/machine.h"
#include "text/keys.h"
#include "text/number_text.h"

namespace kolvex {
namespace {

using keys::kBackspace;
using keys::kEnter;
using keys::kEsc;

// Blanks the cell before the cursor and leaves the cursor on it. Typed
// characters stand in consecutive cells before the cursor (a scroll moves
// them up together with the cursor), so the one before column 1 is column 80
// of the row above.
void eraseLastCell(Screen& screen) {
  int row = screen.cursorRow();
  int column = screen.cursorColumn();
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = 80;
  } else {
    return;
  }
  screen.locate(row, column);
  screen.print(" ", false);
  screen.locate(row, column);
}

// Reads one typed line, echoing it from the cursor, until Enter. Printable
// characters (code page 437, 32 to 255) are added up to kMaxInputLine;
// Backspace takes back the last one; Esc takes back the whole line; extended
// keys and other control keys do nothing.
std::string readLine(Machine& machine) {
  std::string line;
  for (;;) {
    std::string key = machine.waitKey();
    if (key.size() != 1) continue;  // nothing, or an extended key ("\0" and its scan code)
    auto c = static_cast<unsigned char>(key[0]);
    if (c == kEnter) {
      machine.screen.print("", true);
      return line;
    }
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        eraseLastCell(machine.screen);
      }
    } else if (c == kEsc) {
      while (!line.empty()) {
        line.pop_back();
        eraseLastCell(machine.screen);
      }
    } else if (c >= 32 && line.size() < kMaxInputLine) {
      line.push_back(static_cast<char>(c));
      machine.screen.print(key, false);
    }
  }
}

// The same inside a dialogue's area: each character goes into its own cell,
// row by row from `column` to the area's last column; Enter leaves the
// cursor at `column` of the row below the answer (the caller checks that row).
std::string readLineInArea(Machine& machine, const InputArea& area, int column, int& lastRowUsed) {
  Screen& screen = machine.screen;
  std::string line;
  struct Cell {
    int row, column;
  };
  std::vector<Cell> cells;
  int row = screen.cursorRow(), col = screen.cursorColumn();
  const auto erase = [&] {
    line.pop_back();
    Cell cell = cells.back();
    cells.pop_back();
    screen.locate(cell.row, cell.column);
    screen.print(" ", false);
    row = cell.row;
    col = cell.column;
  };
  for (;;) {
    std::string key = machine.waitKey();
    if (key.size() != 1) continue;
    auto c = static_cast<unsigned char>(key[0]);
    if (c == kEnter) {
      lastRowUsed = row;
      return line;
    }
    if (c == kBackspace) {
      if (!line.empty()) erase();
    } else if (c == kEsc) {
      while (!line.empty()) erase();
    } else if (c >= 32 && line.size() < kMaxInputLine) {
      if (col > area.lastColumn) {
        if (row >= area.lastRow) continue;  // the area is full
        ++row;
        col = column;
      }
      screen.locate(row, col);
      screen.print(key, false);
      line.push_back(static_cast<char>(c));
      cells.push_back({row, col});
      ++col;
    }
  }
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

}  // namespace kolvex
