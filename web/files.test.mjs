// The page's files in the browser: the folder shared by the page's tabs,
// the list of saved files (open, download, delete and its undo, the files
// of one picture together), and images the browser decodes opened as
// `kolvex convert` makes them.
//
//   node --test files.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist);
// $KOLVEX_DESKTOP_BIN is the desktop build's kolvex (default ../build/kolvex).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

import { click, dataset, decodePng, drag, pixel, pixels, same, usePage, waitFor, waitForQuestion } from "./screen_test_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const desktopBin = path.resolve(
  process.env.KOLVEX_DESKTOP_BIN || path.join(here, "..", "build", "kolvex"));
const scratch = mkdtempSync(path.join(os.tmpdir(), "kolvex-files-"));

const BLACK = [0, 0, 0];
const YELLOW = [255, 255, 85];
// The canvas: the picture's part of the screen.
const CANVAS = { x: 56, y: 33, width: 579, height: 397 };
const CELL = { box: [30, 120], red: [42, 430], file: [27, 20], load: [225, 20],
               saveAs: [285, 20] };

const served = usePage(["index.html", "kolvex.js", "kolvex.wasm", "kolvex_page.js"]);

// --- The page and its screen ----------------------------------------------

// A new context (its own storage) with one page started; more tabs of it
// come from addTab(). Errors on any of its pages fail the test.
async function openContext(t) {
  const context = await served.browser.newContext({
    viewport: { width: 1400, height: 1000 }, acceptDownloads: true,
  });
  t.after(() => context.close());
  const problems = [];
  const addTab = async () => {
    const page = await context.newPage();
    page.on("pageerror", (error) => problems.push(error.message));
    await start(page);
    return page;
  };
  t.after(() => assert.deepEqual(problems, [], "no errors on the page"));
  return { context, page: await addTab(), addTab };
}

async function start(page, where = "index.html") {
  await page.goto(`${served.site.url}${where}`);
  await waitFor("the start-up screen", async () =>
    (await page.evaluate(() => document.body.dataset.state)) === "running" &&
    same(await pixel(page, 635, 300), YELLOW));
}

async function shoot(page, name) {
  const shot = path.join(os.tmpdir(), `kolvex-files-${name}.png`);
  await page.screenshot({ path: shot }).catch(() => {});
  console.error(`the page at the failure: ${shot}`);
}

// The picture's part of the screen as flat r, g, b levels.
async function canvasRgb(page) {
  return page.evaluate(({ x, y, width, height }) => {
    const data = document.getElementById("screen").getContext("2d")
      .getImageData(x, y, width, height).data;
    const rgb = [];
    for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
    return rgb;
  }, CANVAS);
}

const persisted = async (page) => Number((await dataset(page, "persisted")) || 0);

// A red box drawn with the Box tool; waits until it shows.
async function drawBox(page, [x1, y1, x2, y2]) {
  const red = await pixel(page, ...CELL.red);
  await click(page, CELL.red);
  await click(page, CELL.box);
  await drag(page, [x1, y1], [x2, y2]);
  await waitFor("the box", async () => same(await pixel(page, (x1 + x2) >> 1, y1), red));
  return red;
}

const shows = async (page, [x1, y1, x2], colour) =>
  same(await pixel(page, (x1 + x2) >> 1, y1), colour);

// FILE, SAVEAS, `choice` (5: the whole canvas in NAME.QZ1; 6: its four
// frames in NAME.QZ1 to NAME.QZ4), `name`; waits for the last file's entry.
async function saveAs(page, name, choice = 5) {
  await click(page, CELL.file);
  await click(page, CELL.saveAs);
  await waitFor("the SaveAs dialogue", async () =>
    (await pixels(page, 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85])));
  await page.keyboard.type(String(choice));
  await page.keyboard.press("Enter");
  await waitFor("the file name question", async () =>
    !(await pixels(page, 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85])));
  await page.keyboard.type(name);
  await page.keyboard.press("Enter");
  const last = `${name}.QZ${choice === 6 ? 4 : 1}`;
  await entry(page, last).waitFor({ timeout: 10000 });
  await waitFor("the dialogue gone", async () =>
    (await pixels(page, 72, 64, 144, 16)).every((p) => same(p, BLACK)));
}

