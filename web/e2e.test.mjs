// The web page end to end, in Debian's chromium driven by playwright-core:
// a user's session (draw, save, load, end, start again, open a chosen
// file), touch and pen, screen sizes, keyboard manners, files and the
// unsaved picture across reloads, offline, the quiet idle page, the PNG
// download against `kolvex convert`, and every tool against the desktop
// build's pixels.
//
//   node --test e2e.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist);
// $KOLVEX_DESKTOP_BIN is the desktop build's kolvex (default ../build/kolvex).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { click, dataset, decodePng, drag, pagePoint, pixel, pixels, same, startPage, usePage, waitFor, waitForQuestion, waitForStartUp } from "./screen_test_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const desktopBin = path.resolve(
  process.env.KOLVEX_DESKTOP_BIN || path.join(here, "..", "build", "kolvex"));
const scratch = mkdtempSync(path.join(os.tmpdir(), "kolvex-web-"));

// Colours as the canvas shows them (DAC levels scaled to 8 bits).
const BLACK = [0, 0, 0];
const BLUE = [0, 0, 170];
const YELLOW = [255, 255, 85];

// Screen points of the panel's cells.
const CELL = {
  paint: [30, 80], box: [30, 120], circle: [30, 160], fill: [30, 200], draw: [30, 240],
  line: [30, 280], text: [30, 320],
  blue: [42, 370], green: [42, 390], red: [42, 430], white: [15, 390],
  file: [27, 20], load: [225, 20], saveAs: [285, 20],
};

const served = usePage(["index.html", "kolvex.js", "kolvex.wasm", "kolvex_page.js", "fflate.js", "kolvex_sw.js", "kolvex.webmanifest"]);

// --- The page and its screen ----------------------------------------------

// A new context (its own storage) with the page started and its errors kept.
function openPage(t, options = {}) {
  return startPage(served, t, { options: { acceptDownloads: true, ...options } });
}

async function start(page, where = "index.html") {
  await page.goto(`${served.site.url}${where}`);
  await waitForStartUp(page);
}

// On a failure, a picture of the page to see what it showed.
async function shoot(page, name) {
  const shot = path.join(os.tmpdir(), `kolvex-web-${name}.png`);
  await page.screenshot({ path: shot }).catch(() => {});
  console.error(`the page at the failure: ${shot}`);
}

// The four sides of the box (x1, y1)-(x2, y2), less the corners, its inside
// and a point beside two of its sides.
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

async function expectBox(page, box, colour, what) {
  await waitFor(what, async () => same(await pixel(page, Math.floor((box[0] + box[2]) / 2),
                                                   box[1]), colour));
  const seen = await boxColours(page, box);
  for (const edge of seen.edges) assert.deepEqual(edge, colour, `${what}: each side`);
  assert.deepEqual(seen.inside, BLACK, `${what}: not filled`);
  for (const p of seen.outside) assert.deepEqual(p, BLACK, `${what}: nothing beside it`);
}

// FILE, SAVEAS, choice 5 (the whole canvas), `name`; waits for the file's
// link. With `alsoPress`, that key is pressed as each question waits.
async function saveAs(page, name, alsoPress = null) {
  await click(page, CELL.file);
  await click(page, CELL.saveAs);
  await waitFor("the SaveAs dialogue", async () =>
    (await pixels(page, 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85])));
  if (alsoPress) await page.keyboard.press(alsoPress);
  await page.keyboard.type("5");
  await page.keyboard.press("Enter");
  await waitFor("the file name question", async () =>
    !(await pixels(page, 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85])));
  if (alsoPress) {
    await waitForQuestion(page);
    await page.keyboard.press(alsoPress);
  }
  await page.keyboard.type(name);
  await page.keyboard.press("Enter");
  await page.locator("a.saved-file", { hasText: `${name}.QZ1` }).waitFor({ timeout: 10000 });
  await waitFor("the dialogue gone", async () =>
    (await pixels(page, 72, 64, 144, 16)).every((p) => same(p, BLACK)));
}

async function screenRgb(page) {
  return page.evaluate(() => {
    const data = document.getElementById("screen").getContext("2d")
      .getImageData(0, 0, 640, 480).data;
    const rgb = [];
    for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
    return rgb;
  });
}

function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  }
  return count;
}

// The whole screen (and its focus ring) lies inside the viewport, clear of
// the bar above it or beside it.
async function expectScreenWhole(page, what) {
  const box = await page.locator("#screen").boundingBox();
  const bar = await page.locator("#bar").boundingBox();
  const viewport = page.viewportSize();
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width + 0.5 &&
            box.y + box.height <= viewport.height + 0.5,
            `${what}: the screen ${JSON.stringify(box)} inside ${JSON.stringify(viewport)}`);
  assert.ok(box.y >= bar.y + bar.height - 0.5 || box.x >= bar.x + bar.width - 0.5,
            `${what}: the screen below the bar or beside it`);
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `${what}: 4:3`);
}

