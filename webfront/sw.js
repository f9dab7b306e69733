// Keeps the app's own files so it starts without the network.
//
// Only the files below, under this worker's folder, are ever stored. Everything else
// (the service's replies, the leaderboard, riddle pictures the service sends) goes to
// the network untouched. The network is asked first, so a new build reaches the phone
// on its next start; the stored copy answers only when the network cannot.
"use strict";

const CACHE = "huntclient-app";
const SLOW_NETWORK_MS = 4000;
const FILES = [
  "./",
  "index.html",
  "page.js",
  "page.css",
  "boot.js",
  "huntclient.js",
  "huntclient.wasm",
  "huntclient.data",
  "qr-worker.js",
  "qr-scan.js",
  "qr-scan.wasm",
  "zxing/zxing-reader.js",
  "zxing/zxing_reader.wasm",
  "manifest.webmanifest",
  "icons/icon-192.png",
  "icons/icon-512.png",
];
const scope = new URL("./", self.location.href);
const appFiles = new Set(FILES.map((f) => new URL(f, scope).href));

// The app's address with its query and fragment dropped: "?automation=1" or an odd
// query a player was sent must not keep a copy of its own, nor miss the stored page.
function AppFile(request) {
  if (request.method !== "GET") return null;
  const url = new URL(request.url);
  if (url.origin !== scope.origin) return null;
  url.search = "";
  url.hash = "";
  return appFiles.has(url.href) ? url.href : null;
}

async function Store(cache, key, response) {
  if (response.ok && response.status === 200 && response.type === "basic") await cache.put(key, response.clone());
  return response;
}

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      // A file the server does not have (a build without the decoder, say) is not a
      // reason to keep the old worker: store what there is.
      await Promise.all(
        FILES.map(async (f) => {
          const key = new URL(f, scope).href;
          try {
            await Store(cache, key, await fetch(key, { cache: "no-cache" }));
          } catch {}
        }),
      );
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) if (name !== CACHE) await caches.delete(name);
      await self.clients.claim();
    })(),
  );
});

self.addEventListener("fetch", (event) => {
  const key = AppFile(event.request);
  if (!key) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      const network = fetch(key, { cache: "no-cache" }).then((r) => Store(cache, key, r));
      const kept = await cache.match(key);
      if (!kept) return network;
      // A network that hangs (a phone between cells) must not hold the start back.
      const slow = new Promise((resolve) => setTimeout(() => resolve(kept), SLOW_NETWORK_MS));
      return Promise.race([network.catch(() => kept), slow]);
    })(),
  );
});