// FILE, LOAD with `name` typed.
async function load(page, name) {
  await click(page, CELL.load);
  await waitForQuestion(page);
  await page.keyboard.type(name);
  await page.keyboard.press("Enter");
}

// The list entry of the file `name` (its name, which opens it).
const entry = (page, name) => page.locator("a.saved-file", { hasText: new RegExp(`^${name.replace(/\./g, "\\.")}$`) });
const listed = (page) => page.locator("a.saved-file").allTextContents();

// A file finished in the page's folder as the atomic writer finishes one.
function writeAsProgram(page, name, text) {
  return page.evaluate(([n, body]) => {
    const fs = kolvexPage.module().FS;
    fs.writeFile(`/pictures/.${n}.tmp`, body);
    fs.rename(`/pictures/.${n}.tmp`, `/pictures/${n}`);
  }, [name, text]);
}

const folderText = (page, name) => page.evaluate((n) => {
  try {
    return kolvexPage.module().FS.readFile(`/pictures/${n}`, { encoding: "utf8" });
  } catch (error) {
    return null;
  }
}, name);

// --- Files shared between tabs ----------------------------------------------

describe("the page's tabs share one folder", () => {
  test("a save, a deletion and LOAD in the other tab", { timeout: 90000 }, async (t) => {
    const { page: first, addTab } = await openContext(t);
    const second = await addTab();
    try {
      // Saved by the program in one tab: listed in the other, and LOAD
      // there finds it.
      const box = [150, 100, 300, 200];
      const red = await drawBox(first, box);
      const kept = await persisted(first);
      await saveAs(first, "SHARED");
      const saved = Date.now();
      await entry(second, "SHARED.QZ1").waitFor({ timeout: 5000 });
      t.diagnostic(`listed in the other tab ${Date.now() - saved} ms after the save was listed`);
      await waitFor("the save kept", async () => (await persisted(first)) > kept);
      await load(second, "SHARED.QZ1");
      await waitFor("the loaded picture", () => shows(second, box, red));
      await waitFor("its title", async () => (await second.title()) === "SHARED.QZ1 \u2014 Kolvex 2.0");

      // Written again in the second tab: the first takes the new bytes.
      await writeAsProgram(second, "SHARED.QZ1", "\"NEW\",2\r\nagain\r\n");
      await waitFor("the new bytes in the first tab", async () =>
        (await folderText(first, "SHARED.QZ1")) === "\"NEW\",2\r\nagain\r\n", 5000);

      // Deleted in one tab: gone from the other's list and folder.
      await first.locator("li", { hasText: "SHARED.QZ1" }).locator("button.delete-file").click();
      await waitFor("gone from the other tab", async () =>
        (await listed(second)).length === 0 && (await folderText(second, "SHARED.QZ1")) === null,
      5000);
      assert.ok(await second.locator("#noneSaved").isVisible());
      assert.ok(await second.locator("#deleted").isHidden(), "the undo is the deleting tab's");
    } catch (error) {
      await shoot(first, "shared-first");
      await shoot(second, "shared-second");
      throw error;
    }
  });

  test("a tab's own newer write survives the other tab's older one", { timeout: 60000 }, async (t) => {
    const { page: first, addTab } = await openContext(t);
    const second = await addTab();
    await writeAsProgram(first, "RACE.QZ1", "from the first tab");
    await waitFor("taken by the second tab", async () =>
      (await folderText(second, "RACE.QZ1")) === "from the first tab", 5000);

    // The first tab holds the files' store, so that the second tab's
    // reading of what the first kept waits; meanwhile the second tab
    // writes the file itself. When the store is free again, the read
    // brings the first tab's bytes, which are older than the second's.
    await first.evaluate(() => new Promise((held) => {
      const opened = indexedDB.open("kolvex");
      opened.onsuccess = () => {
        const transaction = opened.result.transaction("files", "readwrite");
        const store = transaction.objectStore("files");
        window.released = false;
        window.holdEnded = new Promise((ended) => { transaction.oncomplete = ended; });
        const spin = () => {
          if (!window.released) store.get("none").onsuccess = spin;
        };
        spin();
        held();
      };
    }));
    await first.evaluate(() => new BroadcastChannel("kolvex-files").postMessage({ name: "RACE.QZ1" }));
    await second.waitForTimeout(300);  // its read of the store asked for, and waiting
    const kept = await persisted(second);
    await writeAsProgram(second, "RACE.QZ1", "from the second tab");
    await first.evaluate(() => {
      window.released = true;
      return window.holdEnded;
    });
    await waitFor("the second tab's write kept", async () => (await persisted(second)) > kept);
    await waitFor("the first tab takes it", async () =>
      (await folderText(first, "RACE.QZ1")) === "from the second tab", 5000);
    await second.waitForTimeout(300);
    assert.equal(await folderText(second, "RACE.QZ1"), "from the second tab",
                 "the second tab keeps its own write");
  });
});

