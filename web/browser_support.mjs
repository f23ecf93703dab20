// What the browser tests and the page's measurements share: the served folder
// on a free port of this machine, and Debian's chromium found on PATH with
// the flags a closed network and a root user need.
import { execFileSync, spawn } from "node:child_process";
import { accessSync, constants, readFileSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";

export function findOnPath(name) {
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

// Serves `dir` on 127.0.0.1 and waits until it answers: { server, url }.
export async function serve(dir) {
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

// Chromium's flags: no GPU, no network of its own (this machine reaches
// none), and no sandbox only when run as root, where it will not start
// with one.
export function chromiumArgs() {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

// CPU time (user + system, seconds) of a process as /proc/PID/stat counts it.
const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"]).toString()) || 100;
export function cpuSeconds(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(fields[11]) + Number(fields[12])) / clockTicks;  // utime, stime
  } catch {
    return 0;  // gone
  }
}

// The CPU seconds of a browser's renderer processes together, through its
// browser CDP session (`browser.newBrowserCDPSession()`).
export async function rendererSeconds(system) {
  const { processInfo } = await system.send("SystemInfo.getProcessInfo");
  return processInfo.filter((p) => p.type === "renderer")
    .reduce((sum, p) => sum + cpuSeconds(p.id), 0);
}