// --- The tests --------------------------------------------------------------

test("draw, save, load, end and start again in the browser", { timeout: 120000 }, async (t) => {
  const { page } = await openPage(t);
  try {
    // The colour RED, the Box tool, a box dragged out on the canvas.
    const red = await pixel(page, ...CELL.red);  // the RED cell shows the colour it selects
    assert.ok(!same(red, BLACK) && !same(red, YELLOW), `RED cell colour ${red}`);
    await click(page, CELL.red);
    await click(page, CELL.box);
    const box = [150, 100, 300, 200];
    await drag(page, [box[0], box[1]], [box[2], box[3]]);
    await expectBox(page, box, red, "the box");

    // The arrow goes when the pointer leaves the screen, and comes back.
    const arrowShown = async () => (await dataset(page, "arrow")) === "shown";
    const screenBox = await page.locator("#screen").boundingBox();
    await page.mouse.move(screenBox.x + screenBox.width + 30, screenBox.y + 100);
    await waitFor("the arrow gone", async () => !(await arrowShown()));
    await page.mouse.move(screenBox.x + 300, screenBox.y + 300);
    await waitFor("the arrow back", arrowShown);
    // The "Type" button is live only while a prompt waits.
    assert.ok(await page.locator("#typeName").isHidden());

    await saveAs(page, "WEBTEST");
    const link = page.locator("li", { hasText: "WEBTEST.QZ1" }).locator("a.download-file");
    await waitFor("the canvas back after saving", async () =>
      same(await pixel(page, 225, 100), red));
    const savedDownload = page.waitForEvent("download");
    await link.click();
    const download = await savedDownload;
    assert.equal(download.suggestedFilename(), "WEBTEST.QZ1");
    const savedPath = await download.path();
    const text = readFileSync(savedPath, "latin1");
    assert.equal(text.split("\r\n")[0], "\"NEW\",2");
    assert.equal(text.split("\r\n").length, 6002, "6001 lines, each ended by CR LF");

    // Another box, then LOAD the saved picture: the first box alone comes back.
    const second = [400, 250, 500, 350];
    await drag(page, [second[0], second[1]], [second[2], second[3]]);
    await waitFor("the second box", async () => same(await pixel(page, 450, 250), red));
    await click(page, CELL.load);
    await waitForQuestion(page);
    await page.keyboard.type("WEBTEST.QZ1");
    await page.keyboard.press("Enter");
    await waitFor("the loaded picture", async () =>
      same(await pixel(page, 225, 100), red) && same(await pixel(page, 450, 250), BLACK));
    await expectBox(page, box, red, "the loaded box");

    // Esc ends the run; the page offers a new one.
    await page.keyboard.press("Escape");
    await page.locator("#endedLine", { hasText: "Program ended" }).waitFor({ state: "visible" });
    assert.equal(await dataset(page, "exitStatus"), "0");
    await page.locator("#restart").click();
    await waitFor("the second run", async () =>
      (await dataset(page, "state")) === "running" &&
      Number(await dataset(page, "frames")) > 0 && same(await pixel(page, 635, 300), YELLOW));
    assert.deepEqual(await pixel(page, 225, 100), BLACK, "a new run starts with an empty canvas");
    assert.equal(await page.locator("a.saved-file").count(), 1, "the saved file is still there");

    // A picture chosen while LOAD waits is typed in by the "Type" button,
    // which is live only while a prompt waits.
    const typeIt = page.locator("#typeName");
    await click(page, CELL.load);
    await waitForQuestion(page);
    await page.locator("#picker").setInputFiles({
      name: "PICKED.QZ1", mimeType: "application/octet-stream", buffer: readFileSync(savedPath),
    });
    await page.locator("#typeName:enabled", { hasText: "Type PICKED.QZ1" }).waitFor();
    await typeIt.click();
    await expectBox(page, box, red, "the chosen file's box");
    assert.ok(await typeIt.isHidden(), "no name left to type");
    assert.equal(await page.locator("a.saved-file", { hasText: "PICKED.QZ1" }).count(), 1);
  } catch (error) {
    await shoot(page, "session");
    throw error;
  }
});