// --- The list -----------------------------------------------------------------

describe("the list of saved files", () => {
  test("a name opens its file as one step; download beside it", { timeout: 90000 }, async (t) => {
    const { page } = await openContext(t);
    try {
      const box = [150, 100, 300, 200];
      const second = [400, 250, 500, 350];
      const red = await drawBox(page, box);
      await saveAs(page, "LISTED");
      await drawBox(page, second);
      await waitFor("the changed title", async () => (await page.title()).startsWith("*"));

      await entry(page, "LISTED.QZ1").click();
      await waitFor("the file opened", async () => !(await shows(page, second, red)));
      assert.ok(await shows(page, box, red), "the file's box");
      await waitFor("its title", async () => (await page.title()) === "LISTED.QZ1 \u2014 Kolvex 2.0");
      await page.locator("#screen").focus();
      await page.keyboard.press("Control+z");
      await waitFor("the opening undone in one step", () => shows(page, second, red));
      assert.ok(await shows(page, box, red));
      // Enter on the name opens it too.
      await entry(page, "LISTED.QZ1").focus();
      await page.keyboard.press("Enter");
      await waitFor("opened by Enter", async () => !(await shows(page, second, red)));
      await page.locator("#screen").focus();
      await page.keyboard.press("Control+z");
      await waitFor("undone again", () => shows(page, second, red));

      // The download: the file's bytes under its name.
      const bytes = await page.evaluate(() =>
        Array.from(kolvexPage.module().FS.readFile("/pictures/LISTED.QZ1")));
      const downloaded = page.waitForEvent("download");
      await page.locator("li", { hasText: "LISTED.QZ1" }).locator("a.download-file").click();
      const download = await downloaded;
      assert.equal(download.suggestedFilename(), "LISTED.QZ1");
      assert.deepEqual([...readFileSync(await download.path())], bytes);

      // While LOAD waits for a name, the name is offered for typing.
      await click(page, CELL.load);
      await waitForQuestion(page);
      await entry(page, "LISTED.QZ1").click();
      await page.locator("#typeName:enabled", { hasText: "Type LISTED.QZ1" }).click();
      await waitFor("loaded by the prompt", async () => !(await shows(page, second, red)));
      assert.ok(await shows(page, box, red));
    } catch (error) {
      await shoot(page, "list-open");
      throw error;
    }
  });

  test("a deletion is taken back until the next one or a reload", { timeout: 90000 }, async (t) => {
    const { page } = await openContext(t);
    const note = page.locator("#deleted");
    const remove = (name) =>
      page.locator("li", { hasText: name }).locator("button.delete-file").click();
    try {
      // ONE.QZ1 written twice: the file it replaced is no ghost once it goes.
      for (const name of ["ONE.QZ1", "ONE.QZ1", "TWO.QZ1"]) {
        await writeAsProgram(page, name, `"NEW",2\r\n${name}\r\n`);
      }
      await entry(page, "TWO.QZ1").waitFor();
      await waitFor("both kept", async () => (await persisted(page)) >= 3);

      await remove("ONE.QZ1");
      await note.waitFor();
      assert.equal(await note.innerText(), "Deleted ONE.QZ1 \u2014 Undo");
      assert.equal(await folderText(page, "ONE.QZ1"), null, "gone from the folder");
      await remove("TWO.QZ1");
      assert.equal(await note.innerText(), "Deleted TWO.QZ1 \u2014 Undo", "the newest deletion");
      assert.deepEqual(await listed(page), []);
      const kept = await persisted(page);
      await page.locator("#undoDelete").click();
      await entry(page, "TWO.QZ1").waitFor();
      assert.ok(await note.isHidden(), "taken back once");
      assert.equal(await folderText(page, "TWO.QZ1"), "\"NEW\",2\r\nTWO.QZ1\r\n");
      await waitFor("kept again", async () => (await persisted(page)) > kept);
      await page.reload();
      await start(page, "");
      await entry(page, "TWO.QZ1").waitFor();
      assert.deepEqual(await listed(page), ["TWO.QZ1"], "the first deletion stays");

      // A reload ends the offer; so does a new file of the name, which
      // taking the deletion back would write over.
      await remove("TWO.QZ1");
      await note.waitFor();
      await page.reload();
      await start(page, "");
      assert.ok(await note.isHidden(), "no offer after a reload");
      await writeAsProgram(page, "THREE.QZ1", "old");
      await entry(page, "THREE.QZ1").waitFor();
      await remove("THREE.QZ1");
      await note.waitFor();
      await writeAsProgram(page, "THREE.QZ1", "new");
      await entry(page, "THREE.QZ1").waitFor();
      assert.ok(await note.isHidden(), "no offer once the name is taken again");
      assert.equal(await folderText(page, "THREE.QZ1"), "new");
    } catch (error) {
      await shoot(page, "list-delete");
      throw error;
    }
  });

  test("the files of a four-frame save are listed in frame order", { timeout: 90000 }, async (t) => {
    const { page } = await openContext(t);
    try {
      await saveAs(page, "OLDER");
      await saveAs(page, "FOUR", 6);
      const four = ["FOUR.QZ1", "FOUR.QZ2", "FOUR.QZ3", "FOUR.QZ4"];
      assert.deepEqual(await listed(page), [...four, "OLDER.QZ1"]);
      // Saved again, the older picture comes first; the four stay together.
      await saveAs(page, "OLDER");
      assert.deepEqual(await listed(page), ["OLDER.QZ1", ...four]);
      await page.reload();
      await start(page, "");
      await entry(page, "FOUR.QZ4").waitFor();
      assert.deepEqual(await listed(page), ["OLDER.QZ1", ...four], "the same after a reload");
    } catch (error) {
      await shoot(page, "list-order");
      throw error;
    }
  });
});

