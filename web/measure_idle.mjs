// What the page costs while nobody uses it, measured in headless Chromium
// against a blank page in the same run: the renderer process's CPU time
// over 10 s (CDP SystemInfo.getProcessInfo), the main thread's task time
// (CDP Performance.getMetrics TaskDuration) and the wake-ups the page's
// scripts get (timer and animation-frame callbacks, counted by wrapping
// them). Pages side by side, each in its own renderer: a blank page,
// the program idle at its main loop, the program with a dialogue waiting
// for a key (FILE, LOAD), and the program idle with the loupe shown. Three
// rounds; the medians are printed.
//
//   make measure-web         (or: node measure_idle.mjs [DIST_DIR] [SECONDS])
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { chromiumArgs, findOnPath, rendererSeconds, serve } from "./browser_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.argv[2] || path.join(here, "..", "build-web", "dist"));
const seconds = Number(process.argv[3] || 10);
const rounds = 3;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const executablePath = findOnPath("chromium");
if (!executablePath) throw new Error("chromium on PATH (apt-get install chromium)");
const { server, url } = await serve(dist);
const args = chromiumArgs();

const countWakeups = () => {
  window.wakeups = 0;
  const count = (f) => function (...a) { window.wakeups += 1; return f.apply(this, a); };
  const timeout = window.setTimeout;
  window.setTimeout = (f, ...rest) => timeout(typeof f === "function" ? count(f) : f, ...rest);
  const interval = window.setInterval;
  window.setInterval = (f, ...rest) => interval(typeof f === "function" ? count(f) : f, ...rest);
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (f) => frame(count(f));
};

// Each page in a browser of its own, so that its renderer CPU is that
// browser's renderer processes together (a spare one costs nothing).
async function open(kind) {
  const browser = await chromium.launch({ executablePath, args });
  const system = await browser.newBrowserCDPSession();
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  await context.addInitScript(countWakeups);
  const page = await context.newPage();
  if (kind === "blank") {
    await page.goto("about:blank");
  } else {
    await page.goto(`${url}index.html`);
    await page.waitForFunction(() => document.body.dataset.state === "running" &&
                                      Number(document.body.dataset.frames) > 0);
    if (kind === "dialogue") {
      const box = await page.locator("#screen").boundingBox();
      const at = (x, y) => [box.x + ((x + 0.5) * box.width) / 640,
                            box.y + ((y + 0.5) * box.height) / 480];
      await page.mouse.click(...at(225, 20));  // LOAD: its question waits for a key
      await page.mouse.move(box.x + box.width + 20, box.y);  // the pointer off the screen
    }
    if (kind === "loupe") {
      await page.locator("#loupeButton").click();  // the loupe shown, the program idle
      await page.waitForFunction(() => (document.body.dataset.loupe || "") !== "");
    }
  }
  const renderers = () => rendererSeconds(system);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  return { kind, browser, page, cdp, renderers };
}

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration").value;
}

const results = { blank: [], idle: [], dialogue: [], loupe: [] };
for (let round = 0; round < rounds; ++round) {
  const pages = [];
  for (const kind of Object.keys(results)) pages.push(await open(kind));
  await sleep(2000);  // past the program's quiet spell
  const start = [];
  for (const p of pages) {
    start.push({ cpu: await p.renderers(), task: await taskSeconds(p.cdp),
                 wakeups: await p.page.evaluate(() => window.wakeups) });
  }
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const elapsed = (Date.now() - t0) / 1000;
  for (const [i, p] of pages.entries()) {
    const cpu = (await p.renderers()) - start[i].cpu;
    const task = (await taskSeconds(p.cdp)) - start[i].task;
    const wakeups = (await p.page.evaluate(() => window.wakeups)) - start[i].wakeups;
    results[p.kind].push({ cpu: (100 * cpu) / elapsed, task: (100 * task) / elapsed,
                           wakeups: wakeups / elapsed });
    await p.browser.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const blank = median(results.blank.map((r) => r.cpu));
console.log(`Medians of ${rounds} rounds of ${seconds} s (headless Chromium, % of one core):`);
console.log("page      renderer CPU  above blank  main-thread tasks  wake-ups/s");
for (const [kind, rows] of Object.entries(results)) {
  const cpu = median(rows.map((r) => r.cpu));
  console.log(`${kind.padEnd(9)} ${cpu.toFixed(2).padStart(11)} % ${(cpu - blank).toFixed(2).padStart(10)} %` +
              ` ${median(rows.map((r) => r.task)).toFixed(2).padStart(16)} %` +
              ` ${median(rows.map((r) => r.wakeups)).toFixed(1).padStart(11)}`);
}
server.kill();
