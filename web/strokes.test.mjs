// A stroke on the page, in Debian's chromium driven by playwright-core:
// each pointer movement is read by the program's next read and its pixels
// are on the canvas by the next animation frame, with the mouse and with a
// finger. (How fast, and at what cost: web/measure_strokes.mjs.)
//
//   node --test strokes.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { startPage, usePage } from "./screen_test_support.mjs";

const served = usePage(["index.html"]);

// Installed before the page loads: for each pointer movement over the
// screen, whether its pixel was drawn (no longer black) at the first
// animation frame after it.
const probe = () => {
  window.strokeSeen = [];
  addEventListener("pointermove", (event) => {
    const screen = document.getElementById("screen");
    if (!screen || event.buttons === 0) return;
    const rect = screen.getBoundingClientRect();
    const x = Math.floor(((event.clientX - rect.left) * 640) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * 480) / rect.height);
    const context = screen.getContext("2d");
    const black = () => context.getImageData(x, y, 1, 1).data.slice(0, 3).every((v) => v === 0);
    if (!black()) return;  // drawn before: tells nothing
    requestAnimationFrame(() => window.strokeSeen.push({ x, y, drawn: !black() }));
  }, { capture: true });
};

async function openPage(t, options) {
  const { page } = await startPage(served, t, { options, initScript: probe });
  const box = await page.locator("#screen").boundingBox();
  const at = (x, y) => [box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480];
  return { page, at };
}

async function click(page, point) {
  await page.mouse.move(...point);
  await page.mouse.down();
  await page.waitForTimeout(40);
  await page.mouse.up();
  await page.waitForTimeout(40);
}

// Screen points along a row of the canvas, 3 pixels apart.
const row = (y, count) => Array.from({ length: count }, (_, i) => [100 + 3 * i, y]);

function expectEachDrawn(seen, count, what) {
  assert.ok(seen.length >= count * 0.9, `${what}: ${seen.length} of ${count} movements probed`);
  const late = seen.filter((s) => !s.drawn);
  assert.deepEqual(late, [], `${what}: every movement drawn by the next frame`);
}

test("each mouse movement is drawn by the next frame", { timeout: 60000 }, async (t) => {
  const { page, at } = await openPage(t, { viewport: { width: 1400, height: 1000 } });
  await click(page, at(15, 390));  // WHITE
  await click(page, at(30, 240));  // Draw
  // Slow moves, fast ones, and moves after a pause long enough for the
  // program to have parked for good.
  const points = row(100, 60);
  await page.mouse.move(...at(...points[0]));
  await page.mouse.down();
  for (const [i, point] of points.entries()) {
    await page.mouse.move(...at(...point));
    await page.waitForTimeout(i < 20 ? 40 : i < 40 ? 5 : 150);
  }
  await page.mouse.up();
  await page.waitForTimeout(100);
  expectEachDrawn(await page.evaluate(() => window.strokeSeen), points.length - 1, "mouse");
});

test("each finger movement is drawn by the next frame", { timeout: 60000 }, async (t) => {
  const { page, at } = await openPage(t, { viewport: { width: 390, height: 844 },
                                          deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  await page.touchscreen.tap(...at(15, 390));
  await page.waitForTimeout(60);
  await page.touchscreen.tap(...at(30, 240));
  await page.waitForTimeout(60);
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, [x, y]) => cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }],
  });
  const points = row(200, 40);
  await touch("touchStart", at(...points[0]));
  for (const [i, point] of points.entries()) {
    await touch("touchMove", at(...point));
    await page.waitForTimeout(i % 2 ? 30 : 5);
  }
  await touch("touchEnd", at(...points[points.length - 1]));
  await page.waitForTimeout(100);
  expectEachDrawn(await page.evaluate(() => window.strokeSeen), points.length - 1, "finger");
});