// --- Images -------------------------------------------------------------------

// A PNG of `width` x `height` pixels of colour type `type` (0 grey, 2 RGB,
// 4 grey and alpha, 6 RGBA) at `depth` bits, from `samples` (row by row,
// `depth` / 8 bytes a sample, big-endian).
function pngBytes(width, height, type, depth, samples) {
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[type];
  const rowBytes = (width * channels * depth) / 8;
  const raw = Buffer.alloc((rowBytes + 1) * height);
  for (let y = 0; y < height; ++y) {
    Buffer.from(samples.buffer, samples.byteOffset + y * rowBytes, rowBytes)
      .copy(raw, y * (rowBytes + 1) + 1);
  }
  const chunk = (kind, data) => {
    const body = Buffer.concat([Buffer.from(kind, "latin1"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = type;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0)),
  ]);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Photo-like levels: smooth shapes over each other, and a little noise
// (the same every run).
function photoLevel(x, y, channel, seed) {
  const noise = ((Math.sin((x * 12.9898 + y * 78.233 + channel * 37.719 + seed) * 43758.5453) % 1)
                 + 1) % 1;
  const shape = 128 + 90 * Math.sin(x / (23 + 7 * channel)) * Math.cos(y / (31 - 5 * channel)) +
    30 * Math.sin((x + y) / 57);
  return Math.max(0, Math.min(255, Math.round(shape + 24 * (noise - 0.5))));
}

function photo(width, height, channels, sample) {
  const out = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < channels; ++c) out[(y * width + x) * channels + c] = sample(x, y, c);
    }
  }
  return out;
}