// A drag by touch (CDP touch events) or by pen (CDP mouse events of
// pointer type pen), from `from` to `to` in screen pixels.
async function inputDrag(page, cdp, kind, from, to) {
  const a = await pagePoint(page, ...from);
  const b = await pagePoint(page, ...to);
  const steps = 10;
  const at = (i) => ({ x: a.x + ((b.x - a.x) * i) / steps, y: a.y + ((b.y - a.y) * i) / steps });
  const pause = () => page.waitForTimeout(15);
  if (kind === "touch") {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [at(0)] });
    await page.waitForTimeout(60);
    for (let i = 1; i <= steps; ++i) {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [at(i)] });
      await pause();
    }
    await page.waitForTimeout(60);
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  } else {
    const pen = { pointerType: "pen", button: "left", clickCount: 1 };
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseMoved", ...at(0), pointerType: "pen" });
    await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", ...at(0), buttons: 1, ...pen });
    await page.waitForTimeout(60);
    for (let i = 1; i <= steps; ++i) {
      await cdp.send("Input.dispatchMouseEvent",
                     { type: "mouseMoved", ...at(i), buttons: 1, pointerType: "pen" });
      await pause();
    }
    await page.waitForTimeout(60);
    await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...at(steps), buttons: 0, ...pen });
  }
  await page.waitForTimeout(60);
}

async function inputTap(page, cdp, kind, point) {
  if (kind === "touch") {
    const p = await pagePoint(page, ...point);
    await page.touchscreen.tap(p.x, p.y);
    await page.waitForTimeout(60);
  } else {
    await inputDrag(page, cdp, kind, point, point);
  }
}

describe("touch and pen draw as the mouse does", () => {
  for (const kind of ["touch", "pen"]) {
    test(`${kind}: a box and a stroke, the page never moves`, { timeout: 60000 }, async (t) => {
      const { page } = await openPage(t, { hasTouch: true, viewport: { width: 800, height: 600 } });
      const cdp = await page.context().newCDPSession(page);
      const url = page.url();
      const history = await page.evaluate(() => history.length);
      try {
        const red = await pixel(page, ...CELL.red);
        await inputTap(page, cdp, kind, CELL.red);
        await inputTap(page, cdp, kind, CELL.box);
        const box = [150, 100, 300, 200];
        await inputDrag(page, cdp, kind, [box[0], box[1]], [box[2], box[3]]);
        await expectBox(page, box, red, `the ${kind} box`);

        // A sideways stroke with the Draw tool: every pixel along it coloured.
        await inputTap(page, cdp, kind, CELL.draw);
        await inputDrag(page, cdp, kind, [350, 300], [600, 300]);
        await waitFor(`the ${kind} stroke`, async () =>
          (await pixels(page, 360, 299, 230, 3)).filter((p) => same(p, red)).length >= 230);
        assert.equal(page.url(), url, "the URL never changes");
        assert.equal(await page.evaluate(() => history.length), history, "no history entries");
        assert.equal(await page.evaluate(() => window.scrollY + window.scrollX), 0, "no scroll");
      } catch (error) {
        await shoot(page, `${kind}-drag`);
        throw error;
      }
    });
  }
});

describe("the whole screen in any viewport", () => {
  const viewports = [[1400, 1000], [800, 600], [500, 400], [390, 844]];
  for (const [width, height] of viewports) {
    for (const deviceScaleFactor of [1, 2, 3]) {
      const name = `${width}x${height} at ${deviceScaleFactor}x`;
      test(name, { timeout: 60000 }, async (t) => {
        const { page } = await openPage(t, { viewport: { width, height }, deviceScaleFactor });
        try {
          await expectScreenWhole(page, name);
          // BLUE, then a box in it.
          await click(page, CELL.blue);
          await click(page, CELL.box);
          await drag(page, [200, 150], [300, 250]);
          await expectBox(page, [200, 150, 300, 250], BLUE, `${name}: a blue box`);
        } catch (error) {
          await shoot(page, name);
          throw error;
        }
      });
    }
  }
});

test("the screen stays whole after ten saves", { timeout: 120000 }, async (t) => {
  const { page } = await openPage(t, { viewport: { width: 800, height: 600 } });
  try {
    for (let n = 1; n <= 10; ++n) await saveAs(page, `LONGNAME${n}`);
    await saveAs(page, "LONGNAME3");  // saved again: still one link
    assert.equal(await page.locator("a.saved-file").count(), 10, "each name once");
    assert.ok(await page.locator("#noneSaved").isHidden(), "no \"none yet\" beside them");
    assert.equal(await page.locator("a.saved-file").first().textContent(), "LONGNAME3.QZ1",
                 "the newest first");
    await page.waitForTimeout(100);  // the layout follows the list
    await expectScreenWhole(page, "after ten saves");
  } catch (error) {
    await shoot(page, "ten-saves");
    throw error;
  }
});

