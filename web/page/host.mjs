// What the web host calls (Module.kolvexHost; src/hosts/web/web_host.cpp
// and src/app/web_main.cpp): the screen drawn, the arrow and the text
// cursor shown, the picture and its status handed over, events taken, the
// waits for a key told.
import { CANVAS, SCREEN } from "./numbers.mjs";
import { nextEvent, park } from "./events.mjs";
import { updateTypeName } from "./opening.mjs";
import { pictureChanged } from "./pictures.mjs";
import { buttonReached } from "./key_pointer.mjs";
import { showLoupe } from "./loupe.mjs";
import { placeArrow, placeCursor, redrawView, setArrow } from "./screen_size.mjs";
import { context, cursor, screenBox, state } from "./state.mjs";
import { testHooks } from "./test_hooks.mjs";
import { waitingForKey } from "./typing.mjs";

// While a note is the title (host.note): its timer.
let noteTimer = 0;

export const host = {
  nextEvent,
  park,
  // The rectangles (x, y, width, height in `rects`) of the screen's RGBA
  // pixels that changed, read straight from the program's memory.
  drawScreen(rgba, rects) {
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    const image = new ImageData(pixels, SCREEN.width, SCREEN.height);
    for (let i = 0; i < rects.length; i += 4) {
      context.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    }
    redrawView(rects);
    testHooks.screenDrawn();
  },
  showLoupe,
  buttonReached,
  showPointer(shown, x, y) {
    state.pointer = { shown, x, y };
    placeArrow();
  },
  setArrow(rgba, width, height) {
    setArrow(new ImageData(new Uint8ClampedArray(rgba), width, height));
  },
  showTextCursor(shown, x, y, refused) {
    state.textCursor = { shown, x, y };
    placeCursor();
    testHooks.textCursorShown(shown, x, y);
    if (refused !== state.refusedKeys) {
      state.refusedKeys = refused;
      testHooks.keysRefused(refused);
      showRefusal();
    }
    updateTypeName();
  },
  pictureStatus(newTitle, kept) {
    state.title = newTitle;
    state.pictureKept = kept;
    if (!noteTimer) document.title = newTitle;
    testHooks.pictureKept(kept);
    pictureChanged();
  },
  // The picture as a pass of the main loop left it (no dialogue over it).
  picture(pixels, rgb, kept) {
    const colours = new Uint8Array(CANVAS.width * CANVAS.height);
    for (let y = 0; y < CANVAS.height; ++y) {
      const from = (CANVAS.y + y) * SCREEN.width + CANVAS.x;
      colours.set(pixels.subarray(from, from + CANVAS.width), y * CANVAS.width);
    }
    state.picture = { colours, width: CANVAS.width, height: CANVAS.height, rgb };
    state.pictureKept = kept;
    pictureChanged();
  },
  waitingForKey,
  // A word on a request that did nothing: the title for `ms`, then the
  // picture's title again.
  note(text, ms) {
    clearTimeout(noteTimer);
    document.title = text;
    noteTimer = setTimeout(() => {
      noteTimer = 0;
      document.title = state.title;
    }, ms);
  },
  started() {},
};

// A key the line input could not take: the cursor's cell flashes.
function showRefusal() {
  screenBox.animate(
    [{ boxShadow: "0 0 0 3px #ff5555" }, { boxShadow: "0 0 0 3px transparent" }],
    { duration: 250 });
  cursor.animate([{ background: "#ff5555" }, { background: "#fff" }], { duration: 250 });
}