// The images: a photo larger than the canvas (scaled down to fit), one
// with every alpha from clear to opaque across it, grey ones, and a
// 16-bit one.
const IMAGES = [
  ["an RGB photo larger than the canvas", "photo.png",
   () => pngBytes(800, 560, 2, 8, photo(800, 560, 3, (x, y, c) => photoLevel(x, y, c, 1)))],
  ["RGBA with every alpha", "alpha.png",
   () => pngBytes(512, 300, 6, 8, photo(512, 300, 4, (x, y, c) =>
     (c === 3 ? (x >> 1) ^ (y & 1) : photoLevel(x, y, c, 2))))],
  ["grey", "grey.png",
   () => pngBytes(400, 397, 0, 8, photo(400, 397, 1, (x, y) => photoLevel(x, y, 0, 3)))],
  ["grey and alpha", "grey-alpha.png",
   () => pngBytes(256, 200, 4, 8, photo(256, 200, 2, (x, y, c) =>
     (c === 1 ? 255 - x : photoLevel(x, y, 0, 4))))],
  // Every low byte under every high byte of the photo's levels.
  ["16-bit RGB", "deep.png",
   () => pngBytes(300, 256, 2, 16, photo(300, 256, 6, (x, y, c) =>
     (c & 1 ? (x * 7 + y * 13 + c * 50) & 255 : photoLevel(x, y, c >> 1, 5))))],
];

// `kolvex convert` makes a picture file of the PNG (scaled down to fit),
// and a PNG of the picture file's canvas: its pixels as r, g, b levels.
async function convertedCanvas(page, png, name) {
  const source = path.join(scratch, name);
  writeFileSync(source, png);
  const picture = path.join(scratch, `${name}.QZ1`);
  const back = path.join(scratch, `${name}.back.png`);
  execFileSync(desktopBin, ["convert", source, picture, "--fit"]);
  execFileSync(desktopBin, ["convert", picture, back]);
  return decodePng(page, readFileSync(back));
}

function differing(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  }
  return count;
}

// Chooses the file with "Open a picture".
const choose = (page, name, bytes) =>
  page.locator("#picker").setInputFiles({ name, mimeType: "application/octet-stream", buffer: bytes });

// Drops the file on the screen.
async function drop(page, name, bytes) {
  const transfer = await page.evaluateHandle(([n, b]) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(b)], n));
    return data;
  }, [name, Array.from(bytes)]);
  await page.dispatchEvent("#screen", "drop", { dataTransfer: transfer });
}

// Waits until the canvas shows `expected` (r, g, b levels); the pixels
// that differ then.
async function canvasDiffers(page, expected) {
  let off = -1;
  await waitFor("the image shown", async () => (off = differing(await canvasRgb(page), expected)) === 0, 5000)
    .catch(() => {});
  return off;
}