describe("keyboard manners", () => {
  // The element focused, the key pressed, and what follows: whether the
  // program gets the key, and what the page does with it.
  const rows = [
    ["#screen", "Tab", { program: false, focusLeaves: true }],
    ["#screen", "Shift+Tab", { program: false, focusLeaves: true }],
    ["#screen", "Enter", { program: true }],
    ["#screen", " ", { program: true }],
    ["a.download-file", "Enter", { program: false, download: "KEPT.QZ1" }],
    ["a.saved-file", "Escape", { program: false }],
    ["#downloadPng", "Enter", { program: false, download: "kolvex.png" }],
    ["#downloadPng", " ", { program: false, download: "kolvex.png" }],
    ["#downloadPng", "Tab", { program: false, focusLeaves: true }],
    ["summary", "Enter", { program: false, opens: true }],
    ["summary", " ", { program: false, opens: true }],
    ["summary", "Escape", { program: false }],
    ["#picker", "Escape", { program: false }],
  ];
  let shared = null;
  before(async () => {
    const context = await served.browser.newContext({ viewport: { width: 1400, height: 1000 },
                                               acceptDownloads: true });
    const page = await context.newPage();
    await start(page);
    // A file in the folder, written as the program writes one.
    await page.evaluate(() => {
      const fs = kolvexPage.module().FS;
      fs.writeFile("/pictures/.KEPT.QZ1.tmp", "\"NEW\",2\r\n");
      fs.rename("/pictures/.KEPT.QZ1.tmp", "/pictures/KEPT.QZ1");
    });
    await page.locator("a.saved-file", { hasText: "KEPT.QZ1" }).waitFor();
    shared = { context, page };
  });
  after(() => shared?.context.close());

  for (const [selector, key, expect] of rows) {
    test(`${selector} × ${key === " " ? "Space" : key}`, { timeout: 30000 }, async () => {
      const { page } = shared;
      await page.evaluate(() => { document.querySelector("details").open = false; });
      await page.locator(selector).first().focus();
      const keysBefore = Number(await dataset(page, "keysQueued") || 0);
      const download = expect.download ? page.waitForEvent("download", { timeout: 5000 }) : null;
      await page.keyboard.press(key);
      await page.waitForTimeout(150);
      const keysAfter = Number(await dataset(page, "keysQueued") || 0);
      assert.equal(keysAfter > keysBefore, expect.program, "the program gets the key");
      assert.equal(await dataset(page, "state"), "running", "the program still runs");
      const focused = await page.evaluate((s) => document.activeElement === document.querySelector(s),
                                          selector);
      assert.equal(focused, !expect.focusLeaves, "the focus stays or leaves");
      if (download) assert.equal((await download).suggestedFilename(), expect.download);
      if (expect.opens !== undefined) {
        assert.equal(await page.evaluate(() => document.querySelector("details").open), expect.opens);
      }
      // The keys the program got are read, and a waiting prompt answered.
      await page.keyboard.press("Tab");
    });
  }
});

test("saved files and the unsaved picture survive a reload", { timeout: 90000 }, async (t) => {
  const { page } = await openPage(t, { viewport: { width: 1400, height: 1000 } });
  try {
    const red = await pixel(page, ...CELL.red);
    await click(page, CELL.red);
    await click(page, CELL.box);
    await drag(page, [150, 100], [300, 200]);
    await expectBox(page, [150, 100, 300, 200], red, "the box");
    await saveAs(page, "KEPT");
    await waitFor("the file kept", async () => Number(await dataset(page, "persisted") || 0) > 0);
    await page.reload();
    await start(page, "");
    await page.locator("a.saved-file", { hasText: "KEPT.QZ1" }).waitFor({ timeout: 10000 });
    assert.ok(await page.locator("#restore").isHidden(), "a kept picture is not offered back");

    // Delete: gone, and gone after a reload too.
    await page.locator("li", { hasText: "KEPT.QZ1" }).locator("button.delete-file").click();
    await waitFor("the file deleted", async () => (await page.locator("a.saved-file").count()) === 0);
    await waitFor("the deletion kept", async () => Number(await dataset(page, "persisted") || 0) > 0);
    await page.reload();
    await start(page, "");
    await page.waitForTimeout(200);
    assert.equal(await page.locator("a.saved-file").count(), 0, "the deleted file stays deleted");
    assert.ok(await page.locator("#noneSaved").isVisible());

    // A picture never saved, the page reloaded: it is offered back, and
    // comes back as one step that Ctrl+Z takes away again.
    await click(page, CELL.red);
    await click(page, CELL.box);
    await drag(page, [200, 150], [400, 300]);
    await expectBox(page, [200, 150, 400, 300], red, "the unsaved box");
    await waitFor("the picture changed", async () => (await dataset(page, "pictureKept")) === "false");
    await page.reload();
    await start(page, "");
    assert.deepEqual(await pixel(page, 300, 150), BLACK, "a new run starts empty");
    await page.locator("#restore").click();
    await expectBox(page, [200, 150, 400, 300], red, "the restored box");
    await page.locator("#screen").focus();
    await page.keyboard.press("Control+z");
    await waitFor("the restore undone", async () => same(await pixel(page, 300, 150), BLACK));
    await page.keyboard.press("Control+y");
    await expectBox(page, [200, 150, 400, 300], red, "the restore redone");
  } catch (error) {
    await shoot(page, "reload");
    throw error;
  }
});

