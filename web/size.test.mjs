// The screen's size and sharpness on the page, in Debian's chromium driven
// by playwright-core: the largest screen that fits (the bar beside it on a
// wide viewport), the rule between whole and fractional scales, pixels
// that stay sharp at a fractional scale, and the pointer finding the right
// pixel at each.
//
//   node --test size.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import os from "node:os";
import path from "node:path";
import { describe, test } from "node:test";

import { same, startPage, usePage, waitFor } from "./screen_test_support.mjs";

const BLACK = [0, 0, 0];
const BLUE = [0, 0, 170];

const served = usePage(["index.html"]);

async function pixel(page, x, y) {
  return page.evaluate(([x, y]) => [...document.getElementById("screen").getContext("2d")
    .getImageData(x, y, 1, 1).data.slice(0, 3)], [x, y]);
}

// A new context with the page started and its errors kept.
async function openPage(t, options) {
  const { page } = await startPage(served, t, { options });
  await page.waitForTimeout(100);  // the layout settles
  return page;
}

async function shoot(page, name) {
  const shot = path.join(os.tmpdir(), `kolvex-size-${name}.png`);
  await page.screenshot({ path: shot }).catch(() => {});
  console.error(`the page at the failure: ${shot}`);
}

async function pagePoint(page, x, y) {
  const box = await page.locator("#screen").boundingBox();
  return [box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480];
}

async function press(page, at, moveTo = at) {
  await page.mouse.move(...(await pagePoint(page, ...at)));
  await page.mouse.down();
  await page.waitForTimeout(60);
  await page.mouse.move(...(await pagePoint(page, ...moveTo)), { steps: 8 });
  await page.waitForTimeout(60);
  await page.mouse.up();
  await page.waitForTimeout(60);
}

// The screen's box and the bar's, the screen's scale in device pixels, and
// which way it is drawn.
async function geometry(page) {
  const screen = await page.locator("#screen").boundingBox();
  const bar = await page.locator("#bar").boundingBox();
  const { ratio, sharp, scaled } = await page.evaluate(() => ({
    ratio: window.devicePixelRatio,
    sharp: document.getElementById("screenBox").classList.contains("sharp"),
    scaled: document.getElementById("screenBox").classList.contains("scaled"),
  }));
  return { screen, bar, device: (screen.width * ratio) / 640, sharp, scaled };
}

describe("the largest screen that fits", () => {
  // The viewport, its device pixel ratio, whether the bar goes beside the
  // screen, and the screen's part of the viewport's limiting side at least.
  const rows = [
    { width: 1400, height: 1000, ratio: 1, beside: true, part: 0.9 },
    { width: 1400, height: 1000, ratio: 2, beside: true, part: 0.9 },
    { width: 1920, height: 970, ratio: 1, beside: true, part: 0.9 },
    { width: 1024, height: 768, ratio: 1, beside: false, part: 0.85 },
    { width: 390, height: 844, ratio: 3, beside: false, part: 0.9, hasTouch: true },
  ];
  for (const row of rows) {
    const name = `${row.width}x${row.height} at ${row.ratio}x`;
    test(name, { timeout: 60000 }, async (t) => {
      const page = await openPage(t, {
        viewport: { width: row.width, height: row.height }, deviceScaleFactor: row.ratio,
        hasTouch: Boolean(row.hasTouch),
      });
      try {
        const { screen, bar, device, sharp, scaled } = await geometry(page);
        assert.ok(screen.x >= 0 && screen.y >= 0 && screen.x + screen.width <= row.width + 0.5 &&
                  screen.y + screen.height <= row.height + 0.5, `${name}: inside the viewport`);
        assert.ok(Math.abs(screen.width / screen.height - 4 / 3) < 0.01, `${name}: 4:3`);
        if (row.beside) {
          assert.ok(screen.x >= bar.x + bar.width - 0.5, `${name}: the bar beside the screen`);
        } else {
          assert.ok(screen.y >= bar.y + bar.height - 0.5, `${name}: the bar above the screen`);
        }
        const limitedByHeight = row.width / row.height > 4 / 3;
        const part = limitedByHeight ? screen.height / row.height : screen.width / row.width;
        assert.ok(part >= row.part, `${name}: ${(100 * part).toFixed(1)} % of the limiting side`);
        // A whole scale is drawn pixelated; any other by the enlarged view.
        assert.equal(sharp, Number.isInteger(Math.round(device * 1000) / 1000), `${name}: sharp`);
        assert.equal(scaled, !sharp, `${name}: one way or the other`);
        // The pointer finds its pixels: BLUE, a box.
        await press(page, [42, 370]);
        await press(page, [30, 120]);
        await press(page, [200, 150], [300, 250]);
        await waitFor(`${name}: a blue box`, async () => same(await pixel(page, 250, 150), BLUE));
        for (const [x, y] of [[250, 250], [200, 200], [300, 200]]) {
          assert.deepEqual(await pixel(page, x, y), BLUE, `${name}: side at ${x},${y}`);
        }
        assert.deepEqual(await pixel(page, 250, 200), BLACK, `${name}: inside`);
        assert.deepEqual(await pixel(page, 250, 148), BLACK, `${name}: above`);
      } catch (error) {
        await shoot(page, name);
        throw error;
      }
    });
  }
});

