/*
 * Redraws the menu bar and, for some menus, rebinds the option slots. "DEFAULT" draws the frame
 * and the two titles; the other menus clear only the strip right of them, print there and lay the
 * tint over the result. Only "FILE" and "EDIT" bind slots here, so after "SHOW" the earlier ones
 * stay bound until the caller replaces them.
 */
#include "ui/menus.h"

#include <array>

#include "machine/errors.h"
#include "program/layout.h"
#include "ui/widgets.h"

namespace kolvex {

namespace {

// Lays the empty top bar back over the bar's inside: black turns colour 8,
// every other colour c turns c OR 8.
void putTopBar(Program& program) {
  // Called after the printing and the lines so that they are tinted too: colour 7 becomes 15,
  // while 14 already has the 8 bit and stays 14.
  program.screen.put(kTopBar.x1, kTopBar.y1, program.app.topBarImage, PutAction::Or);
}

// Clears the strip right of the two titles.
void clearStrip(Program& program) {
  const ScreenRect& strip = kMenuStrip;
  program.screen.fillBox(strip.x1, strip.y1, strip.x2, strip.y2, 0);
}

void divider(Program& program, float x) {
  program.screen.line(x, kMenuBarOutline.y1, x, kMenuBarOutline.y2, 14);
}

void bindSlots(Program& program, const std::array<OptionSlot, 4>& slots) {
  program.app.optionSlots = slots;
}

}  // namespace

void drawMenu(Program& program, const std::string& name, const std::string& title) {
  Screen& s = program.screen;
  if (name == "DEFAULT") {
    s.box(kMenuBarOutline.x1, kMenuBarOutline.y1, kMenuBarOutline.x2, kMenuBarOutline.y2, 14);
    // Colour 8 is what the bar's black becomes in putTopBar, so this sets the bar's shade.
    setDacColour(program, 8, 20, 25, 35);
    s.locate(2, 2);
    s.print("FILE", true);
    s.locate(2, 8);
    s.print("EDIT", true);
    divider(program, 100);
    divider(program, 50);
    putTopBar(program);
  } else if (name == "FILE") {
    clearStrip(program);
    s.locate(2, 20);
    s.print(" NEW   LOAD  SAVEAS   EXIT", true);
    for (float x : {320.0f, 365.0f, 250.0f, 200.0f, 150.0f}) divider(program, x);
    putTopBar(program);
    bindSlots(program, {{{"EXIT", 320, 7, 365, 32},
                         {"SAVEAS", 250, 7, 320, 32},
                         {"LOAD", 200, 7, 250, 32},
                         {"NEW", 150, 7, 200, 32}}});
  } else if (name == "EDIT") {
    clearStrip(program);
    s.locate(2, 20);
    s.print("Background      Present color is set to background", true);
    divider(program, 140);
    divider(program, 245);
    // The three empty slots clear what an earlier menu bound there, such as FILE's LOAD in slot 3.
    bindSlots(program, {{{"BACKGROUND", 140, 7, 245, 32}, {}, {}, {}}});
    putTopBar(program);
  } else if (name == "SHOW") {
    clearStrip(program);
    s.locate(2, 15);
    s.print(title, true);
    putTopBar(program);
  } else {
    raiseError(kCaseElseExpected, "drawMenu");
  }
}

}  // namespace kolvex
