// The page as it is hosted and installed, in Debian's chromium driven by
// playwright-core, served by web/serve_dist.mjs from a copy of what `make
// web` built: each file compressed as the browser accepts, the icons and
// manifest a home screen wants, a network that connects and never answers,
// a new version announced instead of mixed in, and the browser asked to
// keep the files at the first save.
//
//   node --test install.test.mjs
// $KOLVEX_WEB_DIR holds what `make web` serves (default ../build-web/dist).
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import {
  cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import os from "node:os";
import path from "node:path";
import { after, describe, test } from "node:test";
import { brotliDecompressSync, gunzipSync } from "node:zlib";

import { buildDir, usePage } from "./screen_test_support.mjs";
import { serveFiles } from "./serve_dist.mjs";

const scratch = mkdtempSync(path.join(os.tmpdir(), "kolvex-install-"));

const chromiumOnly = usePage(["index.html", "kolvex.js", "kolvex.wasm", "kolvex_sw.js"], { serve: false });

// A copy of the built page served on a free port of this machine, with a
// switch that makes it take requests and never answer them (a network that
// connects but is stuck): { dir, url, hold(on) }.
async function site(t) {
  const dir = mkdtempSync(path.join(scratch, "site-"));
  cpSync(buildDir, dir, { recursive: true, preserveTimestamps: true });
  const answer = serveFiles(dir);
  let holding = false;
  const held = [];
  const server = createServer((request, response) => {
    if (holding) held.push([request, response]);
    else answer(request, response);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  t.after(() => {
    for (const [, response] of held) response.destroy();
    server.closeAllConnections();
    server.close();
  });
  return {
    dir,
    url: `http://127.0.0.1:${server.address().port}/`,
    // Released, the network answers what it held, late.
    hold(on) {
      holding = on;
      if (!on) {
        for (const [request, response] of held.splice(0)) answer(request, response);
      }
    },
  };
}

async function openPage(t, where, options = {}) {
  const context = await chromiumOnly.browser.newContext({ viewport: { width: 1400, height: 1000 }, ...options });
  t.after(() => context.close());
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  t.after(() => assert.deepEqual(problems, [], "no errors on the page"));
  await page.goto(where);
  await running(page);
  return { context, page };
}

async function waitFor(what, check, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const running = (page) => waitFor("the program running", async () =>
  (await page.evaluate(() => document.body.dataset.state)) === "running");

// Once the page's worker controls it, its version wholly kept.
async function kept(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor("the page controlled by its worker", () =>
    page.evaluate(() => Boolean(navigator.serviceWorker.controller)));
}

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

// --- Compressed copies ------------------------------------------------------

// Every file served, walked from the top of the folder.
function servedFiles(dir, under = "") {
  const out = [];
  for (const entry of readdirSync(path.join(dir, under), { withFileTypes: true })) {
    const name = path.posix.join(under, entry.name);
    if (entry.isDirectory()) out.push(...servedFiles(dir, name));
    else if (!/\.(br|gz)$/.test(name)) out.push(name);
  }
  return out;
}

describe("compressed copies", () => {
  test("make web writes a .br and a .gz of each file, each its bytes", () => {
    const files = servedFiles(buildDir);
    for (const name of ["index.html", "kolvex.wasm", "kolvex.js", "kolvex_sw.js",
                        "page/numbers.mjs", "icon-512.png"]) {
      assert.ok(files.includes(name), `${name} served`);
    }
    for (const name of files) {
      const bytes = readFileSync(path.join(buildDir, name));
      assert.ok(brotliDecompressSync(readFileSync(path.join(buildDir, `${name}.br`)))
        .equals(bytes), `${name}.br`);
      assert.ok(gunzipSync(readFileSync(path.join(buildDir, `${name}.gz`))).equals(bytes),
                `${name}.gz`);
    }
  });

  test("each file goes out in the coding the browser accepts", async (t) => {
    const { url } = await site(t);
    const decode = { br: brotliDecompressSync, gzip: gunzipSync, none: (b) => b };
    // [file, Accept-Encoding, coding expected, type expected]
    const cases = [
      ["kolvex.wasm", "gzip, deflate, br", "br", "application/wasm"],
      ["kolvex.wasm", "gzip", "gzip", "application/wasm"],
      ["kolvex.wasm", "", "none", "application/wasm"],
      ["kolvex.wasm", "identity", "none", "application/wasm"],
      ["kolvex.wasm", "br;q=0, gzip", "gzip", "application/wasm"],
      ["kolvex.wasm", "gzip;q=1, br;q=0.4", "gzip", "application/wasm"],
      ["kolvex.wasm", "*", "br", "application/wasm"],
      ["", "br", "br", "text/html; charset=utf-8"],
      ["index.html", "gzip", "gzip", "text/html; charset=utf-8"],
      ["kolvex.js", "br", "br", "text/javascript; charset=utf-8"],
      ["page/numbers.mjs", "br", "br", "text/javascript; charset=utf-8"],
      ["kolvex.webmanifest", "br", "br", "application/manifest+json"],
      ["kolvex_sw.js", "gzip", "gzip", "text/javascript; charset=utf-8"],
    ];
    for (const [file, accept, coding, type] of cases) {
      const what = `${file || "/"} with "${accept}"`;
      // node's fetch would undo the coding itself: ask with node:http.
      const reply = await getRaw(`${url}${file}`, accept);
      assert.equal(reply.status, 200, what);
      assert.equal(reply.headers["content-encoding"], coding === "none" ? undefined : coding, what);
      assert.equal(reply.headers["content-type"], type, what);
      assert.match(reply.headers.vary || "", /Accept-Encoding/i, what);
      const original = readFileSync(path.join(buildDir, file || "index.html"));
      assert.ok(decode[coding](reply.body).equals(original), `${what}: the file's bytes`);
      assert.equal(Number(reply.headers["content-length"]), reply.body.length, what);
    }
  });

  test("a stale or bigger compressed copy is not handed out", async (t) => {
    const { dir, url } = await site(t);
    // A copy older than its file (the file changed after the build), and a
    // copy bigger than its file.
    writeFileSync(path.join(dir, "fresh.txt"), "changed since the build\n");
    const past = new Date(Date.now() - 60000);
    utimesSync(path.join(dir, "fflate-LICENSE.txt"), new Date(), new Date());
    for (const suffix of [".br", ".gz"]) {
      utimesSync(path.join(dir, `fflate-LICENSE.txt${suffix}`), past, past);
    }
    writeFileSync(path.join(dir, "tiny.txt"), "a");
    writeFileSync(path.join(dir, "tiny.txt.br"), "far more than the one byte it stands for");
    for (const [file, accept] of [["fflate-LICENSE.txt", "br, gzip"], ["tiny.txt", "br"],
                                  ["fresh.txt", "br, gzip"]]) {
      const reply = await getRaw(`${url}${file}`, accept);
      assert.equal(reply.status, 200, file);
      assert.equal(reply.headers["content-encoding"], undefined, file);
      assert.ok(reply.body.equals(readFileSync(path.join(dir, file))), file);
    }
    for (const where of ["missing.html", "..%2f..%2fetc%2fpasswd", "page/"]) {
      assert.equal((await getRaw(`${url}${where}`, "br")).status, 404, where);
    }
  });

  test("the page runs on compressed files", async (t) => {
    const { url } = await site(t);
    const context = await chromiumOnly.browser.newContext();
    t.after(() => context.close());
    const page = await context.newPage();
    const codings = new Map();
    page.on("response", async (response) => {
      const name = new URL(response.url()).pathname.slice(1);
      codings.set(name, (await response.allHeaders())["content-encoding"]);
    });
    await page.goto(url);
    await running(page);
    for (const name of ["", "kolvex.js", "kolvex.wasm", "kolvex_page.js", "page/numbers.mjs"]) {
      assert.equal(codings.get(name), "br", `${name || "/"} came as brotli`);
    }
  });
});

function getRaw(url, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const request = new URL(url);
    import("node:http").then(({ get }) => {
      get({ host: request.hostname, port: request.port, path: request.pathname,
            headers: { "Accept-Encoding": acceptEncoding } }, (reply) => {
        const parts = [];
        reply.on("data", (part) => parts.push(part));
        reply.on("end", () => resolve({ status: reply.statusCode, headers: reply.headers,
                                        body: Buffer.concat(parts) }));
      }).on("error", reject);
    });
  });
}

// --- Installing -------------------------------------------------------------

describe("installing", () => {
  test("icons, manifest and description for a home screen", async (t) => {
    const { url } = await site(t);
    const { page } = await openPage(t, url);
    const found = await page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector("link[rel=manifest]").href))
        .json();
      // Each PNG's real size, and whether its corner pixel is see-through.
      const look = async (src) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const c = canvas.getContext("2d");
        c.drawImage(bitmap, 0, 0);
        const corner = c.getImageData(0, 0, 1, 1).data[3];
        const middle = c.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data;
        return { width: bitmap.width, height: bitmap.height, corner, middle: [...middle] };
      };
      const icons = [];
      for (const icon of manifest.icons) {
        icons.push({ ...icon, seen: icon.type === "image/png" ? await look(icon.src) : null });
      }
      const touch = document.querySelector("link[rel=apple-touch-icon]");
      return {
        manifest, icons,
        touch: touch ? await look(touch.href) : null,
        description: document.querySelector("meta[name=description]")?.content ?? "",
        kept: document.getElementById("keptHere")?.textContent ?? "",
      };
    });
    assert.equal(found.manifest.display, "standalone");
    assert.ok(found.manifest.name && found.manifest.short_name && found.manifest.start_url);
    for (const icon of found.icons.filter((i) => i.seen)) {
      assert.equal(`${icon.seen.width}x${icon.seen.height}`, icon.sizes, `${icon.src} is its size`);
    }
    const png = (size, purpose) => found.icons.find((i) => i.type === "image/png" &&
      i.sizes === `${size}x${size}` && (i.purpose || "any").split(" ").includes(purpose));
    assert.ok(png(192, "any"), "a 192 px icon");
    assert.ok(png(512, "any"), "a 512 px icon");
    const maskable = png(512, "maskable");
    assert.ok(maskable, "a maskable icon");
    // A mask may cut anywhere outside the middle circle: no see-through
    // pixels, the emblem (black and colours, not the slate) in the middle.
    assert.equal(maskable.seen.corner, 255, "the maskable icon is full to its corners");
    assert.equal(found.touch?.width, 180, "an apple-touch-icon of 180 px");
    assert.equal(found.touch.corner, 255, "the apple-touch-icon has no see-through corners");
    assert.ok(found.description.length >= 50 && found.description.length <= 160,
              `a meta description of a search result's length: "${found.description}"`);
    assert.match(found.kept, /in this browser until/);
  });

  test("the first save asks the browser to keep the files", { timeout: 60000 }, async (t) => {
    const { url } = await site(t);
    const context = await chromiumOnly.browser.newContext({ viewport: { width: 1400, height: 1000 } });
    t.after(() => context.close());
    await context.addInitScript(() => {
      window.kolvexPersistAsked = 0;
      navigator.storage.persist = async () => {
        window.kolvexPersistAsked += 1;
        return true;
      };
    });
    const page = await context.newPage();
    await page.goto(url);
    await running(page);
    const asked = () => page.evaluate(() => window.kolvexPersistAsked);
    const persisted = () => page.evaluate(() => Number(document.body.dataset.persisted || 0));
    // The program's own way of writing a file: a temporary, renamed onto
    // its name. A deletion is no save.
    const write = (name) => page.evaluate((name) => {
      const fs = window.kolvexPage.module().FS;
      fs.writeFile(`/pictures/${name}.tmp`, "picture");
      fs.rename(`/pictures/${name}.tmp`, `/pictures/${name}`);
    }, name);
    assert.equal(await asked(), 0, "not at start");
    await page.evaluate(() => {
      const fs = window.kolvexPage.module().FS;
      fs.writeFile("/pictures/GONE.QZ1", "x");
      fs.unlink("/pictures/GONE.QZ1");
    });
    await page.waitForTimeout(200);
    assert.equal(await asked(), 0, "not for a file that went");
    await write("FIRST.QZ1");
    await waitFor("the file kept", async () => (await persisted()) >= 1);
    assert.equal(await asked(), 1, "at the first save");
    await write("SECOND.QZ1");
    await waitFor("the second file kept", async () => (await persisted()) >= 2);
    assert.equal(await asked(), 1, "once");
  });
});

