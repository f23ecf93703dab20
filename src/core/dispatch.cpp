#include "core/dispatch.h"

#include <array>
#include <string_view>

#include "files/file_commands.h"
#include "machine/errors.h"
#include "program/layout.h"
#include "tools/canvas_tools.h"
#include "tools/filler.h"
#include "tools/thickness.h"
#include "tools/tool_registry.h"
#include "ui/menus.h"

namespace kolvex {

namespace {

// One entry of the command list: the name and what carries it out, a
// command of its own or a tool's routine.
struct Command {
  const char* name;
  void (*run)(Program&, DialogueBackup&);
  void (*tool)(Program&) = nullptr;
};

// A tool's command, from the tool registry.
constexpr Command toolCommand(ToolCode code) {
  const ToolRow& row = toolRow(code);
  return {row.command, nullptr, row.run};
}

template <int Colour>
void colourCommand(Program& p, DialogueBackup&) {
  selectColour(p, Colour);
}

template <void (*F)(Program&)>
void plain(Program& p, DialogueBackup&) {
  F(p);
}

void fileMenu(Program& p, DialogueBackup&) {
  drawMenu(p, "FILE", "");
}
void editMenu(Program& p, DialogueBackup&) {
  drawMenu(p, "EDIT", "");
}

// The command list in the order names are compared.
constexpr std::array<Command, 32> kCommands = {{
    toolCommand(kToolPaint),
    toolCommand(kToolBox),
    toolCommand(kToolCircle),
    {"FILL", plain<fillCommand>},
    toolCommand(kToolDraw),
    toolCommand(kToolLine),
    toolCommand(kToolText),
    {"BLUE", colourCommand<1>},
    {"GREEN", colourCommand<2>},
    {"LBLUE", colourCommand<3>},
    {"RED", colourCommand<4>},
    {"PINK", colourCommand<5>},
    {"ORANGE", colourCommand<6>},
    {"WHITE", colourCommand<15>},
    {"GREY", colourCommand<8>},
    {"YELLOW", colourCommand<14>},
    {"RGB", colourCommand<10>},
    {"BLACK", colourCommand<0>},
    {"BRRED", colourCommand<12>},
    {"BRBLUE", colourCommand<11>},
    {"FILE", fileMenu},
    {"EDIT", editMenu},
    {"NORMAL", plain<canvasPress>},
    {"NEW", plain<newCommand>},
    {"SAVEAS", saveAsCommand},
    {"LOAD", loadCommand},
    {"EXIT", plain<exitCommand>},
    {"FILLON", plain<fillOnCommand>},
    {"FILLOFF", plain<fillOffCommand>},
    {"BACKGROUND", plain<backgroundCommand>},
    toolCommand(kToolSpray),
    {"THICKNESS", plain<thicknessCommand>},
}};

constexpr bool sameName(const char* a, const char* b) {
  return std::string_view(a) == std::string_view(b);
}

// Every tool that a command selects has its place in the list.
constexpr bool everyToolListed() {
  for (const ToolRow& row : kTools) {
    if (!row.command) continue;
    bool listed = false;
    for (const Command& c : kCommands) listed = listed || sameName(c.name, row.command);
    if (!listed) return false;
  }
  return true;
}
static_assert(everyToolListed(), "a tool's command is missing from the dispatcher's list");

}  // namespace

void dispatchCommand(Program& program, const std::string& command) {
  const std::string name = command;  // our own copy: the command may rebind its slot
  DialogueBackup backup;             // released whenever we return
  for (const Command& c : kCommands) {
    if (name == c.name) {
      if (c.tool)
        c.tool(program);
      else
        c.run(program, backup);
      return;
    }
  }
  raiseError(kCaseElseExpected, "dispatchCommand");
}

void selectColour(Program& program, float colour) {
  program.app.colour = colour;
  const ScreenRect& swatch = kColourSwatch;
  program.screen.fillBox(swatch.x1, swatch.y1, swatch.x2, swatch.y2, colour);
}

}  // namespace kolvex