test("whole scales while they leave at most a tenth unused", { timeout: 60000 }, async (t) => {
  const page = await openPage(t, { viewport: { width: 800, height: 600 } });
  // The stage's room in CSS pixels and the device pixel ratio; the
  // prescale expected (0: a whole scale) and the device pixels per screen
  // pixel (a fractional one a multiple of 1/160, so that the screen is a
  // whole number of device pixels each way).
  const rows = [
    [[1280, 960, 1], 0, 2],                  // exactly 2
    [[1300, 1000, 1], 0, 2],                 // 2.03: 2 leaves 1.6 %
    [[1422, 1100, 1], 0, 2],                 // 2.222: 2 leaves just under 10 %
    [[1423, 1100, 1], 3, 355 / 160],         // 2.223: just over; 1420 x 1065, whole pixels
    [[1200, 900, 1], 2, 1.875],              // 1 would leave 47 %
    [[2000, 1500, 1], 0, 3],                 // 3.125: 3 leaves 4 %
    [[640, 480, 1], 0, 1],
    [[600, 900, 1], 1, 600 / 640],           // below 1: shrunk, never cut
    [[382, 700, 3], 2, 286 / 160],           // a phone: 1.79 device pixels, 1144 x 858
    [[640, 480, 1.5], 2, 1.5],               // 1.5 device pixels: 1 leaves a third
    [[1216, 912, 2], 4, 3.8],
  ];
  const seen = await page.evaluate(async (rows) => {
    const { chooseScale } = await import("./page/screen_size.mjs");
    return rows.map(([[w, h, ratio]]) => {
      const { cssScale, prescale } = chooseScale(w, h, ratio);
      return { prescale, device: cssScale * ratio, fits: 640 * cssScale <= w + 1e-9 &&
                                                     480 * cssScale <= h + 1e-9 };
    });
  }, rows);
  for (const [i, [room, prescale, device]] of rows.entries()) {
    const what = `room ${room.join(" x ")}`;
    assert.equal(seen[i].prescale, prescale, `${what}: prescale`);
    assert.ok(Math.abs(seen[i].device - device) < 1e-9, `${what}: ${seen[i].device} device px`);
    assert.ok(seen[i].fits, `${what}: fits`);
  }
});