test("a file saved with an empty name is listed and kept", { timeout: 60000 }, async (t) => {
  const { page } = await openPage(t);
  try {
    await saveAs(page, "");
    const exact = () => page.locator("a.saved-file", { hasText: /^\.QZ1$/ });
    await waitFor("the file kept", async () => Number(await dataset(page, "persisted") || 0) > 0);
    // The atomic writer's own temporary beside it is no saved file.
    await page.evaluate(() => {
      const fs = kolvexPage.module().FS;
      fs.writeFile("/pictures/..QZ1.aB3dE9", "half written");
      fs.writeFile("/pictures/.OTHER.QZ1.Zq0PxY", "\"NEW\",2\r\n");
      fs.rename("/pictures/.OTHER.QZ1.Zq0PxY", "/pictures/OTHER.QZ1");
    });
    await page.locator("a.saved-file", { hasText: "OTHER.QZ1" }).waitFor();
    assert.deepEqual(await page.locator("a.saved-file").allTextContents(), ["OTHER.QZ1", ".QZ1"]);
    await page.reload();
    await start(page, "");
    await exact().waitFor({ timeout: 5000 });
    assert.equal(await page.evaluate(() => kolvexPage.module().FS.readFile("/pictures/.QZ1",
                                                                           { encoding: "utf8" })
      .split("\r\n")[0]), "\"NEW\",2");
  } catch (error) {
    await shoot(page, "empty-name");
    throw error;
  }
});

// Draws an unsaved red box in `page` and waits (a few seconds at most)
// for the page to keep it.
async function drawUnsavedBox(page, box) {
  const red = await pixel(page, ...CELL.red);
  await click(page, CELL.red);
  await click(page, CELL.box);
  await drag(page, [box[0], box[1]], [box[2], box[3]]);
  await expectBox(page, box, red, "the unsaved box");
  await waitFor("the picture changed", async () => (await dataset(page, "pictureKept")) === "false");
  await waitFor("the picture kept", async () =>
    Number(await dataset(page, "picturesStored") || 0) > 0, 3000).catch(() => {});
  return red;
}

// The "Restore" buttons a new tab of `context` offers, each restoring one
// of `boxes` (drawn in `red`) as it shows.
async function expectRestores(t, context, boxes, red) {
  const page = await context.newPage();
  t.after(() => page.close());
  await start(page);
  const offers = page.locator("#restores button");
  await waitFor("the offers", async () => (await offers.count()) >= boxes.length, 5000)
    .catch(() => {});
  const labels = await offers.allTextContents();
  assert.equal(labels.length, boxes.length, `offers ${JSON.stringify(labels)}`);
  for (const text of labels) assert.match(text, /^Restore/);
  const restored = [];
  for (const text of labels) {
    await offers.first().click();  // the button goes once used
    // The box shown alone.
    const found = async () => {
      const shown = [];
      for (const box of boxes) {
        if (same(await pixel(page, box[0] + 10, box[1]), red)) shown.push(box);
      }
      return shown.length === 1 ? shown[0] : null;
    };
    // Until the picture opened replaces the one shown before it (a picture
    // that stays is the last entry's again, and fails below).
    let box = null;
    const fresh = async () => (box = await found()) !== null && !restored.includes(box);
    await waitFor(`${text} shown`, fresh).catch(() => {});
    if (box === null) await waitFor(`${text} shown`, async () => (box = await found()) !== null);
    restored.push(box);
  }
  assert.equal(new Set(restored).size, boxes.length, "each entry its own picture");
}

test("a tab frozen and then killed leaves its picture", { timeout: 60000 }, async (t) => {
  const { context, page } = await openPage(t);
  const box = [150, 100, 300, 200];
  const red = await drawUnsavedBox(page, box);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
  const crashed = new Promise((resolve) => page.on("crash", resolve));
  cdp.send("Page.crash").catch(() => {});
  await crashed;
  await expectRestores(t, context, [box], red);
});

test("tabs closed one after the other each leave their picture", { timeout: 60000 }, async (t) => {
  const { context, page: first } = await openPage(t);
  const second = await context.newPage();
  await start(second);
  const boxes = [[150, 100, 300, 200], [350, 250, 500, 350]];
  const red = await drawUnsavedBox(first, boxes[0]);
  await drawUnsavedBox(second, boxes[1]);
  await first.close();
  await second.close();
  await expectRestores(t, context, boxes, red);
});

