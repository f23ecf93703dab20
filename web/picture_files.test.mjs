// The page's quick save in Debian's chromium driven by playwright-core:
// Ctrl+S writes the picture to the file the title names and the * goes;
// with no name yet nothing is written and the title says so for a moment;
// at a dialogue's question Ctrl+S does nothing, and no Ctrl+S ever reaches
// the program's keys.
//
//   node --test picture_files.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";

import { click, dataset, pagePoint, pixel, pixels, same, startPage, usePage, waitFor } from "./screen_test_support.mjs";

const BLACK = [0, 0, 0];
const GREEN_TEXT = [85, 255, 85];
const CELL = { box: [30, 120], red: [42, 430], file: [27, 20], saveAs: [285, 20] };

const served = usePage(["index.html", "kolvex.js", "kolvex.wasm", "kolvex_page.js"]);

async function openPage(t) {
  return (await startPage(served, t)).page;
}

// A red box from `from` to `to`, drawn with the Box tool.
async function redBox(page, from, to) {
  await click(page, CELL.red);
  await click(page, CELL.box);
  const a = await pagePoint(page, from[0], from[1]);
  const b = await pagePoint(page, to[0], to[1]);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.waitForTimeout(60);
  await page.mouse.move(b.x, b.y, { steps: 12 });
  await page.waitForTimeout(60);
  await page.mouse.up();
  await waitFor("the box", async () => !same(await pixel(page, to[0], Math.floor((from[1] + to[1]) / 2)), BLACK));
}

const readPicture = (page, name) =>
  page.evaluate((n) => Array.from(kolvexPage.module().FS.readFile(`/pictures/${n}`)), name);

async function waitForTitle(page, title, what) {
  await waitFor(`${what}: the title '${title}' (it is '${await page.title()}')`,
                async () => (await page.title()) === title);
}

test("Ctrl+S saves the named picture, says when it has no name, waits for no dialogue", { timeout: 90000 }, async (t) => {
  const page = await openPage(t);
  try {
    await page.locator("#screen").focus();
    const keys = await dataset(page, "keysQueued");

    // No name yet: nothing written, a note for a moment, then the title again.
    await redBox(page, [150, 100], [300, 200]);
    await waitForTitle(page, "*Kolvex 2.0", "after a box");
    const before = await page.evaluate(() => kolvexPage.module().FS.readdir("/pictures"));
    await page.keyboard.press("Control+s");
    await waitForTitle(page, "No name yet: FILE > SAVEAS — Kolvex 2.0", "Ctrl+S with no name");
    await waitForTitle(page, "*Kolvex 2.0", "after the note");
    assert.deepEqual(await page.evaluate(() => kolvexPage.module().FS.readdir("/pictures")), before,
                     "nothing written");

    // Saved once by Save as, then changed: Ctrl+S writes the change there.
    await click(page, CELL.file);
    await click(page, CELL.saveAs);
    await waitFor("the SaveAs dialogue", async () =>
      (await pixels(page, 72, 64, 144, 16)).some((p) => same(p, GREEN_TEXT)));
    // At the dialogue's question Ctrl+S is nothing, and no key either.
    await page.keyboard.press("Control+s");
    await page.keyboard.type("5");
    await page.keyboard.press("Enter");
    await waitFor("the file name question", async () =>
      !(await pixels(page, 72, 64, 144, 16)).some((p) => same(p, GREEN_TEXT)));
    await page.keyboard.type("QUICK");
    await page.keyboard.press("Enter");
    await waitForTitle(page, "QUICK.QZ1 \u2014 Kolvex 2.0", "after Save as");
    const first = await readPicture(page, "QUICK.QZ1");

    await redBox(page, [400, 250], [500, 350]);
    await waitForTitle(page, "*QUICK.QZ1 \u2014 Kolvex 2.0", "after the second box");
    await page.keyboard.press("Control+s");
    await waitForTitle(page, "QUICK.QZ1 \u2014 Kolvex 2.0", "after Ctrl+S");
    const second = await readPicture(page, "QUICK.QZ1");
    assert.notDeepEqual(second, first, "Ctrl+S wrote the picture again");

    // What it wrote is what Save as writes for choice 5.
    await click(page, CELL.file);
    await click(page, CELL.saveAs);
    await waitFor("the SaveAs dialogue", async () =>
      (await pixels(page, 72, 64, 144, 16)).some((p) => same(p, GREEN_TEXT)));
    await page.keyboard.type("5");
    await page.keyboard.press("Enter");
    await waitFor("the file name question", async () =>
      !(await pixels(page, 72, 64, 144, 16)).some((p) => same(p, GREEN_TEXT)));
    await page.keyboard.type("AGAIN");
    await page.keyboard.press("Enter");
    await waitForTitle(page, "AGAIN.QZ1 \u2014 Kolvex 2.0", "after the second Save as");
    assert.deepEqual(await readPicture(page, "AGAIN.QZ1"), second);

    assert.equal(await dataset(page, "keysQueued"),
                 String(Number(keys ?? 0) + "5QUICK".length + 2 + "5AGAIN".length + 2),
                 "no Ctrl+S reached the program");
  } catch (error) {
    await page.screenshot({ path: "/tmp/kolvex-web-picture-files.png" }).catch(() => {});
    throw error;
  }
});
