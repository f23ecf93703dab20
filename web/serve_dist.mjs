// Serves the built page (build-web/dist) the way a host should: each file
// with its type, and compressed when the browser accepts it, from the .br
// or .gz the build wrote beside it (Content-Encoding, Vary:
// Accept-Encoding), revalidated on every visit (the service worker keeps
// the offline copy). Node's own modules only.
//
//   node serve_dist.mjs DIR [PORT] [ADDRESS]      (default 8080, 127.0.0.1)
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".txt": "text/plain; charset=utf-8",
  ".br": "application/octet-stream",
  ".gz": "application/gzip",
};

// The codings the browser takes, best first (q=0 refuses one; "*" stands
// for any not named).
export function acceptedCodings(header) {
  const weights = new Map();
  for (const part of (header || "").split(",")) {
    const [coding, ...params] = part.trim().toLowerCase().split(";");
    if (!coding) continue;
    const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    const weight = q ? Number(q.slice(2)) : 1;
    weights.set(coding, Number.isFinite(weight) ? weight : 0);
  }
  const weightOf = (coding) => weights.get(coding) ?? weights.get("*") ?? 0;
  return ["br", "gzip"].filter((c) => weightOf(c) > 0).sort((a, b) => weightOf(b) - weightOf(a));
}

const SUFFIX = { br: ".br", gzip: ".gz" };

async function fileAt(where) {
  try {
    const info = await stat(where);
    return info.isFile() ? info : null;
  } catch {
    return null;
  }
}

// What to send for `urlPath` under `root`: { file, info, coding } or null.
async function choose(root, urlPath, acceptEncoding) {
  let name;
  try {
    name = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (name.endsWith("/")) name += "index.html";
  const where = path.join(root, path.normalize(name));
  if (where !== root && !where.startsWith(root + path.sep)) return null;
  const info = await fileAt(where);
  if (!info) return null;
  for (const coding of acceptedCodings(acceptEncoding)) {
    const packed = await fileAt(where + SUFFIX[coding]);
    // Only when it is of this file (not older; brotli keeps whole seconds
    // of the time) and worth it.
    const second = (t) => Math.floor(t / 1000);
    if (packed && second(packed.mtimeMs) >= second(info.mtimeMs) && packed.size < info.size) {
      return { file: where + SUFFIX[coding], info: packed, type: where, coding };
    }
  }
  return { file: where, info, type: where, coding: null };
}

// The server's answer to each request, for files under `dir`.
export function serveFiles(dir) {
  const root = path.resolve(dir);
  return async (request, response) => {
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    const urlPath = new URL(request.url, "http://host").pathname;
    const chosen = await choose(root, urlPath, request.headers["accept-encoding"]);
    if (!chosen) {
      response.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" }).end("Not found\n");
      return;
    }
    const { file, info, type, coding } = chosen;
    const tag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${
      coding ? `-${coding}` : ""}"`;
    const headers = {
      "Content-Type": TYPES[path.extname(type)] || "application/octet-stream",
      "Cache-Control": "no-cache",
      ETag: tag,
      "Last-Modified": info.mtime.toUTCString(),
      Vary: "Accept-Encoding",
      "X-Content-Type-Options": "nosniff",
    };
    if (coding) headers["Content-Encoding"] = coding;
    if (request.headers["if-none-match"] === tag) {
      response.writeHead(304, headers).end();
      return;
    }
    headers["Content-Length"] = String(info.size);
    response.writeHead(200, headers);
    if (request.method === "HEAD") {
      response.end();
      return;
    }
    createReadStream(file).on("error", () => response.destroy()).pipe(response);
  };
}

export function startServer({ dir, port = 8080, host = "127.0.0.1" }) {
  const server = createServer(serveFiles(dir));
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, port = "8080", host = "127.0.0.1"] = process.argv.slice(2);
  if (!dir) {
    console.error("usage: node serve_dist.mjs DIR [PORT] [ADDRESS]");
    process.exit(2);
  }
  const server = await startServer({ dir, port: Number(port), host });
  const { address, port: bound } = server.address();
  console.log(`Serving ${path.resolve(dir)} on http://${address}:${bound}/`);
}