test("two tabs keep each other's files", { timeout: 60000 }, async (t) => {
  const { context, page: first } = await openPage(t);
  const second = await context.newPage();
  await start(second);
  // Each tab's program finishes a file, as the atomic writer does.
  const write = (page, name) => page.evaluate((n) => {
    const fs = kolvexPage.module().FS;
    fs.writeFile(`/pictures/.${n}.tmp`, `"NEW",2\r\n${n}\r\n`);
    fs.rename(`/pictures/.${n}.tmp`, `/pictures/${n}`);
  }, name);
  await write(first, "FIRST.QZ1");
  await first.locator("a.saved-file", { hasText: "FIRST.QZ1" }).waitFor();
  await write(second, "SECOND.QZ1");
  await second.locator("a.saved-file", { hasText: "SECOND.QZ1" }).waitFor();
  await waitFor("both kept", async () => Number(await dataset(second, "persisted") || 0) > 0);
  await first.reload();
  await start(first, "");
  for (const name of ["FIRST.QZ1", "SECOND.QZ1"]) {
    await first.locator("a.saved-file", { hasText: name }).waitFor({ timeout: 5000 });
  }
});

test("undo, redo and opening are the page's; the title tells the picture", { timeout: 60000 }, async (t) => {
  const { page } = await openPage(t);
  try {
    assert.equal(await page.title(), "Kolvex 2.0");
    const red = await pixel(page, ...CELL.red);
    await click(page, CELL.red);
    await click(page, CELL.box);
    const box = [150, 100, 300, 200];
    await drag(page, [box[0], box[1]], [box[2], box[3]]);
    await expectBox(page, box, red, "the box");
    await waitFor("the changed title", async () => (await page.title()) === "*Kolvex 2.0");
    const keys = await dataset(page, "keysQueued");
    // Undo and redo, whichever element has focus (but a typing field).
    for (const [focus, key, drawn] of [["#screen", "Control+z", false], ["#screen", "Control+y", true],
                                       ["#downloadPng", "Control+z", false],
                                       ["body", "Control+Shift+z", true]]) {
      await page.locator(focus).first().focus();
      await page.keyboard.press(key);
      await waitFor(`${key} on ${focus}`, async () => same(await pixel(page, 225, 100), drawn ? red : BLACK));
    }
    assert.equal(await dataset(page, "keysQueued"), keys, "no key reached the program");

    await saveAs(page, "TITLED");
    await waitFor("the saved title", async () => (await page.title()) === "TITLED.QZ1 \u2014 Kolvex 2.0");
    const saved = await page.evaluate(() => Array.from(kolvexPage.module().FS.readFile("/pictures/TITLED.QZ1")));

    // A file chosen or dropped at the main loop opens at once, as one step.
    await drag(page, [400, 250], [500, 350]);
    await waitFor("the second box", async () => same(await pixel(page, 450, 250), red));
    await page.locator("#picker").setInputFiles({
      name: "CHOSEN.QZ1", mimeType: "application/octet-stream", buffer: Buffer.from(saved),
    });
    await waitFor("the chosen picture", async () => same(await pixel(page, 450, 250), BLACK));
    await expectBox(page, box, red, "the chosen file's box");
    await waitFor("its title", async () => (await page.title()) === "CHOSEN.QZ1 \u2014 Kolvex 2.0");
    await page.locator("#screen").focus();
    await page.keyboard.press("Control+z");
    await waitFor("the opening undone", async () => same(await pixel(page, 450, 250), red));

    const drop = await page.evaluateHandle((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], "DROPPED.QZ1"));
      return transfer;
    }, saved);
    await page.dispatchEvent("#screen", "drop", { dataTransfer: drop });
    await waitFor("the dropped picture", async () => same(await pixel(page, 450, 250), BLACK));
    await waitFor("its title", async () => (await page.title()) === "DROPPED.QZ1 \u2014 Kolvex 2.0");
  } catch (error) {
    await shoot(page, "undo");
    throw error;
  }
});

