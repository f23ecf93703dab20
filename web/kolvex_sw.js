// The page's service worker: keeps a copy of everything the page is made
// of, so that after one visit it opens with the network off. Every request
// goes to the network first (a new build is seen at once) and falls back to
// the copy when the network fails.
"use strict";

const CACHE = "kolvex-page";
// Every file of the page, filled in by the build (web/web.cmake).
const FILES = "@KOLVEX_WEB_OFFLINE_FILES@".split(";");

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((file) => new Request(file, { cache: "reload" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const reply = await fetch(request);
      if (reply.ok) await cache.put(request, reply.clone());
      return reply;
    } catch (error) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
