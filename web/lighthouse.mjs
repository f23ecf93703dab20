// Lighthouse (mobile, its defaults) on the built page as serve_dist.mjs
// serves it, in Debian's chromium: prints each category's score, of the
// median run, and keeps the reports. `make lighthouse` installs Lighthouse into build-lighthouse/
// first; nothing of it is part of the page or of its tests.
//
//   node lighthouse.mjs DIST LIGHTHOUSE_BIN REPORT_DIR
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";

import { findOnPath } from "./browser_support.mjs";
import { startServer } from "./serve_dist.mjs";

const [dist, lighthouse, reports] = process.argv.slice(2);
if (!dist || !lighthouse || !reports) {
  console.error("usage: node lighthouse.mjs DIST LIGHTHOUSE_BIN REPORT_DIR");
  process.exit(2);
}
const chrome = process.env.CHROME_PATH || findOnPath("chromium");
if (!chrome) {
  console.error("no chromium on PATH (apt-get install chromium), nor CHROME_PATH");
  process.exit(2);
}
const server = await startServer({ dir: dist, port: 0 });
const url = `http://127.0.0.1:${server.address().port}/`;
const flags = ["--headless=new", "--disable-gpu"];
if (process.getuid?.() === 0) flags.push("--no-sandbox");
// Lighthouse's own advice for a figure to trust: the median of five runs
// (its performance score moves with the machine's load).
const RUNS = Number(process.env.LIGHTHOUSE_RUNS || 5);
const reportsOf = [];
for (let run = 1; run <= RUNS; ++run) {
  const base = path.join(reports, `kolvex-${run}`);
  // Spawned, not run to its end in one call: this process serves the page
  // meanwhile.
  const status = await new Promise((resolve) => {
    spawn(lighthouse, [
      url, "--quiet", `--chrome-flags=${flags.join(" ")}`, "--output=json", "--output=html",
      `--output-path=${base}`,
    ], { stdio: "inherit", env: { ...process.env, CHROME_PATH: chrome } })
      .on("exit", (code) => resolve(code ?? 1))
      .on("error", () => resolve(1));
  });
  if (status !== 0) {
    server.close();
    process.exit(status);
  }
  const report = JSON.parse(readFileSync(`${base}.report.json`, "utf8"));
  reportsOf.push({ base, report });
  const scores = Object.values(report.categories).map((c) => `${c.title} ${c.score}`);
  console.log(`run ${run}: ${scores.join(", ")}`);
}
server.close();
reportsOf.sort((a, b) => a.report.categories.performance.score -
                          b.report.categories.performance.score);
const { base, report } = reportsOf[Math.floor((reportsOf.length - 1) / 2)];
console.log(`Lighthouse ${report.lighthouseVersion}, ${report.configSettings.formFactor}, ` +
            `${report.environment.hostUserAgent.match(/Chrome\/[\d.]+/)?.[0] ?? ""}, ` +
            `the median of ${reportsOf.length} runs by performance:`);
for (const category of Object.values(report.categories)) {
  const all = reportsOf.map((r) => r.report.categories[category.id].score);
  console.log(`  ${category.title}: ${category.score} (runs: ${all.join(", ")})`);
}
for (const id of ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
                  "cumulative-layout-shift", "speed-index"]) {
  console.log(`  ${report.audits[id].title}: ${report.audits[id].displayValue}`);
}
console.log(`Report: ${base}.report.html`);
