// The page's service worker: keeps one whole version of the page, so that
// after one visit it opens with the network off or stuck, and a page never
// runs on files of two versions.
//
// Each build is a version (the hash of its files, written in by the build,
// web/service_worker.cmake) with a cache of its own, filled all or nothing
// when this worker installs: every file fetched past the browser's HTTP
// cache and checked against its hash, or the install fails and leaves no
// cache behind. While this worker controls a page, the page's files come
// from that cache at once, network or none. A new build is a new worker
// (the hashes below change), which the browser finds when it looks after a
// visit; it installs its version beside this one and waits, and the page
// offers "New version ready: reload" (page/updates.mjs). Anything else goes
// to the network first and falls back to the copy of its last answer when
// the network fails or has not answered within three seconds (the answer
// that comes later still refreshes the copy).
"use strict";

const VERSION = "@KOLVEX_WEB_VERSION@";
const PREFIX = "kolvex-page-";
const CACHE = `${PREFIX}${VERSION}`;
// Copies of what else the page fetched, for when the network fails.
const OTHER = "kolvex-other";
const NETWORK_WAIT_MS = 3000;
// Each file kept for offline use and the SHA-256 of its bytes.
const FILES = new Map([@KOLVEX_WEB_OFFLINE_FILES@]);

const scopeUrl = (name) => new URL(name, self.registration.scope).href;
const KEPT = new Map([...FILES.keys()].map((name) => [scopeUrl(name), name]));

const hex = (buffer) =>
  [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, "0")).join("");

async function fetchChecked(name, hash) {
  const reply = await fetch(new Request(name, { cache: "reload" }));
  if (!reply.ok) throw new Error(`${name}: ${reply.status}`);
  const bytes = await reply.clone().arrayBuffer();
  const got = hex(await crypto.subtle.digest("SHA-256", bytes));
  if (got !== hash) throw new Error(`${name} is of another version`);
  return reply;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    // A cache of this version already there is another worker's, whole.
    const there = await caches.has(CACHE);
    try {
      const replies = await Promise.all(
        [...FILES].map(async ([name, hash]) => [name, await fetchChecked(name, hash)]));
      const cache = await caches.open(CACHE);
      await Promise.all(replies.map(([name, reply]) => cache.put(name, reply)));
    } catch (error) {
      if (!there) await caches.delete(CACHE);
      throw error;
    }
    // The first version takes the page at once (so does one that follows a
    // worker keeping no whole version); a later one waits until the page
    // asks for it (its "reload"), so that no open page changes version
    // under its feet.
    const versions = (await caches.keys()).filter((n) => n.startsWith(PREFIX) && n !== CACHE);
    if (!self.registration.active || versions.length === 0) await self.skipWaiting();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "take over") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== CACHE && (name.startsWith(PREFIX) || name === "kolvex-page")) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

// Resolves to `answer`, or to null when it fails or has not come within
// the wait.
function inTime(answer) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), NETWORK_WAIT_MS);
    answer.then(
      (reply) => {
        clearTimeout(timer);
        resolve(reply);
      },
      () => {
        clearTimeout(timer);
        resolve(null);
      });
  });
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  const name = KEPT.get(`${url.origin}${url.pathname}`);
  if (name !== undefined) {
    // One of the page's files: this version's copy. (The browser looks for
    // a new worker after every visit to the page; a new build is a new
    // worker, since the hashes above change.)
    event.respondWith((async () => {
      const kept = await caches.match(name, { cacheName: CACHE });
      return kept || fetch(request);
    })());
    return;
  }
  // The network's answer, early or late, refreshes the copy.
  const answer = fetch(request);
  const stored = answer.then(async (reply) => {
    if (!reply.ok) return;
    const copy = reply.clone();  // before the page reads the answer
    await (await caches.open(OTHER)).put(request, copy);
  }).catch(() => {});
  event.waitUntil(stored);
  event.respondWith((async () => {
    const reply = await inTime(answer);
    if (reply) return reply;
    const copy = await caches.match(request, { cacheName: OTHER });
    return copy || answer;
  })());
});
