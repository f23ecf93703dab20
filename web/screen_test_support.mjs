// What the browser tests share: the built page served and one chromium for
// a test file; a page opened in a context of its own and started; waiting
// for a state, reading the screen's pixels, finding a
// screen point in the page, clicking and dragging there; a PNG decoded by
// the browser.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { chromiumArgs, findOnPath, serve } from "./browser_support.mjs";

// What `make web` serves: the folder given as the first argument, else
// $KOLVEX_WEB_DIR, else ../build-web/dist.
export const buildDir = path.resolve(
  process.argv[2] || process.env.KOLVEX_WEB_DIR ||
  path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "build-web", "dist"));

// Registers the test file's before and after: `files` must be in buildDir;
// chromium is launched and, with `serve`, buildDir served. The result's
// `browser` and `site` ({ server, url }) are set once before has run.
export function usePage(files, { serve: served = true } = {}) {
  const shared = { browser: null, site: null };
  before(async () => {
    for (const file of files) {
      assert.ok(existsSync(path.join(buildDir, file)), `${file} in ${buildDir} (run make web)`);
    }
    const executablePath = findOnPath("chromium");
    assert.ok(executablePath, "chromium on PATH (apt-get install chromium)");
    if (served) shared.site = await serve(buildDir);
    shared.browser = await chromium.launch({ executablePath, args: chromiumArgs() });
  });
  after(async () => {
    await shared.browser?.close();
    shared.site?.server.kill();
  });
  return shared;
}

export async function waitFor(what, check, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

export const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

export const dataset = (page, key) => page.evaluate((k) => document.body.dataset[k], key);

// The start-up screen's pixel at (635, 300).
const START_UP_YELLOW = [255, 255, 85];

// Waits until the program runs and its start-up screen is drawn.
export async function waitForStartUp(page) {
  await waitFor("the start-up screen", async () =>
    (await dataset(page, "state")) === "running" &&
    same(await pixel(page, 635, 300), START_UP_YELLOW));
}

// A new context of `shared` (what usePage returned) with its own storage
// and `options` (over a 1400 x 1000 viewport), and a page in it: `initScript`
// installed before anything loads, `where` opened and the program started.
// An error on the page fails the test. { context, page }.
export async function startPage(shared, t, { options = {}, initScript = null,
                                             where = "index.html" } = {}) {
  const context = await shared.browser.newContext({
    viewport: { width: 1400, height: 1000 }, ...options,
  });
  t.after(() => context.close());
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  t.after(() => assert.deepEqual(problems, [], "no errors on the page"));
  await page.goto(`${shared.site.url}${where}`);
  await waitForStartUp(page);
  return { context, page };
}

// Reads the canvas pixels of the rectangle (x, y, w, h) as [r, g, b].
export async function pixels(page, x, y, w = 1, h = 1) {
  return page.evaluate(
    ([x, y, w, h]) => {
      const data = document.getElementById("screen").getContext("2d")
        .getImageData(x, y, w, h).data;
      const out = [];
      for (let i = 0; i < data.length; i += 4) out.push([data[i], data[i + 1], data[i + 2]]);
      return out;
    },
    [x, y, w, h]);
}

export async function pixel(page, x, y) {
  return (await pixels(page, x, y))[0];
}

// Where screen pixel (x, y) is in the page.
export async function pagePoint(page, x, y) {
  const box = await page.locator("#screen").boundingBox();
  return {
    x: box.x + ((x + 0.5) * box.width) / 640,
    y: box.y + ((y + 0.5) * box.height) / 480,
  };
}

export async function click(page, [x, y]) {
  const p = await pagePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.waitForTimeout(40);
  await page.mouse.up();
  await page.waitForTimeout(40);
}

export async function drag(page, from, to) {
  const a = await pagePoint(page, from[0], from[1]);
  const b = await pagePoint(page, to[0], to[1]);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.waitForTimeout(60);
  await page.mouse.move(b.x, b.y, { steps: 12 });
  await page.waitForTimeout(60);
  await page.mouse.up();
  await page.waitForTimeout(60);
}

// A dialogue's question shown at the top of the canvas, its text cursor
// waiting.
export async function waitForQuestion(page) {
  const black = [0, 0, 0];
  await waitFor("the question", async () =>
    (await pixels(page, 72, 64, 320, 16)).some((p) => !same(p, black)) &&
    (await dataset(page, "textCursor")) !== "");
}

// A PNG (bytes) as [r, g, b] rows, decoded by the browser.
export async function decodePng(page, bytes) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const c = canvas.getContext("2d");
    c.drawImage(image, 0, 0);
    const data = c.getImageData(0, 0, image.width, image.height).data;
    const rgb = [];
    for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
    return { width: image.width, height: image.height, rgb };
  }, Buffer.from(bytes).toString("base64"));
}
