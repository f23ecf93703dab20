// The enlarged view against a plain enlargement, in Debian's chromium
// driven by playwright-core: at a fractional scale the page enlarges only
// the tiles that changed and draws the arrow into them
// (page/screen_size.mjs). After random changes of the screen and moves of
// the arrow, with rectangles on and across the tiles' edges and corners,
// the tiles together must equal the whole screen enlarged with the arrow
// over it.
//
//   node --test view_tiles.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import { test } from "node:test";

import { startPage, usePage } from "./screen_test_support.mjs";

const served = usePage(["index.html"]);

// In the page: `rounds` of random changes, each round compared; returns
// the prescale and, for each round, how many pixels differed.
async function randomChanges({ seed, rounds }) {
  const { redrawView, placeArrow } = await import("./page/screen_size.mjs");
  const { state } = await import("./page/state.mjs");
  let s = seed;
  const random = (n) => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return Math.floor((s / 2147483648) * n);
  };
  // Coordinates near the tiles' edges (every 160 pixels) as often as not.
  const near = (limit) => {
    if (random(2)) return random(limit + 1);
    const edge = 160 * random(Math.floor(limit / 160) + 1) + random(5) - 2;
    return Math.min(limit, Math.max(0, edge));
  };
  const screen = document.getElementById("screen");
  const context = screen.getContext("2d");
  const arrow = document.getElementById("arrow");
  const tiles = [...document.getElementById("view").children];
  const side = parseInt(tiles[0].style.width, 10);
  const prescale = side / 160;
  const compose = (parts) => {
    const canvas = new OffscreenCanvas(640 * prescale, 480 * prescale);
    const c = canvas.getContext("2d");
    c.imageSmoothingEnabled = false;
    parts(c);
    return c.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  // The arrow shown wherever the pointer is, as with the mouse over the screen.
  state.inside = true;
  placeArrow();
  const differing = [];
  for (let round = 0; round < rounds; ++round) {
    for (let change = random(6) + 1; change > 0; --change) {
      if (random(3)) {
        const x0 = near(639), y0 = near(479);
        const x1 = Math.min(640, Math.max(x0 + 1, near(640))), y1 = Math.min(480, Math.max(y0 + 1, near(480)));
        context.fillStyle = `rgb(${random(256)},${random(256)},${random(256)})`;
        context.fillRect(x0, y0, x1 - x0, y1 - y0);
        redrawView([x0, y0, x1 - x0, y1 - y0]);
      } else {
        state.pointer = { shown: random(4) > 0, x: near(639), y: near(479) };
        state.inside = true;
        placeArrow();
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    const shown = compose((c) => {
      tiles.forEach((tile, i) => c.drawImage(tile, (i % 4) * side, Math.floor(i / 4) * side, side, side));
    });
    const plain = compose((c) => {
      c.drawImage(screen, 0, 0, 640 * prescale, 480 * prescale);
      if (state.pointer.shown) c.drawImage(arrow, state.pointer.x * prescale, state.pointer.y * prescale);
    });
    let count = 0;
    for (let i = 0; i < plain.length; i += 4) {
      if (shown[i] !== plain[i] || shown[i + 1] !== plain[i + 1] || shown[i + 2] !== plain[i + 2]) ++count;
    }
    differing.push(count);
  }
  return { prescale, differing };
}

for (const { ratio, prescale } of [{ ratio: 1, prescale: 2 }, { ratio: 2, prescale: 4 }]) {
  test(`tiles equal a plain enlargement at DPR ${ratio}`, { timeout: 60000 }, async (t) => {
    const { page } = await startPage(served, t, { options: { deviceScaleFactor: ratio } });
    const seen = await page.evaluate(randomChanges, { seed: 12345 + ratio, rounds: 40 });
    assert.equal(seen.prescale, prescale, "the view's prescale");
    assert.ok(seen.differing.every((n) => n === 0), `pixels differing in each round: ${seen.differing}`);
  });
}
