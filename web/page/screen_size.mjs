// The screen's size on the page: the largest that fits, at a whole number
// of device pixels per screen pixel where that leaves little unused, else
// drawn sharp at a fractional scale; the page's bar beside the screen on a
// wide viewport; and the arrow and the text cursor placed over the screen
// at its scale.
import { SCREEN } from "./numbers.mjs";
import { keyboardDriving } from "./key_pointer.mjs";
import { placeLoupe } from "./loupe.mjs";
import { arrow, cursor, screenBox, screen, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";

const stage = document.getElementById("stage");
const bar = document.getElementById("bar");
// The screen at a fractional scale: its pixels enlarged by a whole number
// (`prescale`) into the view's canvases, which the browser then shrinks
// smoothly to the screen's size. Each screen pixel keeps a sharp square with
// at most a device pixel of blend at its edges, where scaling 640 x 480
// straight to a fractional size would blur every pixel into its neighbours.
//
// The view is tiles of TILE x TILE screen pixels, each an image handed to
// a canvas of its own. A browser compositing without a GPU copies every 2D
// canvas on the page at every frame it makes, changed or not, where an
// image handed over is copied once, when it is new: so a stroke costs the
// enlarging and copy of the tile it touches, not a copy of the whole
// enlarged screen at each frame. A fractional scale is a multiple of 1/160
// device pixels, so every tile's edge falls on a device pixel and the tiles
// meet without a seam.
const TILE = 160;
const view = document.getElementById("view");
const tiles = [];  // { x, y (screen pixels), canvas, shown: its bitmaprenderer context }
let enlarged = null;  // a tile's pixels enlarged by the prescale (2D context)
let arrowPixels = null;  // the arrow's own pixels (ImageData)

let cssScale = 1;  // CSS pixels per screen pixel
let prescale = 0;  // 0: the screen canvas is shown itself, at a whole scale

export function currentScale() {
  return cssScale;
}

// A whole scale is taken while it leaves at most this part of the limiting
// side unused.
const WHOLE_SCALE_SLACK = 0.1;
const PADDING = 8;  // CSS pixels round the screen, room for its focus ring
// The bar goes beside the screen while the screen beside it still gets at
// least this part of the height it would have with no bar at all.
const BESIDE_KEEPS = 0.9;
const BESIDE_MIN = 176;  // CSS pixels: the bar beside the screen, narrowest
const BESIDE_MAX = 360;  // and widest

function placeBar() {
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  const heightBeside = ((width - BESIDE_MIN - PADDING) * SCREEN.height) / SCREEN.width;
  const beside = heightBeside >= BESIDE_KEEPS * (height - PADDING);
  document.body.classList.toggle("beside", beside);
  const room = width - PADDING - ((height - PADDING) * SCREEN.width) / SCREEN.height;
  const barWidth = `${Math.floor(Math.min(BESIDE_MAX, Math.max(BESIDE_MIN, room)))}px`;
  bar.style.width = beside ? barWidth : "";
  // The keys bar for typing by touch goes over the page's bar too.
  document.body.style.setProperty("--beside-width", beside ? barWidth : "auto");
}

// The scale for a stage of `width` x `height` CSS pixels at `ratio` device
// pixels per CSS pixel: { cssScale, prescale } (prescale 0: a whole scale).
export function chooseScale(width, height, ratio) {
  const fit = Math.min(width / SCREEN.width, height / SCREEN.height);
  const device = fit * ratio;
  const whole = Math.floor(device);
  if (whole >= 1 && whole >= (1 - WHOLE_SCALE_SLACK) * device) {
    return { cssScale: whole / ratio, prescale: 0 };
  }
  // A whole number of device pixels each way (640 x 480 times a multiple of
  // 1/160), so that the screen's last rows and columns end on a device
  // pixel as its first ones start on one.
  const snapped = Math.max(1 / 160, Math.floor(device * 160) / 160);
  return { cssScale: snapped / ratio, prescale: Math.max(1, Math.ceil(snapped)) };
}

export function layout() {
  placeBar();
  const ratio = window.devicePixelRatio || 1;
  const width = stage.clientWidth - PADDING;
  const height = stage.clientHeight - PADDING;
  if (width <= 0 || height <= 0) return;
  const chosen = chooseScale(width, height, ratio);
  cssScale = chosen.cssScale;
  screenBox.classList.toggle("sharp", chosen.prescale === 0);
  screenBox.classList.toggle("scaled", chosen.prescale !== 0);
  if (chosen.prescale !== prescale) {
    prescale = chosen.prescale;
    makeTiles();
    redrawView(null);
    drawArrow();
  }
  for (const box of [screen, view]) {
    box.style.width = `${SCREEN.width * cssScale}px`;
    box.style.height = `${SCREEN.height * cssScale}px`;
  }
  // Each tile shrunk by its transform, not by its CSS size: a box's size
  // is rounded to 1/64 CSS pixel, enough to move a tile's far edge off its
  // device pixel at some ratios, where a transform is kept exact.
  for (const { x, y, canvas } of tiles) {
    canvas.style.transform =
      `translate(${x * cssScale}px, ${y * cssScale}px) scale(${cssScale / prescale})`;
  }
  if (arrowPixels) {
    arrow.style.width = `${arrowPixels.width * cssScale}px`;
    arrow.style.height = `${arrowPixels.height * cssScale}px`;
  }
  placeArrow();
  placeCursor();
  placeLoupe();
}

// The view's tiles for the present prescale (none at a whole scale).
function makeTiles() {
  tiles.length = 0;
  view.replaceChildren();
  enlarged = null;
  if (prescale === 0) return;
  enlarged = new OffscreenCanvas(TILE * prescale, TILE * prescale)
    .getContext("2d", { alpha: false });
  for (let y = 0; y < SCREEN.height; y += TILE) {
    for (let x = 0; x < SCREEN.width; x += TILE) {
      const canvas = document.createElement("canvas");
      canvas.style.width = canvas.style.height = `${TILE * prescale}px`;
      tiles.push({ x, y, canvas, shown: canvas.getContext("bitmaprenderer"), stale: true });
      view.append(canvas);
    }
  }
}

// Marks the tiles that the rectangles of the screen (x, y, width, height
// in `rects`; null: all of it) touch, to be enlarged into the view once
// the host's call that brought them is done (the arrow it moves too).
export function redrawView(rects) {
  if (prescale === 0) return;
  if (!rects) rects = [0, 0, SCREEN.width, SCREEN.height];
  for (const tile of tiles) {
    for (let i = 0; i < rects.length && !tile.stale; i += 4) {
      tile.stale = rects[i] < tile.x + TILE && tile.x < rects[i] + rects[i + 2] &&
                   rects[i + 1] < tile.y + TILE && tile.y < rects[i + 1] + rects[i + 3];
    }
  }
  if (!redrawQueued) {
    redrawQueued = true;
    queueMicrotask(redrawTiles);
  }
}

let redrawQueued = false;

// The stale tiles enlarged, the arrow drawn over them where it stands.
function redrawTiles() {
  redrawQueued = false;
  const side = TILE * prescale;
  for (const tile of tiles) {
    if (!tile.stale) continue;
    tile.stale = false;
    enlarged.imageSmoothingEnabled = false;
    enlarged.drawImage(screen, tile.x, tile.y, TILE, TILE, 0, 0, side, side);
    if (arrowBox) {
      enlarged.drawImage(arrow, (arrowBox[0] - tile.x) * prescale,
                         (arrowBox[1] - tile.y) * prescale);
    }
    tile.shown.transferFromImageBitmap(enlarged.canvas.transferToImageBitmap());
  }
}

// The arrow's pixels, enlarged like the screen's where it is drawn sharp.
export function setArrow(pixels) {
  arrowPixels = pixels;
  drawArrow();
  layout();
}

function drawArrow() {
  if (!arrowPixels) return;
  const k = Math.max(1, prescale);
  const source = new OffscreenCanvas(arrowPixels.width, arrowPixels.height);
  source.getContext("2d").putImageData(arrowPixels, 0, 0);
  arrow.width = arrowPixels.width * k;
  arrow.height = arrowPixels.height * k;
  const context = arrow.getContext("2d");
  context.imageSmoothingEnabled = false;
  context.drawImage(source, 0, 0, arrow.width, arrow.height);
}

// The arrow: at a whole scale an element of its own, moved by the
// compositor; at a fractional one drawn into the view's tiles over the
// screen's pixels, since moving an element costs a frame's style and
// compositing where the tile under a stroke is enlarged anyway.
let arrowBox = null;  // [x, y, width, height]: the arrow in the tiles, if drawn there
let arrowPlace = "";  // the arrow element's transform now

export function placeArrow() {
  const { pointer } = state;
  const near = state.inside || state.buttons !== 0 || keyboardDriving();
  const shown = pointer.shown && near;
  testHooks.arrowShown(shown);
  const inTiles = prescale !== 0 && arrowPixels !== null;
  const box = inTiles && shown ? [pointer.x, pointer.y, arrowPixels.width, arrowPixels.height]
                               : null;
  if (String(box) !== String(arrowBox)) {
    redrawView([...(arrowBox || []), ...(box || [])]);
    arrowBox = box;
  }
  const display = shown && !inTiles ? "block" : "none";
  const place = `translate(${pointer.x * cssScale}px, ${pointer.y * cssScale}px)`;
  if (display === "block" && place !== arrowPlace) {
    arrowPlace = place;
    arrow.style.transform = place;
  }
  if (arrow.style.display !== display) arrow.style.display = display;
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
  window.addEventListener("resize", layout);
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
