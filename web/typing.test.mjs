// Typing on a touch screen: while the program waits for typing or a key, a
// field of the page has the focus (a phone's keyboard types into it) and a
// bar offers Enter, Esc, Backspace, Left and Right. Driven as a phone is:
// taps, and text put into the focused field the way a phone's keyboard puts
// it (insertText, the browser's own editing), never a key press of Enter.
// With a mouse nothing of it shows.
//
//   node --test typing.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { dataset, pagePoint, pixels, same, startPage, usePage, waitFor } from "./screen_test_support.mjs";

const BLACK = [0, 0, 0];
const CELL = {
  paint: [30, 80], box: [30, 120], text: [30, 320], red: [42, 430], white: [15, 390],
  file: [27, 20], load: [225, 20], saveAs: [285, 20], thickness: [300, 20],
};
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true,
                isMobile: true };

const served = usePage(["page/typing.mjs"]);

// A new context (its own storage) with the page started and its errors kept.
async function openPage(t, options) {
  return (await startPage(served, t, { options })).page;
}

async function shoot(page, name) {
  const shot = path.join(os.tmpdir(), `kolvex-typing-${name}.png`);
  await page.screenshot({ path: shot }).catch(() => {});
  console.error(`the page at the failure: ${shot}`);
}

async function tap(page, [x, y]) {
  const p = await pagePoint(page, x, y);
  await page.touchscreen.tap(p.x, p.y);
  await page.waitForTimeout(60);
}

async function mouseClick(page, [x, y]) {
  const p = await pagePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.waitForTimeout(40);
  await page.mouse.up();
  await page.waitForTimeout(40);
}

// A drag by a finger (CDP touch events), in screen pixels.
async function touchDrag(page, from, to) {
  const cdp = await page.context().newCDPSession(page);
  const a = await pagePoint(page, ...from);
  const b = await pagePoint(page, ...to);
  const at = (i) => ({ x: a.x + ((b.x - a.x) * i) / 10, y: a.y + ((b.y - a.y) * i) / 10 });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [at(0)] });
  await page.waitForTimeout(60);
  for (let i = 1; i <= 10; ++i) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [at(i)] });
    await page.waitForTimeout(15);
  }
  await page.waitForTimeout(60);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await page.waitForTimeout(60);
  await cdp.detach();
}

// One of the bar's keys, tapped.
async function barKey(page, name) {
  await page.locator(`#keyBar button[data-key="${name}"]`).tap();
  await page.waitForTimeout(30);
}

const waitingForKey = async (page) => (await dataset(page, "keyWait")) === "true";
const fieldFocused = (page) => page.evaluate(() => document.activeElement?.id === "typing");
const screenFocused = (page) => page.evaluate(() => document.activeElement?.id === "screen");

// The program waits for typing (a line input: its text cursor shows) or,
// with `line` false, for any key; the field has the focus and the bar shows.
async function expectTypingWanted(page, what, line = true) {
  await waitFor(`${what}: the wait`, async () =>
    (await waitingForKey(page)) && ((await dataset(page, "textCursor")) !== "") === line);
  await waitFor(`${what}: the field focused`, () => fieldFocused(page));
  assert.ok(await page.locator("#keyBar").isVisible(), `${what}: the bar shows`);
}

async function expectTypingDone(page, what) {
  await waitFor(`${what}: the wait over`, async () => !(await waitingForKey(page)));
  await waitFor(`${what}: the bar gone`, () => page.locator("#keyBar").isHidden());
  assert.ok(!(await fieldFocused(page)), `${what}: the field has lost the focus`);
}

