// What a stroke costs and how soon it shows, in headless Chromium at
// 1400 x 1000 (or another viewport): the mouse held down with the Draw tool chosen and moved 60
// times a second along a path of fresh canvas (rows of 4-pixel steps, down
// at each end), each move dispatched on a fixed schedule.
//
// Latency: each move's time (the event's timeStamp) to the animation frame
// that shows it: the first requestAnimationFrame callback after its pixel
// on the screen canvas changed (that frame's paint holds it). Frames: the
// screens drawn a second, and the animation frames that showed new pixels.
// CPU: the renderer processes' CPU time over the stroke, the program's page
// against a blank page receiving the same moves at the same time, each in a
// browser of its own (the latency's probe runs in a third round of its own,
// so it costs the CPU figures nothing). Three rounds (or $ROUNDS); the
// medians, and the median of the rounds' own ratios (each round's two pages
// ran side by side, so its ratio is the least disturbed by the machine).
//
//   make measure-web     (or: [ROUNDS=N] node measure_strokes.mjs [DIST_DIR] [SECONDS] [WIDTHxHEIGHT])
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { chromiumArgs, findOnPath, rendererSeconds, serve } from "./browser_support.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(process.argv[2] || path.join(here, "..", "build-web", "dist"));
const seconds = Number(process.argv[3] || 10);
const rounds = Number(process.env.ROUNDS || 3);
const [width, height] = (process.argv[4] || "1400x1000").split("x").map(Number);
const MOVE_MS = 1000 / 60;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const executablePath = findOnPath("chromium");
if (!executablePath) throw new Error("chromium on PATH (apt-get install chromium)");
const { server, url } = await serve(dist);
const args = chromiumArgs();

// The path, in screen pixels: along a row of the canvas, down, back.
function* strokePath() {
  for (let y = 50; ; y += 8) {
    const right = ((y - 50) / 8) % 2 === 0;
    for (let i = 0; i <= 130; ++i) yield [right ? 80 + 4 * i : 600 - 4 * i, y];
    for (let d = 2; d < 8; d += 2) yield [right ? 600 : 80, y + d];
  }
}

// Installed before the page loads, in the latency round only: notes each
// move's time and the pixel under it, and at each screen drawn (the frame
// count in the body's dataset moves) the moves whose pixel has changed; an
// animation frame then takes their latencies.
const probe = () => {
  const probe = { latencies: [], shownFrames: 0, missed: 0 };
  window.strokeProbe = probe;
  let waiting = [];
  const pixelAt = (context, x, y) => context.getImageData(x, y, 1, 1).data.join();
  addEventListener("pointermove", (event) => {
    const screen = document.getElementById("screen");
    const rect = screen.getBoundingClientRect();
    const x = Math.floor(((event.clientX - rect.left) * 640) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * 480) / rect.height);
    const before = pixelAt(screen.getContext("2d"), x, y);
    if (before === "0,0,0,255") waiting.push({ time: event.timeStamp, x, y, before });
  }, { capture: true });
  const drawn = () => {
    const context = document.getElementById("screen").getContext("2d");
    const shown = [];
    waiting = waiting.filter((move) => {
      if (pixelAt(context, move.x, move.y) !== move.before) {
        shown.push(move);
        return false;
      }
      if (performance.now() - move.time < 500) return true;
      probe.missed += 1;
      return false;
    });
    if (shown.length === 0) return;
    requestAnimationFrame(() => {
      const now = performance.now();
      probe.shownFrames += 1;
      for (const move of shown) probe.latencies.push(now - move.time);
    });
  };
  addEventListener("DOMContentLoaded", () => {
    new MutationObserver(drawn).observe(document.body,
                                        { attributes: true, attributeFilter: ["data-frames"] });
  });
};

// A page in a browser of its own: "blank", or the program with the Draw
// tool chosen ("draw"), with the latency's probe ("probe").
async function open(kind) {
  const browser = await chromium.launch({ executablePath, args });
  const system = await browser.newBrowserCDPSession();
  const context = await browser.newContext({ viewport: { width, height } });
  if (kind === "probe") await context.addInitScript(probe);
  const page = await context.newPage();
  let at = (x, y) => [x, y];
  if (kind === "blank") {
    await page.goto("about:blank");
  } else {
    await page.goto(`${url}index.html`);
    await page.waitForFunction(() => document.body.dataset.state === "running" &&
                                      Number(document.body.dataset.frames) > 0);
    const box = await page.locator("#screen").boundingBox();
    at = (x, y) => [box.x + ((x + 0.5) * box.width) / 640, box.y + ((y + 0.5) * box.height) / 480];
    await page.mouse.click(...at(15, 390));  // WHITE
    await page.mouse.click(...at(30, 240));  // Draw
  }
  return { kind, browser, page, at, renderers: () => rendererSeconds(system) };
}