describe("images open as kolvex convert makes them", () => {
  let shared = null;
  before(async () => {
    assert.ok(existsSync(desktopBin), `the desktop build at ${desktopBin} (make build)`);
    const context = await served.browser.newContext({ viewport: { width: 1400, height: 1000 } });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await start(page);
    shared = { context, page, problems };
  });
  after(async () => {
    await shared?.context.close();
    assert.deepEqual(shared?.problems ?? [], [], "no errors on the page");
  });

  // What the equality above rests on: the browser's pixels, put over
  // black as the program does, are what readPng gives (the level times
  // alpha / 255, rounded) for every level under every alpha.
  test("every level under every alpha decodes as readPng reads it", { timeout: 30000 }, async () => {
    const { page } = shared;
    const rgba = photo(256, 256, 4, (x, y, c) => (c === 3 ? y : c === 0 ? x : c === 1 ? 255 - x : (x * 7) & 255));
    const png = pngBytes(256, 256, 6, 8, rgba);
    const decoded = await page.evaluate(async (bytes) => {
      const { decodeImage } = await import("./page/opening.mjs");
      const { rgba } = await decodeImage(new Uint8Array(bytes), "image/png");
      return Array.from(rgba);
    }, Array.from(png));
    const over = (level, alpha) => Math.floor((level * alpha + 127) / 255);
    let off = 0;
    for (let i = 0; i < rgba.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        off += over(decoded[i + c], decoded[i + 3]) !== over(rgba[i + c], rgba[i + 3]);
      }
    }
    assert.equal(off, 0, "samples that differ");
  });

  test("a damaged or too wide image, or one at a prompt, leaves the picture as it was", { timeout: 30000 }, async () => {
    const { page } = shared;
    const before = await canvasRgb(page);
    const note = page.locator("#loadNote");
    const damaged = Buffer.concat([IMAGES[0][2]().subarray(0, 8), Buffer.from("no image here")]);
    await choose(page, "broken.png", damaged);
    await waitFor("the message", async () => (await note.textContent()) !== "");
    assert.equal(await note.textContent(), "broken.png cannot be opened: this browser cannot " +
                 "decode it as a PNG image (the file may be damaged).");
    const wide = pngBytes(8193, 1, 0, 8, new Uint8Array(8193));
    await choose(page, "wide.png", wide);
    await waitFor("the message", async () => (await note.textContent()).startsWith("wide.png"));
    assert.equal(await note.textContent(),
                 "wide.png is 8193 × 1 pixels: the page opens images of at most 8192 × 8192.");
    await click(page, CELL.load);
    await waitForQuestion(page);
    await choose(page, "grey.png", IMAGES[2][2]());
    await waitFor("the message", async () => (await note.textContent()).startsWith("grey.png"));
    assert.match(await note.textContent(), /^grey\.png is a PNG image: LOAD reads picture files only/);
    await page.locator("#screen").focus();
    await page.keyboard.press("Enter");  // a blank name: LOAD cancelled
    await waitFor("the prompt gone", async () => (await dataset(page, "textCursor")) === "");
    await page.waitForTimeout(300);
    assert.equal(differing(await canvasRgb(page), before), 0, "the picture as it was");
  });

  for (const [what, name, make] of IMAGES) {
    test(`${what}: 0 pixels differ`, { timeout: 30000 }, async () => {
      const { page } = shared;
      const png = make();
      const expected = await convertedCanvas(page, png, name);
      assert.deepEqual([expected.width, expected.height], [CANVAS.width, CANVAS.height]);
      const before = await canvasRgb(page);
      await choose(page, name, png);
      await waitFor("its title", async () => (await page.title()) === `${name} \u2014 Kolvex 2.0`);
      const off = await canvasDiffers(page, expected.rgb);
      if (off) await shoot(page, `image-${name}`);
      assert.equal(off, 0, `${name}: pixels that differ from kolvex convert's`);
      // Opened as one step.
      await page.locator("#screen").focus();
      await page.keyboard.press("Control+z");
      assert.equal(await canvasDiffers(page, before), 0, "undone: the picture before it");
      await page.keyboard.press("Control+y");
      assert.equal(await canvasDiffers(page, expected.rgb), 0, "redone");
    });
  }

  // JPEG and WebP as this browser writes them, GIF as gifBytes() does:
  // each, chosen or dropped, opens as convert opens a PNG of the pixels
  // this browser decodes from it (which for a GIF are its own).
  const FORMATS = [["JPEG", "image/jpeg", choose], ["WebP", "image/webp", drop], ["GIF", null, drop]];
  for (const [kind, type, give] of FORMATS) {
    test(`a ${kind} image opens`, { timeout: 30000 }, async () => {
      const { page } = shared;
      const drawn = await page.evaluate(async (type) => {
        const canvas = document.createElement("canvas");
        canvas.width = 200;
        canvas.height = 120;
        const c = canvas.getContext("2d");
        const gradient = c.createLinearGradient(0, 0, 200, 120);
        gradient.addColorStop(0, "#c03020");
        gradient.addColorStop(0.5, "#20a060");
        gradient.addColorStop(1, "#3040e0");
        c.fillStyle = gradient;
        c.fillRect(0, 0, 200, 120);
        c.fillStyle = "#ffe040";
        c.beginPath();
        c.arc(100, 60, 40, 0, 2 * Math.PI);
        c.fill();
        const rgba = Array.from(c.getImageData(0, 0, 200, 120).data);
        if (!type) return { rgba };
        const blob = await new Promise((done) => canvas.toBlob(done, type, 0.9));
        return { bytes: Array.from(new Uint8Array(await blob.arrayBuffer())) };
      }, type);
      const bytes = type ? Buffer.from(drawn.bytes) : gifBytes(200, 120, drawn.rgba);
      const decoded = await page.evaluate(async (bytes) => {
        const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)]),
                                               { colorSpaceConversion: "none",
                                                 premultiplyAlpha: "none" });
        const canvas = document.createElement("canvas");
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const c = canvas.getContext("2d");
        c.drawImage(bitmap, 0, 0);
        const rgb = [];
        const data = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
        for (let i = 0; i < data.length; i += 4) rgb.push(data[i], data[i + 1], data[i + 2]);
        return { width: bitmap.width, height: bitmap.height, rgb };
      }, Array.from(bytes));
      const png = pngBytes(decoded.width, decoded.height, 2, 8, Uint8Array.from(decoded.rgb));
      const expected = await convertedCanvas(page, png, `${kind}.png`);
      const name = `image.${kind.toLowerCase()}`;
      await give(page, name, bytes);
      await waitFor("its title", async () => (await page.title()) === `${name} \u2014 Kolvex 2.0`);
      const off = await canvasDiffers(page, expected.rgb);
      if (off) await shoot(page, `image-${kind}`);
      assert.equal(off, 0, `${kind}: pixels that differ from kolvex convert's`);
    });
  }
});