// The bar shown over the page: clear of the screen, and of the page's own
// bar where the stage has room above the screen; nothing moved, nothing
// zoomed.
async function expectBarInPlace(page, what) {
  const bar = await page.locator("#keyBar").boundingBox();
  const screen = await page.locator("#screen").boundingBox();
  const header = await page.locator("#bar").boundingBox();
  const viewport = page.viewportSize();
  assert.ok(bar.y >= 0 && (bar.y + bar.height <= screen.y || bar.x + bar.width <= screen.x),
            `${what}: the bar ${JSON.stringify(bar)} above the screen or beside it ` +
            JSON.stringify(screen));
  if (screen.y - (header.y + header.height) > bar.height + 8) {
    assert.ok(bar.y >= header.y + header.height, `${what}: the page's bar left uncovered`);
  }
  assert.ok(bar.x >= 0 && bar.x + bar.width <= viewport.width, `${what}: the bar inside the viewport`);
  assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY, visualViewport.scale]),
                   [0, 0, 1], `${what}: no scroll, no zoom`);
  assert.ok(await page.evaluate(() =>
    parseFloat(getComputedStyle(document.getElementById("typing")).fontSize)) >= 16,
            `${what}: the field's text big enough for a phone not to zoom to it`);
}

// The save dialogue's green title shows (or has gone).
const dialogueShown = async (page) =>
  (await pixels(page, 72, 64, 144, 16)).some((p) => same(p, [85, 255, 85]));

// FILE, SAVEAS by taps, choice 5 (the whole canvas) typed with its line
// end: the name question waits.
async function askSaveName(page) {
  await tap(page, CELL.file);
  await tap(page, CELL.saveAs);
  await expectTypingWanted(page, "the choice");
  await page.keyboard.insertText("5\n");
  await waitFor("the name question", async () => !(await dialogueShown(page)));
  await expectTypingWanted(page, "the name");
}

// What the browser's own editing does to the focused field, as a phone's
// keyboard does it without a key event: Backspace, and a word it corrects
// (the field's last `length` characters replaced by `word`).
const keyboardBackspace = (page) => page.evaluate(() => document.execCommand("delete"));
const keyboardCorrects = (page, length, word) => page.evaluate(([n, w]) => {
  const field = document.activeElement;
  field.setSelectionRange(field.value.length - n, field.value.length);
  document.execCommand("insertText", false, w);
}, [length, word]);

test("a phone saves a picture under a typed name by taps and its keyboard", { timeout: 90000 }, async (t) => {
  const page = await openPage(t, PHONE);
  try {
    const red = (await pixels(page, ...CELL.red))[0];
    await tap(page, CELL.red);
    await tap(page, CELL.box);
    await touchDrag(page, [150, 100], [300, 200]);
    await waitFor("the box", async () => same((await pixels(page, 225, 100))[0], red));
    assert.equal(await dataset(page, "keyWait") ?? "false", "false");
    assert.ok(await page.locator("#keyBar").isHidden(), "no bar at the main loop");
    const screenBefore = await page.locator("#screen").boundingBox();

    await tap(page, CELL.file);
    await tap(page, CELL.saveAs);
    await waitFor("the save dialogue", () => dialogueShown(page));
    await expectTypingWanted(page, "the choice");
    assert.deepEqual(await page.locator("#screen").boundingBox(), screenBefore, "the screen stays put");
    await expectBarInPlace(page, "the choice");
    // A tap on the screen (for a keyboard that did not open) keeps the field.
    await tap(page, [400, 300]);
    assert.ok(await fieldFocused(page), "the field has the focus after a tap on the screen");

    await page.keyboard.insertText("5");
    await barKey(page, "Enter");
    await waitFor("the name question", async () => !(await dialogueShown(page)));
    await expectTypingWanted(page, "the name");
    await page.keyboard.insertText("PHO");
    await page.keyboard.type("NE");  // a keyboard that sends its keys as such
    await page.keyboard.insertText("\n");
    await page.locator("a.saved-file", { hasText: "PHONE.QZ1" }).waitFor({ timeout: 10000 });
    await expectTypingDone(page, "after the save");
    const first = await page.evaluate(() =>
      kolvexPage.module().FS.readFile("/pictures/PHONE.QZ1", { encoding: "utf8" }).split("\r\n"));
    assert.equal(first[0], "\"NEW\",2");
    assert.equal(first.length, 6002, "the whole canvas saved");
    await waitFor("the canvas back", async () => same((await pixels(page, 225, 100))[0], red));
    assert.ok(await screenFocused(page), "the screen has the focus again");
  } catch (error) {
    await shoot(page, "phone-save");
    throw error;
  }
});

