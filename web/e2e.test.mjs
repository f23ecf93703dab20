// The web page end to end, in Debian's chromium driven by playwright-core:
// pick a colour, draw a box, save the picture and check the downloaded file,
// change the canvas, load the picture back, end the program.
//
//   node e2e.test.mjs [BUILD_DIR]      (or: node --test e2e.test.mjs)
// BUILD_DIR holds index.html, kolvex.js and kolvex.wasm (default ../build-web,
// or $KOLVEX_WEB_DIR).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { accessSync, constants, existsSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(
  process.argv[2] || process.env.KOLVEX_WEB_DIR || path.join(here, "..", "build-web"));

// Colours as the canvas shows them (DAC levels scaled to 8 bits).
const BLACK = [0, 0, 0];
const YELLOW = [255, 255, 85];

function findOnPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir || ".", name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.unref();
    probe.on("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function serve(dir) {
  const port = await freePort();
  const server = spawn(
    "python3", ["-m", "http.server", "--bind", "127.0.0.1", String(port), "--directory", dir],
    { stdio: "ignore" });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try {
      const reply = await fetch(url);
      if (reply.ok) return { server, url };
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  server.kill();
  throw new Error(`the page server did not start on ${url}`);
}

// --- The screen as the page shows it -------------------------------------

// Reads the canvas pixels of the rectangle (x, y, w, h) as [r, g, b] rows.
async function pixels(page, x, y, w = 1, h = 1) {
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

async function pixel(page, x, y) {
  return (await pixels(page, x, y))[0];
}

async function waitFor(what, check, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

// Where screen pixel (x, y) is in the page.
async function pagePoint(page, x, y) {
  const box = await page.locator("#screen").boundingBox();
  return {
    x: box.x + ((x + 0.5) * box.width) / 640,
    y: box.y + ((y + 0.5) * box.height) / 480,
  };
}

async function click(page, x, y) {
  const p = await pagePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.waitForTimeout(40);
  await page.mouse.up();
  await page.waitForTimeout(40);
}

async function drag(page, from, to) {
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

// The four sides of the box (x1, y1)-(x2, y2), less the corners, and its inside.
async function boxColours(page, [x1, y1, x2, y2]) {
  const mx = Math.floor((x1 + x2) / 2);
  const my = Math.floor((y1 + y2) / 2);
  return {
    edges: [
      await pixel(page, mx, y1), await pixel(page, mx, y2),
      await pixel(page, x1, my), await pixel(page, x2, my),
    ],
    inside: await pixel(page, mx, my),
    outside: [await pixel(page, mx, y1 - 2), await pixel(page, x1 - 2, my)],
  };
}

test("draw, save, load and end the program in the browser", { timeout: 120000 }, async (t) => {
  for (const file of ["index.html", "kolvex.js", "kolvex.wasm", "kolvex_page.js"]) {
    assert.ok(existsSync(path.join(buildDir, file)), `${file} in ${buildDir} (run make web)`);
  }
  const executablePath = findOnPath("chromium");
  assert.ok(executablePath, "chromium on PATH (apt-get install chromium)");

  const { server, url } = await serve(buildDir);
  t.after(() => server.kill());
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath, args });
  t.after(() => browser.close());

  const context = await browser.newContext({ viewport: { width: 1400, height: 1100 },
                                             acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  try {
    await useThePage(page, url);
  } catch (error) {
    // A picture of the page at the failure, to see what it showed.
    const shot = path.join(os.tmpdir(), "kolvex-web-failure.png");
    await page.screenshot({ path: shot }).catch(() => {});
    console.error(`the page at the failure: ${shot}`);
    throw error;
  }
  assert.deepEqual(problems, [], "no errors on the page");
});

// The user's session: everything the page is asked to do, with its checks.
async function useThePage(page, url) {
  await page.goto(`${url}index.html`);

  // Start-up is done once the canvas frame is drawn.
  await waitFor("the start-up screen",
    async () => same(await pixel(page, 635, 300), YELLOW));
  assert.equal(await page.evaluate(() => document.body.dataset.state), "running");

  // The colour RED, the Box tool, a box dragged out on the canvas.
  const red = await pixel(page, 42, 430);  // the RED cell shows the colour it selects
  assert.ok(!same(red, BLACK) && !same(red, YELLOW), `RED cell colour ${red}`);
  await click(page, 42, 430);
  await click(page, 30, 120);
  const box = [150, 100, 300, 200];
  await drag(page, [box[0], box[1]], [box[2], box[3]]);
  await waitFor("the box", async () => same(await pixel(page, 225, 100), red));
  let seen = await boxColours(page, box);
  for (const edge of seen.edges) assert.deepEqual(edge, red, "each side of the box is red");
  assert.deepEqual(seen.inside, BLACK, "the box is not filled");
  for (const p of seen.outside) assert.deepEqual(p, BLACK, "nothing drawn beside the box");

  // The Box tool's options now hold the menu bar: FILE brings its menu back.
  // Then SAVEAS, choice 5 (all four frames), a name.
  await click(page, 27, 20);
  await click(page, 285, 20);
  await waitFor("the SaveAs dialogue", async () => same(await pixel(page, 225, 100), BLACK));
  await page.keyboard.type("5");
  await page.keyboard.press("Enter");
  // The name question replaces the choices: the green title goes.
  await waitFor("the file name question", async () =>
    !(await pixels(page, 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85])));
  const savedDownload = page.waitForEvent("download");
  await page.keyboard.type("WEBTEST");
  await page.keyboard.press("Enter");
  const link = page.locator("a.saved-file", { hasText: "WEBTEST.QZ1" });
  await link.waitFor({ timeout: 10000 });
  await waitFor("the canvas back after saving", async () =>
    same(await pixel(page, 225, 100), red));
  await link.click();
  const download = await savedDownload;
  assert.equal(download.suggestedFilename(), "WEBTEST.QZ1");
  const saved = { path: await download.path() };
  const text = readFileSync(saved.path, "latin1");
  assert.equal(text.split("\r\n")[0], "\"NEW\",2");
  assert.equal(text.split("\r\n").length, 6002, "6001 lines, each ended by CR LF");

  // Another box, then LOAD the saved picture: the first box alone comes back.
  const second = [400, 250, 500, 350];
  await drag(page, [second[0], second[1]], [second[2], second[3]]);
  await waitFor("the second box", async () => same(await pixel(page, 450, 250), red));
  await click(page, 225, 20);
  await waitFor("the Load dialogue", async () => same(await pixel(page, 225, 100), BLACK));
  await page.keyboard.type("WEBTEST.QZ1");
  await page.keyboard.press("Enter");
  await waitFor("the loaded picture", async () =>
    same(await pixel(page, 225, 100), red) && same(await pixel(page, 450, 250), BLACK));
  seen = await boxColours(page, box);
  for (const edge of seen.edges) assert.deepEqual(edge, red, "the loaded box is red");
  assert.deepEqual(seen.inside, BLACK);
  seen = await boxColours(page, second);
  for (const edge of seen.edges) assert.deepEqual(edge, BLACK, "the later box is gone");

  // Esc ends the run; the page offers a new one.
  await page.keyboard.press("Escape");
  await page.locator("#endedLine", { hasText: "Program ended" }).waitFor({ state: "visible" });
  assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), "0");
  await page.locator("#restart").click();
  await waitFor("the second run", async () =>
    (await page.evaluate(() => document.body.dataset.state)) === "running" &&
    Number(await page.evaluate(() => document.body.dataset.frames)) > 0 &&
    same(await pixel(page, 635, 300), YELLOW));
  assert.deepEqual(await pixel(page, 225, 100), BLACK, "a new run starts with an empty canvas");

  // A picture chosen from the user's disk, loaded under its own name.
  await page.locator("#picker").setInputFiles({
    name: "PICKED.QZ1", mimeType: "application/octet-stream", buffer: readFileSync(saved.path),
  });
  const typeIt = page.locator("#typeName", { hasText: "Type PICKED.QZ1" });
  await typeIt.waitFor({ state: "visible" });
  await click(page, 225, 20);  // FILE is bound from start-up: LOAD
  await waitFor("the Load question", async () =>
    (await pixels(page, 72, 64, 320, 16)).some((p) => !same(p, BLACK)));
  await typeIt.click();
  await waitFor("the chosen picture", async () => same(await pixel(page, 225, 100), red));
  seen = await boxColours(page, box);
  for (const edge of seen.edges) assert.deepEqual(edge, red, "the chosen file's box is red");

}
