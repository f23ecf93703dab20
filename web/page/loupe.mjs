// The loupe over the screen: the program hands over its pixels (drawn by
// the same code as the desktop window's) and where its box stands; the page
// shows them on a canvas of their own over the screen, never on the
// screen's, and draws the grid between the enlarged pixels with lines one
// device pixel wide where each enlarged pixel is wide enough for one. F2,
// or the button, shows and hides it (the program decides).
import { LOUPE, RequestKind } from "./numbers.mjs";
import { request } from "./events.mjs";
import { currentScale } from "./screen_size.mjs";
import { screenBox, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

const canvas = document.createElement("canvas");
canvas.id = "loupe";
canvas.width = LOUPE.width;
canvas.height = LOUPE.height;
const context = canvas.getContext("2d", { alpha: false });
const image = context.createImageData(LOUPE.width, LOUPE.height);
// The grid: lines down between the columns, lines across between the rows.
const down = document.createElement("div");
const across = document.createElement("div");
for (const element of [canvas, down, across]) {
  element.className = "loupe";
  element.hidden = true;
  element.setAttribute("aria-hidden", "true");
  screenBox.append(element);
}
const button = document.getElementById("loupeButton");
button?.addEventListener("click", () => {
  request(RequestKind.Loupe);
});

let shown = null;  // { boxX, boxY } while shown

// A new run starts, or one ended: no loupe.
export function resetLoupe() {
  shown = null;
  button?.setAttribute("aria-pressed", "false");
  placeLoupe();
  testHooks.loupeShown(false);
}

export function showLoupe(on, x, y, boxX, boxY, rgba) {
  if (on) {
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
    shown = { boxX, boxY };
  } else {
    shown = null;
  }
  button?.setAttribute("aria-pressed", String(on));
  placeLoupe();
  testHooks.loupeShown(on, x, y, boxX, boxY);
}

// Placed (or hidden) at the screen's present scale.
export function placeLoupe() {
  const on = shown !== null && state.running;
  const scale = currentScale();
  for (const element of [canvas, down, across]) element.hidden = !on;
  if (!on) return;
  const place = (element, x, y, width, height) => {
    element.style.transform = `translate(${x * scale}px, ${y * scale}px)`;
    element.style.width = `${width * scale}px`;
    element.style.height = `${height * scale}px`;
  };
  const { boxX, boxY } = shown;
  place(canvas, boxX, boxY, LOUPE.width, LOUPE.height);
  const ratio = window.devicePixelRatio || 1;
  const grid = LOUPE.zoom * scale * ratio >= LOUPE.gridFrom;
  down.hidden = across.hidden = !grid;
  if (!grid) return;
  // The first line goes between the first two enlarged pixels.
  const step = LOUPE.zoom * scale, line = 1 / ratio;
  const left = boxX + LOUPE.inset, top = boxY + LOUPE.inset;
  place(down, left + LOUPE.zoom, top, LOUPE.shownWidth - LOUPE.zoom, LOUPE.shownHeight);
  place(across, left, top + LOUPE.zoom, LOUPE.shownWidth, LOUPE.shownHeight - LOUPE.zoom);
  const grey = `rgb(${LOUPE.gridLevel}, ${LOUPE.gridLevel}, ${LOUPE.gridLevel})`;
  down.style.backgroundImage = `linear-gradient(to right, ${grey} ${line}px, transparent ${line}px)`;
  down.style.backgroundSize = `${step}px 100%`;
  across.style.backgroundImage =
    `linear-gradient(to bottom, ${grey} ${line}px, transparent ${line}px)`;
  across.style.backgroundSize = `100% ${step}px`;
}