// Every device pixel of the screen as the browser shows it (a screenshot)
// against the screen's own pixels: a device pixel well inside a screen
// pixel has exactly that pixel's colour; one near an edge between two
// screen pixels lies between their colours. Returns the device pixels
// looked at, those well inside, and those that break the rule; `blurred`
// checks a plain smooth enlargement of the screen instead (what a blurry
// page would show), which must break it.
async function sharpness(page, blurred = false) {
  await page.mouse.move(1, 1);  // the arrow off the screen
  await page.evaluate(() => document.activeElement?.blur());  // and its focus ring
  await page.waitForTimeout(100);
  const box = await page.locator("#screen").boundingBox();
  const shot = blurred ? null : (await page.screenshot()).toString("base64");
  return page.evaluate(async ({ box, shot }) => {
    const ratio = window.devicePixelRatio;
    const screen = document.getElementById("screen");
    const source = screen.getContext("2d").getImageData(0, 0, 640, 480).data;
    // The device pixels round the screen's box, with a margin.
    const margin = 4;
    const left = Math.floor(box.x * ratio) - margin, top = Math.floor(box.y * ratio) - margin;
    const width = Math.ceil((box.x + box.width) * ratio) + margin - left;
    const height = Math.ceil((box.y + box.height) * ratio) + margin - top;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d");
    context.fillStyle = "#101010";  // the page's background
    context.fillRect(0, 0, width, height);
    if (shot) {
      const image = new Image();
      image.src = `data:image/png;base64,${shot}`;
      await image.decode();
      context.drawImage(image, -left, -top);
    } else {
      context.imageSmoothingEnabled = true;
      context.drawImage(screen, box.x * ratio - left, box.y * ratio - top, box.width * ratio,
                        box.height * ratio);
    }
    const shown = context.getImageData(0, 0, width, height).data;
    // Where the screen is drawn, from the picture itself (the browser puts
    // the box's edges on device pixels its own way): the first and last
    // rows and columns through the middle that are not the background.
    const background = (i) => shown[i] === 16 && shown[i + 1] === 16 && shown[i + 2] === 16;
    const along = (count, index) => {
      let first = 0, last = count - 1;
      while (first < count && background(index(first))) ++first;
      while (last > first && background(index(last))) --last;
      return [first, last + 1];
    };
    const [x0, x1] = along(width, (x) => 4 * (Math.floor(height / 2) * width + x));
    const [y0, y1] = along(height, (y) => 4 * (y * width + Math.floor(width / 2)));
    // How near an edge between screen pixels (in device pixels) a device
    // pixel may blend their colours: nowhere at a whole scale, within
    // about half a device pixel of the edge at a fractional one.
    const sx = (x1 - x0) / 640, sy = (y1 - y0) / 480;
    const fx = x0, fy = y0;
    const near = Number.isInteger(Math.round(sx * 1000) / 1000) ? 0.45 : 0.75;
    const at = (x, y) => {
      const i = 4 * (y * 640 + x);
      return [source[i], source[i + 1], source[i + 2]];
    };
    const tolerance = 3;
    // The device pixels of every `step`th row, with the screen's corner
    // taken at (ox, oy) device pixels from where its box says.
    const judge = (ox, oy, step) => {
      let inside = 0, broken = 0, looked = 0;
      for (let py = 0; py < height; py += step) {
        const v = (py + 0.5 - fy - oy) / sy;
        const y0 = Math.floor(v - near / sy), y1 = Math.floor(v + near / sy);
        if (y0 < 0 || y1 > 479) continue;  // the screen's edge
        for (let px = 0; px < width; ++px) {
          const u = (px + 0.5 - fx - ox) / sx;
          const x0 = Math.floor(u - near / sx), x1 = Math.floor(u + near / sx);
          if (x0 < 0 || x1 > 639) continue;
          const i = 4 * (py * width + px);
          const around = [at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)];
          ++looked;
          if (x0 === x1 && y0 === y1) ++inside;
          for (let c = 0; c < 3; ++c) {
            const values = around.map((p) => p[c]);
            if (shown[i + c] < Math.min(...values) - tolerance ||
                shown[i + c] > Math.max(...values) + tolerance) {
              ++broken;
              break;
            }
          }
        }
      }
      return { looked, inside, broken };
    };
    // And the screen's corner within half a device pixel of there.
    let best = null;
    for (let oy = -0.5; oy <= 0.5; oy += 0.0625) {
      for (let ox = -0.5; ox <= 0.5; ox += 0.0625) {
        const seen = judge(ox, oy, 9);
        if (!best || seen.broken < best.seen.broken) best = { ox, oy, seen };
      }
    }
    return { ...judge(best.ox, best.oy, 1), ox: best.ox, oy: best.oy,
             drawn: [x0 + left, y0 + top, x1 - x0, y1 - y0] };
  }, { box, shot });
}

describe("sharp pixels at any scale", () => {
  const rows = [
    { width: 1400, height: 1000, ratio: 1 },  // 1.9 device pixels a screen pixel
    { width: 390, height: 844, ratio: 3 },    // 1.79
    { width: 1920, height: 970, ratio: 1 },   // 2, a whole scale
  ];
  for (const row of rows) {
    const name = `${row.width}x${row.height} at ${row.ratio}x`;
    test(name, { timeout: 60000 }, async (t) => {
      const page = await openPage(t, {
        viewport: { width: row.width, height: row.height }, deviceScaleFactor: row.ratio,
      });
      try {
        const seen = await sharpness(page);
        assert.ok(seen.inside > seen.looked / 50, `${name}: enough to judge ${JSON.stringify(seen)}`);
        assert.equal(seen.broken, 0, `${name}: every device pixel sharp ${JSON.stringify(seen)}`);
        const { device } = await geometry(page);
        if (!Number.isInteger(Math.round(device * 1000) / 1000)) {
          const blurred = await sharpness(page, true);
          assert.ok(blurred.broken > blurred.looked / 1000,
                    `${name}: a blurred screen is caught ${JSON.stringify(blurred)}`);
        }
      } catch (error) {
        await shoot(page, name);
        throw error;
      }
    });
  }
});
