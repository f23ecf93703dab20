// What the browser tests do with the page's screen: wait for a state, read
// its pixels, find a screen point in the page, click and drag there.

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
