/*
 * Brings up the opening screen in mode 12: panels, canvas outline, top bar and menus in turn, then
 * shows the mouse and sets the starting colour and brush radius.
 */
#include "core/start_up.h"

#include "mouse/mouse_commands.h"
#include "mouse/mouse_gateway.h"
#include "os/clock.h"
#include "program/layout.h"
#include "ui/menus.h"
#include "ui/panels.h"

namespace kolvex {

void startUp(Program& program) {
  Screen& s = program.screen;
  AppState& app = program.app;
  s.setMode(12);
  loadMouseRoutine(program);
  s.setMode(12);
  s.clear();
  s.setMode(12);
  app.dateText = formatDate(program.machine.today());
  drawPanel(program, "LEFT");
  drawPanel(program, "DOWN");
  drawPanel(program, "TOP");
  s.box(kCanvasOutline.x1, kCanvasOutline.y1, kCanvasOutline.x2, kCanvasOutline.y2, 14);
  s.fillBox(kTopBar.x1, kTopBar.y1, kTopBar.x2, kTopBar.y2, 8);
  // Copied before the menus are drawn, so topBarImage holds the plain filled bar without any menu
  // text on it.
  s.copyOut(kTopBar.x1, kTopBar.y1, kTopBar.x2, kTopBar.y2, app.topBarImage);
  drawMenu(program, "DEFAULT", "");
  drawMenu(program, "FILE", "");
  drawMenu(program, "SHOW", "      Welcome to Kolvex 2.0 - Quorvel Danti");
  mouseCommand(program, "show");
  app.colour = 15;
  app.brushRadius = 5;
}

}  // namespace kolvex
