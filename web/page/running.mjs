// Running: one run of the program from start-up to its end, the page's
// controls and status line set for each, and "Start again".
import { clearEvents } from "./events.mjs";
import { setUpFolder, showFiles } from "./folder.mjs";
import { host } from "./host.mjs";
import { forgetPending } from "./opening.mjs";
import { newRun, offerRestore, pictureAtEnd } from "./pictures.mjs";
import { placeArrow, placeCursor } from "./screen_size.mjs";
import { screen, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";
import { runEnded } from "./typing.mjs";

const statusLine = document.getElementById("status");
const endedLine = document.getElementById("ended");
const exitStatus = document.getElementById("exitStatus");
const restartButton = document.getElementById("restart");

export async function start() {
  endedLine.hidden = true;
  exitStatus.textContent = "";
  statusLine.textContent = "Running";
  testHooks.runStarting();
  clearEvents();
  state.buttons = 0;
  state.activePointer = null;
  state.picture = null;
  state.pictureKept = true;
  state.restored = false;
  state.savedSinceRestore = false;
  newRun();
  state.textCursor = { shown: false, x: 0, y: 0 };
  state.refusedKeys = 0;
  placeCursor();
  let status = 0;
  let failure = null;
  try {
    state.module = await createKolvex({
      kolvexHost: host,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    await setUpFolder(state.module.FS);
    await offerRestore();
    state.running = true;
    testHooks.runRunning();
    screen.focus({ preventScroll: true });
    status = await state.module.ccall("kolvex_run", "number", [], [], { async: true });
  } catch (error) {
    failure = error;
    console.error(error);
  }
  state.running = false;
  pictureAtEnd();
  forgetPending();
  runEnded();
  showFiles();
  state.pointer.shown = false;
  state.textCursor.shown = false;
  placeArrow();
  placeCursor();
  statusLine.textContent = "";
  if (failure) exitStatus.textContent = `(stopped: ${failure.message || failure})`;
  else if (status !== 0) exitStatus.textContent = `(exit status ${status})`;
  endedLine.hidden = false;
  testHooks.runEnded(status);
}

restartButton.addEventListener("click", () => {
  start();
});
