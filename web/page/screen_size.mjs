// The screen's size on the page: whole-number scales where they fit, and
// the arrow and the text cursor placed over the screen at that scale.
import { SCREEN } from "./numbers.mjs";
import { keyboardDriving } from "./key_pointer.mjs";
import { placeLoupe } from "./loupe.mjs";
import { arrow, cursor, screenBox, screen, state } from "./state.mjs";

const stage = document.getElementById("stage");
let cssScale = 1;  // CSS pixels per screen pixel

export function currentScale() {
  return cssScale;
}

// Whole-number device-pixel scales while the whole screen fits at least
// 1:1; below that the largest scale that still shows all of it.
export function layout() {
  const ratio = window.devicePixelRatio || 1;
  const width = stage.clientWidth - 8;   // less the padding around the focus ring
  const height = stage.clientHeight - 8;
  if (width <= 0 || height <= 0) return;
  const fit = Math.min(width / SCREEN.width, height / SCREEN.height);
  const whole = Math.floor(fit * ratio);
  const sharp = fit >= 1 && whole >= 1;
  cssScale = sharp ? whole / ratio : fit;
  screenBox.classList.toggle("sharp", sharp);
  screen.style.width = `${SCREEN.width * cssScale}px`;
  screen.style.height = `${SCREEN.height * cssScale}px`;
  arrow.style.width = `${arrow.width * cssScale}px`;
  arrow.style.height = `${arrow.height * cssScale}px`;
  placeArrow();
  placeCursor();
  placeLoupe();
}

export function placeArrow() {
  const { pointer } = state;
  const near = state.inside || state.buttons !== 0 || keyboardDriving();
  arrow.style.display = pointer.shown && near ? "block" : "none";
  arrow.style.transform = `translate(${pointer.x * cssScale}px, ${pointer.y * cssScale}px)`;
}

// The text cursor blinks by a timer of two wake-ups a second while it is
// shown (a CSS animation would keep the browser drawing).
const BLINK_MS = 530;
let blinkTimer = 0;
export function blink(on) {
  clearInterval(blinkTimer);
  blinkTimer = 0;
  cursor.classList.remove("off");
  if (on && !document.hidden) {
    blinkTimer = setInterval(() => cursor.classList.toggle("off"), BLINK_MS);
  }
}

// The text cursor: the bottom two rows of its 8 x 16 cell.
export function placeCursor() {
  const { textCursor } = state;
  if (textCursor.shown !== cursor.classList.contains("on")) blink(textCursor.shown);
  cursor.classList.toggle("on", textCursor.shown);
  cursor.style.width = `${8 * cssScale}px`;
  cursor.style.height = `${2 * cssScale}px`;
  cursor.style.transform =
    `translate(${textCursor.x * cssScale}px, ${(textCursor.y + 14) * cssScale}px)`;
}

// The screen pixel under a pointer event, clamped into the screen.
export function screenPoint(event) {
  const rect = screen.getBoundingClientRect();
  const x = Math.floor(((event.clientX - rect.left) * SCREEN.width) / rect.width);
  const y = Math.floor(((event.clientY - rect.top) * SCREEN.height) / rect.height);
  return {
    x: Math.min(SCREEN.width - 1, Math.max(0, x)),
    y: Math.min(SCREEN.height - 1, Math.max(0, y)),
  };
}

// Laid out again when the stage changes size, and when the device pixel
// ratio does (zoom, another monitor), which changes the whole scales
// without changing the stage's size.
export function watchSize() {
  new ResizeObserver(layout).observe(stage);
  const watchRatio = () => {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", () => {
      layout();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  layout();
}