test("Ctrl+Z and Ctrl+Y while typing, choosing or holding a button do nothing", { timeout: 90000 }, async (t) => {
  const { page } = await openPage(t);
  try {
    const red = await pixel(page, ...CELL.red);
    const inked = async (x, y, w, h) => (await pixels(page, x, y, w, h)).some((p) => !same(p, BLACK));
    const settle = () => page.waitForTimeout(400);
    await click(page, CELL.red);
    await click(page, CELL.box);
    const first = [100, 100, 200, 180];
    await drag(page, [first[0], first[1]], [first[2], first[3]]);
    await expectBox(page, first, red, "the first box");

    // A box dragged out with Ctrl+Z and Ctrl+Y pressed while the button is held.
    const second = [260, 100, 360, 180];
    const a = await pagePoint(page, second[0], second[1]);
    const b = await pagePoint(page, second[2], second[3]);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.waitForTimeout(60);
    await page.mouse.move(b.x, b.y, { steps: 6 });
    await page.waitForTimeout(60);
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+y");
    await page.keyboard.press("Control+z");
    await page.waitForTimeout(60);
    await page.mouse.up();
    await expectBox(page, second, red, "the box drawn with a button held");
    await settle();
    await expectBox(page, second, red, "the box drawn with a button held, later");
    await expectBox(page, first, red, "the first box, later");

    // Text typed with Ctrl+Z pressed while the line input waits.
    await click(page, CELL.white);
    await click(page, CELL.text);
    await click(page, [420, 300]);
    await waitFor("the text cursor", async () => (await dataset(page, "textCursor")) !== "");
    await page.keyboard.type("Kol");
    await page.keyboard.press("Control+z");
    await page.keyboard.type("vex");
    await page.keyboard.press("Enter");
    await waitFor("the text placed", async () =>
      (await dataset(page, "textCursor")) === "" && inked(390, 260, 140, 40));
    await settle();
    assert.ok(await inked(390, 260, 140, 40), "the text stays");
    await expectBox(page, second, red, "the second box stays");

    // Ctrl+Z while the save's choice waits: the picture saved is the one
    // shown, and nothing is undone after.
    await saveAs(page, "HELD", "Control+z");
    await waitFor("the saved title", async () => (await page.title()) === "HELD.QZ1 \u2014 Kolvex 2.0");
    await settle();
    assert.equal(await page.title(), "HELD.QZ1 \u2014 Kolvex 2.0", "the picture is the saved one");
    assert.ok(await inked(390, 260, 140, 40), "the text stays after the save");

    // At the main loop Ctrl+Z undoes again, one step at a time.
    await page.keyboard.press("Control+z");
    await waitFor("the text undone", async () => !(await inked(390, 260, 140, 40)));
    await expectBox(page, second, red, "the second box after one undo");
  } catch (error) {
    await shoot(page, "held-undo");
    throw error;
  }
});

test("a key the line input refuses shows", { timeout: 30000 }, async (t) => {
  const { page } = await openPage(t);
  await click(page, CELL.load);
  await waitForQuestion(page);
  const before = Number(await dataset(page, "refusedKeys") || 0);
  await page.keyboard.type("X".repeat(700));  // past the end of the answer's room
  await waitFor("a refusal", async () => Number(await dataset(page, "refusedKeys") || 0) > before);
  const cursor = await page.locator("#cursor").boundingBox();
  const screen = await page.locator("#screen").boundingBox();
  assert.ok(cursor && cursor.x >= screen.x && cursor.x + cursor.width <= screen.x + screen.width,
            "the text cursor is drawn over the screen");
});

test("the page opens with the network off after one visit", { timeout: 60000 }, async (t) => {
  const { context, page } = await openPage(t);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
  });
  await waitFor("the page's files kept", async () => page.evaluate(async () => {
    const name = (await caches.keys()).find((n) => n.startsWith("kolvex-page-"));
    return name !== undefined && (await (await caches.open(name)).keys()).length >= 9;
  }));
  await context.setOffline(true);
  try {
    await page.reload();
    await start(page, "");
    const manifest = await page.evaluate(async () => (await fetch("kolvex.webmanifest")).json());
    assert.equal(manifest.display, "standalone");
    assert.ok(manifest.icons.length > 0);
  } finally {
    await context.setOffline(false);
  }
});

test("the idle page sleeps: no timers, no frames", { timeout: 60000 }, async (t) => {
  const { page } = await openPage(t);
  // Count every timer and animation frame the page's scripts get.
  await page.evaluate(() => {
    window.kolvexWakeups = 0;
    const count = (f) => function (...args) { window.kolvexWakeups += 1; return f.apply(this, args); };
    const setTimeoutBefore = window.setTimeout;
    window.setTimeout = (f, ...rest) => setTimeoutBefore(typeof f === "function" ? count(f) : f, ...rest);
    const setIntervalBefore = window.setInterval;
    window.setInterval = (f, ...rest) => setIntervalBefore(typeof f === "function" ? count(f) : f, ...rest);
    const rafBefore = window.requestAnimationFrame;
    window.requestAnimationFrame = (f) => rafBefore(count(f));
  });
  // After the quiet spell the program is parked: over two seconds, next
  // to no wake-ups, at the main loop and with a dialogue waiting.
  for (const where of ["the main loop", "a waiting dialogue"]) {
    if (where === "a waiting dialogue") {
      await click(page, CELL.load);
      await waitForQuestion(page);
    }
    await page.waitForTimeout(500);
    const before = await page.evaluate(() => window.kolvexWakeups);
    await page.waitForTimeout(2000);
    const woken = (await page.evaluate(() => window.kolvexWakeups)) - before;
    assert.ok(woken < 20, `${where}: ${woken} wake-ups in 2 s`);
  }
});

