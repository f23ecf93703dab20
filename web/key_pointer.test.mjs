// The page's loupe and its keyboard pointer, in Debian's chromium driven by
// playwright-core: F2 and the Loupe button show the loupe over the screen
// (never on the screen's own canvas), with the grid where the device
// pixels allow; a colour chosen, a box drawn and a file saved with the
// keyboard alone, no mouse event at all; Tab lets the focus go on past the
// last button.
//
//   node --test key_pointer.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { same, startPage, usePage, waitFor } from "./screen_test_support.mjs";

const BLACK = [0, 0, 0];
const RED = [170, 0, 0];

const served = usePage(["index.html", "kolvex.js", "kolvex.wasm", "kolvex_page.js"]);

// A new context with the page started, its errors kept, and a count of
// the mouse events that reached the screen.
async function openPage(t, options = {}) {
  const { page } = await startPage(served, t, { options });
  await page.evaluate(() => {
    window.mouseEvents = 0;
    for (const kind of ["pointerdown", "pointermove", "pointerup", "mousedown", "mousemove"])
      document.getElementById("screen").addEventListener(kind, () => ++window.mouseEvents);
  });
  // The screen's focus, as Tab from the page's controls gives it.
  await page.focus("#screen");
  return page;
}

async function canvasPixels(page, id, x, y, w = 1, h = 1) {
  return page.evaluate(
    ([id, x, y, w, h]) => {
      const data = document.getElementById(id).getContext("2d").getImageData(x, y, w, h).data;
      const out = [];
      for (let i = 0; i < data.length; i += 4) out.push([data[i], data[i + 1], data[i + 2]]);
      return out;
    },
    [id, x, y, w, h]);
}

async function pixel(page, x, y) {
  return (await canvasPixels(page, "screen", x, y))[0];
}

const dataset = (page, key) => page.evaluate((k) => document.body.dataset[k] || "", key);

// Presses `key` `n` times, a little apart, as a user would.
async function press(page, key, n = 1) {
  for (let i = 0; i < n; ++i) await page.keyboard.press(key, { delay: 5 });
}

// Moves the pointer by (dx, dy) screen pixels, eight at a time with Shift
// and the rest one at a time.
async function moveBy(page, dx, dy) {
  for (const [d, key] of [[dx, dx < 0 ? "ArrowLeft" : "ArrowRight"],
                          [dy, dy < 0 ? "ArrowUp" : "ArrowDown"]]) {
    const n = Math.abs(d);
    await press(page, `Shift+${key}`, Math.floor(n / 8));
    await press(page, key, n % 8);
  }
}

// RED, then Box, by Tab and Space (the screen focused, the pointer on the
// canvas): the pointer stays on Box, (30, 120).
async function redBoxTool(page) {
  await press(page, "ArrowRight");  // the keyboard drives the pointer from now on
  await press(page, "Tab", 12);     // Paint, then eleven on: RED
  await press(page, " ");
  await waitFor("the swatch red", async () => same(await pixel(page, 30, 350), RED));
  await press(page, "Shift+Tab", 10);  // Box
  await press(page, " ");
}

// A box dragged from the pointer (dx, dy) on with Space held.
async function dragBy(page, dx, dy) {
  await page.keyboard.down(" ");
  // A moment, as a hand takes one: a drag starts where the program first
  // looks after the press (a mouse moved at once moves the start too).
  await page.waitForTimeout(150);
  await moveBy(page, dx, dy);
  await page.keyboard.up(" ");
}

