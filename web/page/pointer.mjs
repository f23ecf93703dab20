// The pointer: mouse, pen and touch on the screen, as the program's
// movements and button bits.
import { EventKind } from "./numbers.mjs";
import { push } from "./events.mjs";
import { blink, placeArrow, screenPoint } from "./screen_size.mjs";
import { screen, state } from "./state.mjs";

// The program's button bits: 1 left (or pen tip, or finger), 2 right (or
// the pen's barrel button), 4 middle; PointerEvent.buttons has the same.
function setButtons(event, next) {
  const p = screenPoint(event);
  if (next === state.buttons) {
    push({ kind: EventKind.Move, a: p.x, b: p.y });
    return;
  }
  state.buttons = next;
  push({ kind: EventKind.Buttons, a: p.x, b: p.y, c: state.buttons });
}

screen.addEventListener("pointerdown", (event) => {
  if (state.activePointer !== null && event.pointerId !== state.activePointer) return;
  event.preventDefault();
  state.activePointer = event.pointerId;
  screen.setPointerCapture(event.pointerId);
  screen.focus({ preventScroll: true });
  state.inside = true;
  setButtons(event, event.buttons & 7);
  placeArrow();
});
screen.addEventListener("pointermove", (event) => {
  if (state.activePointer !== null && event.pointerId !== state.activePointer) return;
  // A finger or pen hovering without touching: nothing to do.
  if (event.pointerType !== "mouse" && state.activePointer === null) return;
  state.inside = true;
  setButtons(event, event.buttons & 7);
});
function pointerEnded(event) {
  if (event.pointerId !== state.activePointer) return;
  setButtons(event, event.type === "pointercancel" ? 0 : event.buttons & 7);
  if (state.buttons === 0) state.activePointer = null;
}
screen.addEventListener("pointerup", pointerEnded);
screen.addEventListener("pointercancel", pointerEnded);
screen.addEventListener("lostpointercapture", () => {
  if (state.buttons !== 0) return;
  state.activePointer = null;
});
screen.addEventListener("pointerenter", () => {
  state.inside = true;
  placeArrow();
});
screen.addEventListener("pointerleave", () => {
  state.inside = false;
  placeArrow();
});
function releaseAll() {
  state.activePointer = null;
  if (state.buttons !== 0) {
    state.buttons = 0;
    push({ kind: EventKind.Buttons, a: state.pointer.x, b: state.pointer.y, c: 0 });
  }
}
window.addEventListener("blur", releaseAll);
document.addEventListener("visibilitychange", () => {
  if (document.hidden) releaseAll();
  blink(state.textCursor.shown);
});
screen.addEventListener("contextmenu", (event) => event.preventDefault());
// No double-tap zoom, no text selection by a long press.
screen.addEventListener("touchstart", (event) => event.preventDefault(), { passive: false });
