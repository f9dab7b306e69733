// Keeps the app's own files so it starts without the network.
//
// Only the files below, under this worker's folder, are ever stored. Everything else
// (the service's replies, the leaderboard, riddle pictures the service sends) goes to
// the network untouched. The kept files answer first, so a start never waits on a
// phone network; each start then asks the network for the whole set again (a revalidation
// where nothing changed) and keeps a new build only once all of its files have come, so
// the next start runs it whole; its build check then says what it has to say.
"use strict";

const CACHE = "huntclient-app";
const FILES = [
  "./",
  "index.html",
  "page.js",
  "page.css",
  "boot.js",
  "home-screen.js",
  "huntclient.js",
  "huntclient.wasm",
  "huntclient.data",
  "huntclient-riddles.js",
  "huntclient-riddles.data",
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

// The app's first request, the build check, is sent by the worker as a start's page is
// asked for: from the kept files the page is read and run only a while later, and its
// splash waits for this reply. It answers that page's own early ask for it (boot.js marks
// that one), once; every other ask goes to the network as before.
const BUILD_CHECK = new URL("/zindra2_0_Vivaza/public/api/getBuildVersion", scope).href;
const sentAhead = new Map();  // the starting page's client id -> the reply

function SendBuildCheck(event) {
  const id = event.resultingClientId;
  // Under the driver the app's requests wait for its steps.
  if (!id || new URL(event.request.url).searchParams.get("automation") === "1") return null;
  const reply = fetch(BUILD_CHECK, { credentials: "include", cache: "no-store", redirect: "follow" });
  reply.catch(() => {});
  sentAhead.set(id, reply);
  setTimeout(() => sentAhead.delete(id), 30000);  // a page that never asks (the driver's, another service)
  return reply;
}

function TakeBuildCheck(event) {
  if (event.request.url !== BUILD_CHECK || event.request.headers.get("Hunt-Early") !== "1") return false;
  const reply = sentAhead.get(event.clientId);
  if (!reply) return false;
  sentAhead.delete(event.clientId);
  // A send that failed is sent again, as the page's own ask would have been.
  event.respondWith(reply.catch(() => fetch(event.request)));
  return true;
}

async function Store(cache, key, response) {
  if (response.ok && response.status === 200 && response.type === "basic") await cache.put(key, response.clone());
  return response;
}

// The whole set from the network; kept only when every file came (one build, never half of two).
let refreshing = null;
function Refresh() {
  if (refreshing) return refreshing;
  refreshing = (async () => {
    const fresh = await Promise.all(
      FILES.map(async (f) => {
        const key = new URL(f, scope).href;
        const r = await fetch(key, { cache: "no-cache" });
        if (r.status === 404) return null;  // not part of this build, as at install
        if (!(r.ok && r.status === 200 && r.type === "basic")) throw new Error(`${key}: ${r.status}`);
        return [key, r];
      }),
    );
    const cache = await caches.open(CACHE);
    await Promise.all(fresh.filter(Boolean).map(([key, r]) => cache.put(key, r)));
  })()
    .catch(() => {})
    .finally(() => {
      refreshing = null;
    });
  return refreshing;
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
  if (TakeBuildCheck(event)) return;
  const key = AppFile(event.request);
  if (!key) return;
  const ahead = event.request.mode === "navigate" ? SendBuildCheck(event) : null;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      const kept = await cache.match(key);
      if (!kept) return fetch(key, { cache: "no-cache" }).then((r) => Store(cache, key, r));
      // A start (the page itself asked for) refreshes the set behind the kept files, after
      // the build check has its answer: the start's own requests go first.
      if (event.request.mode === "navigate") event.waitUntil(ahead ? ahead.then(Refresh, Refresh) : Refresh());
      return kept;
    })(),
  );
});