// A GIF of the RGBA pixels, each level cut to one of six (216 colours,
// so every pixel is exactly one of its palette's): each pixel a code of
// its own, the table cleared before it would need codes of ten bits.
function gifBytes(width, height, rgba) {
  const six = (level) => Math.round((level * 5) / 255);
  const palette = Buffer.alloc(768);
  for (let i = 0; i < 216; ++i) {
    palette[3 * i] = (Math.floor(i / 36) * 255) / 5;
    palette[3 * i + 1] = ((Math.floor(i / 6) % 6) * 255) / 5;
    palette[3 * i + 2] = ((i % 6) * 255) / 5;
  }
  const CLEAR = 256;
  const END = 257;
  const codes = [CLEAR];
  for (let i = 0, run = 0; i < width * height; ++i, ++run) {
    if (run === 250) {
      codes.push(CLEAR);
      run = 0;
    }
    codes.push(six(rgba[4 * i]) * 36 + six(rgba[4 * i + 1]) * 6 + six(rgba[4 * i + 2]));
  }
  codes.push(END);
  const packed = [];
  let bits = 0;
  let held = 0;
  for (const code of codes) {
    held |= code << bits;
    bits += 9;
    while (bits >= 8) {
      packed.push(held & 0xff);
      held >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) packed.push(held & 0xff);
  const blocks = [];
  for (let i = 0; i < packed.length; i += 255) {
    const part = packed.slice(i, i + 255);
    blocks.push(part.length, ...part);
  }
  const screen = Buffer.alloc(7);
  screen.writeUInt16LE(width, 0);
  screen.writeUInt16LE(height, 2);
  screen[4] = 0xf7;  // a global table of 256 colours
  const image = Buffer.alloc(10);
  image[0] = 0x2c;
  image.writeUInt16LE(width, 5);
  image.writeUInt16LE(height, 7);
  return Buffer.concat([Buffer.from("GIF89a", "latin1"), screen, palette, image,
                        Buffer.from([8, ...blocks, 0, 0x3b])]);
}