// --- A stuck network and new versions --------------------------------------

describe("versions and a stuck network", () => {
  test("a network that never answers: the kept page at once, other files after 3 s",
       { timeout: 90000 }, async (t) => {
    const served = await site(t);
    const { page } = await openPage(t, served.url);
    await kept(page);
    // A file outside the page's own, fetched once while the network works.
    const license = readFileSync(path.join(buildDir, "fflate-LICENSE.txt"), "utf8");
    assert.equal(await page.evaluate(async () => (await fetch("fflate-LICENSE.txt")).text()),
                 license);
    served.hold(true);
    await page.reload();
    await running(page);
    const timed = await page.evaluate(async () => {
      const started = performance.now();
      const text = await Promise.race([
        fetch("fflate-LICENSE.txt").then((reply) => reply.text()),
        new Promise((resolve) => setTimeout(() => resolve("no answer in 10 s"), 10000)),
      ]);
      return { text, waited: performance.now() - started };
    });
    assert.equal(timed.text, license, "the kept copy answers");
    assert.ok(timed.waited >= 2900, `after the network had its 3 s (${timed.waited} ms)`);
    // With no copy, the request waits on for the network.
    const unknown = page.evaluate(() => fetch("nowhere.txt").then((r) => r.status));
    const first = await Promise.race([unknown, new Promise((r) => setTimeout(() => r("waiting"), 4000))]);
    assert.equal(first, "waiting", "no copy: still waiting for the network");
    served.hold(false);
    assert.equal(await unknown, 404, "answered once the network is");
  });

  test("a late answer refreshes the kept copy", { timeout: 90000 }, async (t) => {
    const served = await site(t);
    const { page } = await openPage(t, served.url);
    await kept(page);
    writeFileSync(path.join(served.dir, "note.txt"), "first\n");
    assert.equal(await page.evaluate(async () => (await fetch("note.txt")).text()), "first\n");
    // The network is slow this time: answered after 4 s.
    writeFileSync(path.join(served.dir, "note.txt"), "second\n");
    served.hold(true);
    const early = page.evaluate(async () => (await fetch("note.txt")).text());
    await new Promise((r) => setTimeout(r, 4000));
    assert.equal(await early, "first\n", "the copy answered meanwhile");
    served.hold(false);  // the late answer comes
    await waitFor("the late answer kept", () => page.evaluate(async () =>
      (await (await caches.match("note.txt", { cacheName: "kolvex-other" }))?.text()) ===
        "second\n"));
    served.hold(true);
    assert.equal(await page.evaluate(async () => (await fetch("note.txt")).text()), "second\n",
                 "the copy is the newer answer");
    served.hold(false);
  });

  test("a new version is offered, not mixed in, and only a whole one",
       { timeout: 120000 }, async (t) => {
    const served = await site(t);
    const { context, page } = await openPage(t, served.url);
    await kept(page);
    const marker = () => page.evaluate(() => document.documentElement.outerHTML.includes("newer"));
    const notice = page.locator("#newVersion");
    const workerFile = path.join(served.dir, "kolvex_sw.js");
    const workerBefore = readFileSync(workerFile, "utf8");

    // The new build: a changed page, and its worker with the new hashes.
    const newPage = readFileSync(path.join(served.dir, "index.html"), "utf8")
      .replace("</body>", "<!-- newer --></body>");
    const hash = sha256(newPage);
    const release = (worker) => {
      for (const suffix of ["", ".br", ".gz"]) rmSync(`${workerFile}${suffix}`, { force: true });
      writeFileSync(workerFile, worker);
    };
    const oldHash = sha256(readFileSync(path.join(served.dir, "index.html")));
    const newWorker = workerBefore.replaceAll(oldHash, hash)
      .replace(/const VERSION = "[0-9a-f]+"/, `const VERSION = "${hash.slice(0, 16)}"`);
    for (const suffix of ["", ".br", ".gz"]) {
      rmSync(path.join(served.dir, `index.html${suffix}`), { force: true });
    }
    writeFileSync(path.join(served.dir, "index.html"), newPage);

    // First a worker whose list does not match what is served (a half
    // deployed build): it never installs, and nothing is offered.
    release(newWorker.replace(/("kolvex\.js", ")[0-9a-f]+/, "$1" + "0".repeat(64)));
    const broken = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => {});
      const worker = registration.installing;
      if (!worker) return registration.waiting ? "installed" : "not found";
      return new Promise((resolve) => {
        const settled = () => ["installed", "redundant"].includes(worker.state);
        if (settled()) resolve(worker.state);
        else worker.addEventListener("statechange", () => settled() && resolve(worker.state));
      });
    });
    assert.equal(broken, "redundant", "the broken version does not install");
    assert.equal(await notice.isVisible(), false, "nothing offered for a broken version");
    const cacheNames = () => page.evaluate(() => caches.keys());
    assert.deepEqual((await cacheNames()).filter((n) => n.startsWith("kolvex-page-")).length, 1,
                     "no cache left by the failed install");

    // Then the whole new version, found by the browser at the next visit.
    release(newWorker);
    await page.reload();
    await running(page);
    await notice.waitFor({ state: "visible", timeout: 15000 });
    assert.equal((await notice.textContent()).replace(/\s+/g, " ").trim(),
                 "New version ready: reload");
    assert.equal(await marker(), false, "this page goes on with its version");

    // A plain reload keeps the kept version, and offers the new one again;
    // so does a second tab.
    await page.reload();
    await running(page);
    assert.equal(await marker(), false, "a plain reload: still the kept version");
    await notice.waitFor({ state: "visible", timeout: 15000 });
    const other = await context.newPage();
    await other.goto(served.url);
    await running(other);
    assert.equal(await other.evaluate(() => document.documentElement.outerHTML.includes("newer")),
                 false, "the second tab: the kept version");

    // "reload": the new version, in this tab; the other tab keeps its own
    // and is told.
    await page.locator("#reloadNow").click();
    await waitFor("the new version", async () => {
      try {
        return (await marker()) && (await page.evaluate(() => document.body.dataset.state)) ===
          "running";
      } catch {
        return false;  // between the two pages
      }
    });
    assert.equal(await notice.isVisible(), false, "nothing offered after the reload");
    await other.locator("#newVersion").waitFor({ state: "visible", timeout: 15000 });
    assert.equal(await other.evaluate(() => document.documentElement.outerHTML.includes("newer")),
                 false);
    // Its Start again runs the program it has, fetching no file of the new
    // version.
    await other.locator("#screen").focus();
    await other.keyboard.press("Escape");
    await waitFor("the run ended", async () =>
      (await other.evaluate(() => document.body.dataset.state)) === "ended");
    const fetched = [];
    other.on("request", (request) => fetched.push(request.url()));
    await other.locator("#restart").click();
    await waitFor("the second run", async () =>
      (await other.evaluate(() => document.body.dataset)).state === "running" &&
      Number(await other.evaluate(() => document.body.dataset.frames)) > 0);
    assert.deepEqual(fetched.filter((u) => /kolvex\.(js|wasm)$/.test(u)), [],
                     "the program's files not fetched again");
    assert.deepEqual((await cacheNames()).filter((n) => n.startsWith("kolvex-page-")),
                     [`kolvex-page-${hash.slice(0, 16)}`], "only the new version kept");
  });
});
