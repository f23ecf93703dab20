// How soon a file one tab of the page finishes shows in another tab's list:
// twenty files finished as the atomic writer finishes one (written beside,
// renamed onto the name), each timed from that rename to its entry in the
// other tab's list. Prints the median and the slowest.
//
//   node measure_tabs.mjs [DIST]    (DIST: what `make web` serves)
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { chromiumArgs, findOnPath, serve } from "./browser_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.argv[2] || path.join(here, "..", "build-web", "dist"));
const site = await serve(dist);
const browser = await chromium.launch({ executablePath: findOnPath("chromium"), args: chromiumArgs() });
try {
  const context = await browser.newContext();
  const writer = await context.newPage();
  const reader = await context.newPage();
  for (const page of [writer, reader]) {
    await page.goto(`${site.url}index.html`);
    await page.waitForFunction(() => document.body.dataset.state === "running");
  }
  // The time (since the epoch) each name first shows in the reader's list.
  await reader.evaluate(() => {
    window.listedAt = new Map();
    new MutationObserver(() => {
      for (const link of document.querySelectorAll("a.saved-file")) {
        if (!listedAt.has(link.textContent)) {
          listedAt.set(link.textContent, performance.timeOrigin + performance.now());
        }
      }
    }).observe(document.getElementById("saved"), { childList: true, subtree: true });
  });
  const delays = [];
  for (let i = 0; i < 20; ++i) {
    const name = `TAB${i}.QZ1`;
    const finished = await writer.evaluate((n) => {
      const fs = kolvexPage.module().FS;
      fs.writeFile(`/pictures/.${n}.tmp`, "\"NEW\",2\r\n");
      const at = performance.timeOrigin + performance.now();
      fs.rename(`/pictures/.${n}.tmp`, `/pictures/${n}`);
      return at;
    }, name);
    await reader.waitForFunction((n) => listedAt.has(n), name);
    delays.push((await reader.evaluate((n) => listedAt.get(n), name)) - finished);
  }
  delays.sort((a, b) => a - b);
  console.log(`finished in one tab -> listed in the other: median ${delays[10].toFixed(1)} ms, ` +
              `slowest ${delays[19].toFixed(1)} ms (20 files)`);
} finally {
  await browser.close();
  site.server.kill();
}