test("a phone keyboard's corrections and the bar's keys edit the line", { timeout: 60000 }, async (t) => {
  const page = await openPage(t, PHONE);
  try {
    await askSaveName(page);
    await page.keyboard.insertText("KOVL");
    await keyboardCorrects(page, 4, "KOLV");      // KOLV
    await page.keyboard.insertText("EZ");
    await keyboardBackspace(page);                // KOLVE
    await page.keyboard.insertText("X");          // KOLVEX
    await page.keyboard.insertText("\u2019\u{1F600}");  // no place for them in a line
    await keyboardBackspace(page);                // KOLVE: they left the field at once
    await page.keyboard.insertText("X");          // KOLVEX
    for (let i = 0; i < 3; ++i) await barKey(page, "Left");
    await keyboardBackspace(page);                // KOVEX: nothing typed since, the L goes
    await page.keyboard.insertText("L");          // KOLVEX, before the V
    await barKey(page, "Right");
    await barKey(page, "Backspace");              // KOLEX
    await page.keyboard.insertText("V");          // KOLVEX
    for (let i = 0; i < 2; ++i) await barKey(page, "Right");
    await page.keyboard.insertText("2");          // KOLVEX2
    await barKey(page, "Enter");
    await page.locator("a.saved-file", { hasText: /^KOLVEX2\.QZ1$/ }).waitFor({ timeout: 10000 });
    assert.deepEqual(await page.locator("a.saved-file").allTextContents(), ["KOLVEX2.QZ1"]);
    await expectTypingDone(page, "after the save");
  } catch (error) {
    await shoot(page, "phone-edit");
    throw error;
  }
});

test("a tablet's keyboard types into the field each key once", { timeout: 60000 }, async (t) => {
  const page = await openPage(t, PHONE);
  try {
    await tap(page, CELL.load);
    await expectTypingWanted(page, "the name");
    const queued = Number(await dataset(page, "keysQueued") || 0);
    await page.keyboard.type("AB");
    for (const key of ["ArrowLeft", "Backspace", "ArrowRight", "Escape"]) await page.keyboard.press(key);
    await page.keyboard.type("C");
    await page.keyboard.press("Backspace");  // an empty line again
    await page.keyboard.press("Enter");      // leaves the prompt
    await expectTypingDone(page, "the name left empty");
    assert.equal(Number(await dataset(page, "keysQueued")), queued + 9, "nine keys, each once");
  } catch (error) {
    await shoot(page, "tablet-keyboard");
    throw error;
  }
});

describe("every prompt can be left by touch alone", () => {
  const inkedCanvas = async (page) =>
    (await pixels(page, 60, 240, 570, 180)).some((p) => !same(p, BLACK));
  // The prompt, how it is opened by taps, and how it is left; then what
  // shows that it is left.
  const rows = [
    ["Save as, Enter on an empty choice", async (page) => {
      await tap(page, CELL.file);
      await tap(page, CELL.saveAs);
      await expectTypingWanted(page, "the choice");
      await barKey(page, "Enter");
      await waitFor("the dialogue gone", async () => !(await dialogueShown(page)));
    }],
    ["Load, Enter on an empty name", async (page) => {
      await tap(page, CELL.load);
      await expectTypingWanted(page, "the name");
      await barKey(page, "Enter");
    }],
    ["Load of a missing file, then any key", async (page) => {
      await tap(page, CELL.load);
      await expectTypingWanted(page, "the name");
      await page.keyboard.insertText("MISSING.QZ1\n");
      await expectTypingWanted(page, "the failure", false);
      await barKey(page, "Esc");
    }],
    ["Text, typed then taken back with Esc", async (page) => {
      await tap(page, CELL.white);
      await tap(page, CELL.text);
      await tap(page, [300, 330]);
      await expectTypingWanted(page, "the text");
      await page.keyboard.insertText("Kolvex");
      await barKey(page, "Esc");
      await barKey(page, "Enter");
      await expectTypingDone(page, "the text");
      assert.ok(!(await inkedCanvas(page)), "nothing was printed");
    }],
    ["Set Thickness, Enter on an empty line", async (page) => {
      await tap(page, CELL.paint);
      await tap(page, CELL.thickness);
      await expectTypingWanted(page, "the thickness");
      await barKey(page, "Enter");
    }],
    ["Save as under a name no file can have, then any key", async (page) => {
      await askSaveName(page);
      await page.keyboard.insertText("NO/WHERE\n");
      await expectTypingWanted(page, "the failure", false);
      await barKey(page, "Enter");
    }],
  ];
  for (const [name, leave] of rows) {
    test(name, { timeout: 60000 }, async (t) => {
      const page = await openPage(t, PHONE);
      try {
        await leave(page);
        await expectTypingDone(page, name);
        // The main loop again: a box drawn by touch shows.
        await tap(page, CELL.red);
        await tap(page, CELL.box);
        await touchDrag(page, [150, 100], [300, 200]);
        await waitFor("a box after it", async () => !same((await pixels(page, 225, 100))[0], BLACK));
      } catch (error) {
        await shoot(page, name.replace(/\W+/g, "-"));
        throw error;
      }
    });
  }
});