for (const { ratio, grid } of [{ ratio: 1, grid: false }, { ratio: 2, grid: true }]) {
  test(`F2 and the button show the loupe over the screen at device ratio ${ratio}`,
       { timeout: 60000 }, async (t) => {
    const page = await openPage(t, { deviceScaleFactor: ratio });
    // A red box first, for the loupe to show: from (300, 220) to (340, 260).
    await redBoxTool(page);
    await moveBy(page, 270, 100);
    await dragBy(page, 40, 40);
    await waitFor("the box", async () => same(await pixel(page, 320, 220), RED));

    const screenBefore = await canvasPixels(page, "screen", 0, 0, 640, 480);
    await press(page, "F2");
    // The pointer at (340, 260): the box top left.
    await waitFor("the loupe", async () => (await dataset(page, "loupe")) === "340,260,0,0");
    assert.ok(await page.locator("#loupe").isVisible(), "the loupe's canvas shows");
    const screenBox = await page.locator("#screen").boundingBox();
    const loupeBox = await page.locator("#loupe").boundingBox();
    const scale = screenBox.width / 640;
    assert.ok(Math.abs(loupeBox.x - screenBox.x) < 1 && Math.abs(loupeBox.y - screenBox.y) < 1,
              "at the screen's top-left corner");
    assert.ok(Math.abs(loupeBox.width - 322 * scale) < 1, "322 screen pixels wide");
    // Each enlarged pixel is a screen pixel 4 times over, from (300, 230)
    // on: 40 and 30 before the pointer.
    const enlarged = await canvasPixels(page, "loupe", 1, 1, 320, 240);
    for (let ly = 0; ly < 240; ly += 7) {
      for (let lx = 0; lx < 320; lx += 5) {
        const ring = lx >= 159 && lx <= 164 && ly >= 119 && ly <= 124 &&
                     (lx === 159 || lx === 164 || ly === 119 || ly === 124);
        if (ring) continue;
        const want = screenBefore[(230 + Math.floor(ly / 4)) * 640 + 300 + Math.floor(lx / 4)];
        assert.deepEqual(enlarged[ly * 320 + lx], want, `enlarged pixel ${lx}, ${ly}`);
      }
    }
    // The box's right side, x 340, runs down the middle of the loupe.
    assert.deepEqual(enlarged[10 * 320 + 160], RED);
    // The grid, only where an enlarged pixel is 8 device pixels or more.
    assert.equal(await page.locator(".loupe").nth(1).isVisible(), grid, "the grid down");
    assert.equal(await page.locator(".loupe").nth(2).isVisible(), grid, "the grid across");
    // The program's screen itself never holds the loupe.
    assert.deepEqual(await canvasPixels(page, "screen", 0, 0, 640, 480), screenBefore);

    // It follows the pointer: across the middle it goes to the other side.
    await moveBy(page, -32, -32);
    await waitFor("the loupe moved", async () =>
      (await dataset(page, "loupe")) === `308,228,318,222`);

    await press(page, "F2");
    await waitFor("the loupe gone", async () => (await dataset(page, "loupe")) === "");
    assert.ok(await page.locator("#loupe").isHidden());
    // The button does as F2 does, and says whether it is on.
    await page.locator("#loupeButton").click();
    await waitFor("the loupe by the button", async () => (await dataset(page, "loupe")) !== "");
    assert.equal(await page.locator("#loupeButton").getAttribute("aria-pressed"), "true");
    await page.locator("#loupeButton").click();
    await waitFor("the loupe gone again", async () => (await dataset(page, "loupe")) === "");
    assert.equal(await page.locator("#loupeButton").getAttribute("aria-pressed"), "false");
  });
}

test("a colour, a box and a saved file by the keyboard alone", { timeout: 60000 }, async (t) => {
  const page = await openPage(t);
  // Tab leaves the screen until the keyboard drives the pointer.
  await press(page, "Tab");
  assert.notEqual(await page.evaluate(() => document.activeElement.id), "screen",
                  "Tab left the screen");
  await page.focus("#screen");
  await redBoxTool(page);
  // From (30, 120) to (200, 150), then a box to (300, 250).
  await moveBy(page, 170, 30);
  await dragBy(page, 100, 100);
  // The keys may still be on their way: the box as it ends up.
  const sides = [[250, 150], [250, 250], [200, 200], [300, 200], [200, 150], [299, 250]];
  const beside = [[250, 200], [250, 140], [310, 200], [250, 260]];
  const boxDrawn = async () => {
    for (const [x, y] of sides) if (!same(await pixel(page, x, y), RED)) return false;
    for (const [x, y] of beside) if (!same(await pixel(page, x, y), BLACK)) return false;
    return true;
  };
  await waitFor("the box from (200, 150) to (300, 250)", boxDrawn);

  // FILE (the seventh button), then SAVEAS (the second bound slot, the
  // 24th button); the prompts get every key, Space a blank among them.
  await press(page, "Tab", 7);  // from the canvas to the first, then on
  await press(page, " ");
  await press(page, "Tab", 17);
  await press(page, " ");
  await waitFor("the SaveAs dialogue", async () =>
    (await canvasPixels(page, "screen", 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85])));
  await page.keyboard.type("5");
  await press(page, "Enter");
  await waitFor("the file name question", async () => (await dataset(page, "textCursor")) !== "");
  await page.keyboard.type("A B");
  await press(page, "Enter");
  await page.locator("a.saved-file", { hasText: "A B.QZ1" }).waitFor({ timeout: 10000 });

  // Past the last button the focus goes on.
  let left = false;
  for (let i = 0; i < 40 && !left; ++i) {
    await press(page, "Tab");
    await page.waitForTimeout(30);
    left = await page.evaluate(() => document.activeElement.id !== "screen");
  }
  assert.ok(left, "Tab let the focus go on");
  assert.equal(await dataset(page, "state"), "running");
  assert.equal(await page.evaluate(() => window.mouseEvents), 0, "no mouse event");
});