test("Download as PNG gives the pixels kolvex convert writes", { timeout: 60000 }, async (t) => {
  assert.ok(existsSync(desktopBin), `the desktop build at ${desktopBin} (make build)`);
  const { page } = await openPage(t);
  const red = await pixel(page, ...CELL.red);
  await click(page, CELL.red);
  await click(page, CELL.circle);
  await drag(page, [300, 200], [380, 200]);
  await click(page, CELL.white);
  await click(page, CELL.box);
  await drag(page, [250, 100], [620, 420]);
  await waitFor("the box", async () => !same(await pixel(page, 360, 100), BLACK));
  assert.ok(!same(red, BLACK));
  await saveAs(page, "CONVERT");
  const fileDownload = page.waitForEvent("download");
  await page.locator("li", { hasText: "CONVERT.QZ1" }).locator("a.download-file").click();
  const picturePath = path.join(scratch, "CONVERT.QZ1");
  await (await fileDownload).saveAs(picturePath);
  const pngDownload = page.waitForEvent("download");
  await page.locator("#downloadPng").click();
  const png = await pngDownload;
  assert.equal(png.suggestedFilename(), "CONVERT.png");
  const fromPage = await decodePng(page, readFileSync(await png.path()));
  const convertedPath = path.join(scratch, "converted.png");
  execFileSync(desktopBin, ["convert", picturePath, convertedPath]);
  const fromConvert = await decodePng(page, readFileSync(convertedPath));
  assert.deepEqual([fromPage.width, fromPage.height], [fromConvert.width, fromConvert.height]);
  assert.equal(differing(fromPage.rgb, fromConvert.rgb), 0, "pixels that differ");
});

// Every tool, used with the same inputs in the page and in a headless run
// of the desktop build: the screens are the same to the pixel.
describe("every tool draws the desktop build's pixels", () => {
  const drags = (from, to) => ({ from, to });
  const steps = [
    ["Box", [CELL.red, CELL.box], drags([150, 100], [300, 200])],
    ["Circle", [CELL.blue, CELL.circle], drags([330, 230], [420, 230])],
    ["Line", [CELL.white, CELL.line], drags([60, 420], [630, 40])],
    ["Fill", [CELL.green, CELL.fill], drags([225, 150], [225, 150])],
    ["Paint", [CELL.red, CELL.paint], drags([500, 300], [500, 300])],
    ["Draw", [CELL.blue, CELL.draw], drags([100, 380], [400, 380])],
    ["Text", [CELL.white, CELL.text], drags([200, 330], [200, 330]), "Kolvex"],
  ];

  let shared = null;
  before(async () => {
    // The desktop build, headless: the same clicks, drags and typing, with
    // a screenshot after each tool.
    assert.ok(existsSync(desktopBin), `the desktop build at ${desktopBin} (make build)`);
    const d = new Date();
    const date = `${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}-${d.getFullYear()}`;
    let script = "";
    const clickLine = ([x, y]) => `move ${x} ${y}\ndown\nup\n`;
    for (const [name, cells, { from, to }, typed] of steps) {
      for (const cell of cells) script += clickLine(cell);
      script += `move ${from[0]} ${from[1]}\ndown\npoll 1\nmove ${to[0]} ${to[1]}\nup\n`;
      if (typed) script += `type ${typed}\nkey Enter\n`;
      script += `shot ${path.join(scratch, `tool-${name}.png`)}\n`;
    }
    const scriptPath = path.join(scratch, "tools.script");
    writeFileSync(scriptPath, script);
    execFileSync(desktopBin, ["--script", scriptPath, "--date", date]);

    const context = await served.browser.newContext({ viewport: { width: 1400, height: 1000 } });
    const page = await context.newPage();
    await start(page);
    shared = { context, page };
  });
  after(() => shared?.context.close());

  for (const [name, cells, { from, to }, typed] of steps) {
    test(name, { timeout: 30000 }, async () => {
      const { page } = shared;
      for (const cell of cells) await click(page, cell);
      await drag(page, from, to);
      if (typed) {
        await page.keyboard.type(typed);
        await page.keyboard.press("Enter");
      }
      await page.waitForTimeout(300);
      const desktop = await decodePng(page, readFileSync(path.join(scratch, `tool-${name}.png`)));
      const seen = await screenRgb(page);
      const off = differing(seen, desktop.rgb);
      if (off) await shoot(page, `parity-${name}`);
      assert.equal(off, 0, `${name}: pixels that differ from the desktop build`);
    });
  }
});