test("the bar keeps clear of the screen, the phone upright or on its side", { timeout: 60000 }, async (t) => {
  for (const [width, height] of [[390, 844], [844, 390], [360, 640]]) {
    const page = await openPage(t, { ...PHONE, viewport: { width, height } });
    const name = `${width}x${height}`;
    try {
      const screenBefore = await page.locator("#screen").boundingBox();
      await tap(page, CELL.load);
      await expectTypingWanted(page, name);
      assert.deepEqual(await page.locator("#screen").boundingBox(), screenBefore, `${name}: the screen stays put`);
      await expectBarInPlace(page, name);
      await barKey(page, "Enter");
      await expectTypingDone(page, name);
    } catch (error) {
      await shoot(page, `bar-${name}`);
      throw error;
    }
    await page.context().close();
  }
});

test("with a mouse nothing changes; the last pointer pressed decides", { timeout: 60000 }, async (t) => {
  const page = await openPage(t, { viewport: { width: 1400, height: 1000 }, hasTouch: true });
  try {
    await mouseClick(page, CELL.load);
    await waitFor("the name question", async () =>
      (await waitingForKey(page)) && (await dataset(page, "textCursor")) !== "");
    await page.waitForTimeout(100);
    assert.ok(await screenFocused(page), "the screen keeps the focus");
    assert.ok(await page.locator("#keyBar").isHidden(), "no bar");

    // A finger on the screen: the field and the bar; the mouse again: gone.
    await tap(page, [300, 300]);
    await expectTypingWanted(page, "after a tap");
    await mouseClick(page, [300, 300]);
    await waitFor("the bar gone", () => page.locator("#keyBar").isHidden());
    assert.ok(await screenFocused(page), "the screen has the focus again");

    // The keyboard types as ever.
    const queued = Number(await dataset(page, "keysQueued") || 0);
    await page.keyboard.type("AB");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Enter");
    await expectTypingDone(page, "the name typed and taken back");
    assert.equal(Number(await dataset(page, "keysQueued")), queued + 4, "four keys, once each");
  } catch (error) {
    await shoot(page, "mouse");
    throw error;
  }
});

test("a drawing tablet's pen beside a keyboard is a mouse", { timeout: 30000 }, async (t) => {
  const page = await openPage(t, { viewport: { width: 1400, height: 1000 } });
  const cdp = await page.context().newCDPSession(page);
  const pen = { ...(await pagePoint(page, ...CELL.load)), pointerType: "pen", button: "left",
                clickCount: 1 };
  await cdp.send("Input.dispatchMouseEvent", { type: "mouseMoved", ...pen, button: "none" });
  await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", ...pen, buttons: 1 });
  await page.waitForTimeout(60);
  await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...pen, buttons: 0 });
  await waitFor("the name question", async () =>
    (await waitingForKey(page)) && (await dataset(page, "textCursor")) !== "");
  await page.waitForTimeout(100);
  assert.ok(await page.locator("#keyBar").isHidden(), "no bar");
  assert.ok(await screenFocused(page), "the screen keeps the focus");
  await page.keyboard.press("Enter");
  await expectTypingDone(page, "the name left empty");
});