// The stroke: the button pressed at the path's start, a move every
// MOVE_MS on a fixed schedule for `seconds`, the button released.
async function stroke(p) {
  const path = strokePath();
  await p.page.mouse.move(...p.at(...path.next().value));
  await p.page.mouse.down();
  await sleep(200);
  const frames0 = Number(await p.page.evaluate(() => document.body.dataset.frames || 0));
  const cpu0 = await p.renderers();
  const t0 = Date.now();
  let moves = 0;
  while (Date.now() - t0 < seconds * 1000) {
    await p.page.mouse.move(...p.at(...path.next().value));
    ++moves;
    const wait = t0 + moves * MOVE_MS - Date.now();
    if (wait > 0) await sleep(wait);
  }
  const elapsed = (Date.now() - t0) / 1000;
  const cpu = (await p.renderers()) - cpu0;
  const frames = Number(await p.page.evaluate(() => document.body.dataset.frames || 0)) - frames0;
  await p.page.mouse.up();
  return { cpu: (100 * cpu) / elapsed, moves: moves / elapsed, frames: frames / elapsed };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

const cpu = { blank: [], draw: [] };
const drawn = [];
const latency = [];
for (let round = 0; round < rounds; ++round) {
  const pair = [await open("blank"), await open("draw")];
  const results = await Promise.all(pair.map(stroke));
  cpu.blank.push(results[0].cpu);
  cpu.draw.push(results[1].cpu);
  drawn.push(results[1]);
  for (const p of pair) await p.browser.close();

  const p = await open("probe");
  const result = await stroke(p);
  await sleep(100);
  const seen = await p.page.evaluate(() => window.strokeProbe);
  latency.push({ ...result, ...seen });
  await p.browser.close();
}

console.log(`Strokes: ${rounds} rounds of ${seconds} s, mouse moves at 60/s, headless Chromium ` +
            `at ${width} x ${height}`);
for (let r = 0; r < rounds; ++r) {
  const l = latency[r];
  console.log(`round ${r + 1}: CPU draw ${cpu.draw[r].toFixed(2)} %, blank ${cpu.blank[r].toFixed(2)} %` +
              ` (${(cpu.draw[r] / cpu.blank[r]).toFixed(2)}x); moves ${drawn[r].moves.toFixed(1)}/s,` +
              ` screens drawn ${drawn[r].frames.toFixed(1)}/s; latency median` +
              ` ${median(l.latencies).toFixed(1)} ms, p95 ${quantile(l.latencies, 0.95).toFixed(1)} ms` +
              ` over ${l.latencies.length} moves (${l.missed} not seen),` +
              ` frames with new pixels ${(l.shownFrames / seconds).toFixed(1)}/s`);
}
const all = latency.flatMap((l) => l.latencies);
const blank = median(cpu.blank), draw = median(cpu.draw);
console.log(`medians: renderer CPU drawing ${draw.toFixed(2)} %, blank page ${blank.toFixed(2)} %,` +
            ` ratio ${(draw / blank).toFixed(2)}x (goal <= 2x); the rounds' ratios, median` +
            ` ${median(cpu.draw.map((d, r) => d / cpu.blank[r])).toFixed(2)}x`);
console.log(`latency, all rounds: median ${median(all).toFixed(1)} ms (goal <= 17 ms),` +
            ` p95 ${quantile(all, 0.95).toFixed(1)} ms, ${all.length} moves`);
console.log(`screens drawn ${median(drawn.map((d) => d.frames)).toFixed(1)}/s, frames with new` +
            ` pixels ${median(latency.map((l) => l.shownFrames / seconds)).toFixed(1)}/s` +
            ` while the mouse moved ${median(drawn.map((d) => d.moves)).toFixed(1)}/s`);
server.kill();
