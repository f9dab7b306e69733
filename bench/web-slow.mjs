#!/usr/bin/env node
// The page's start on a phone network: headless Chromium at Pixel 7 size with the
// DevTools protocol's Slow 4G (562.5 ms round trip, 1.44 Mbit/s down, 675 kbit/s up)
// and a 4x slower CPU, the page from huntserver on loopback, on the real clock:
//   - first paint: the browser's first paint of the page (anything on screen);
//   - the app's first screen: the module booted and drew its splash;
//   - sign-in form: the mobile number field in view (after the splash's own 3 s);
// on a first visit (fresh context: empty cache, no service worker) and from the
// kept files (the same context's next start, its service worker installed; the worker's
// own requests on the same network).
//   node bench/web-slow.mjs [--runs N]      (HUNT_WEB_PAGE, HUNT_SERVER_BIN, HUNT_CHROMIUM)
import http from "node:http";

import { launchBrowser, missing, startService } from "../page/tests/support.mjs";

const runsArg = process.argv.indexOf("--runs");
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 3;
const why = missing();
if (why) {
  console.error(`web-slow: ${why}`);
  process.exit(77);
}

const PIXEL7 = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
const SLOW_4G = { offline: false, latency: 150 * 3.75, downloadThroughput: (1.6 * 1000 * 1000 / 8) * 0.9,
                  uploadThroughput: (750 * 1000 / 8) * 0.9 };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function throttled(context) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", SLOW_4G);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  return page;
}

// The service worker's own requests (what it sends ahead for a start, the kept files'
// refresh) go out on the same phone network; the page's emulation does not reach them, so
// each worker is given it too, through its own DevTools target, before the next start.
async function workerThrottling(browser) {
  const cdp = await browser.newBrowserCDPSession();
  let next = 0;
  const replies = new Map();
  cdp.on("Target.receivedMessageFromTarget", ({ message }) => {
    const m = JSON.parse(message);
    if (replies.has(m.id)) replies.get(m.id)(m);
    replies.delete(m.id);
  });
  const done = new Set();
  return async () => {
    const { targetInfos } = await cdp.send("Target.getTargets");
    for (const t of targetInfos.filter((t) => t.type === "service_worker" && !done.has(t.targetId))) {
      done.add(t.targetId);
      const { sessionId } = await cdp.send("Target.attachToTarget", { targetId: t.targetId, flatten: false });
      const send = (method, params) => new Promise((resolve, reject) => {
        const id = ++next;
        replies.set(id, (m) => (m.error ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result)));
        cdp.send("Target.sendMessageToTarget", { sessionId, message: JSON.stringify({ id, method, params }) }).catch(reject);
      });
      await send("Network.enable", {});
      await send("Network.emulateNetworkConditions", SLOW_4G);
    }
  };
}

// Milliseconds from the navigation's start to the first paint and to the sign-in form.
async function start(page, url) {
  await page.goto(url, { waitUntil: "commit", timeout: 120000 });
  const drawn = await (await page.waitForFunction(() => (document.querySelector("#screen .el") ? performance.now() : null),
                                                 null, { timeout: 120000, polling: 50 })).jsonValue();
  const form = await page.waitForFunction(() => {
    const f = document.querySelector('input[placeholder="10-digit mobile number"]');
    return f && f.getClientRects().length > 0 && !f.closest("[inert]") ? performance.now() : null;
  }, null, { timeout: 120000, polling: 50 });
  const signIn = await form.jsonValue();
  const paint = await page.evaluate(() => {
    const p = performance.getEntriesByType("paint").find((e) => e.name === "first-paint");
    return p ? p.startTime : null;
  });
  return { paint, drawn, signIn };
}

// The service compresses the page's files once, on a thread of its own, and meanwhile hands
// out the files as they are: a phone on event day meets a service long up, so the runs wait
// until every file the start fetches goes out compressed (a build without one skips it).
function encoding(url) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: { "Accept-Encoding": "br" } }, (r) => {
      r.resume();
      resolve(r.statusCode === 404 ? "none" : r.headers["content-encoding"] || "");
    }).on("error", reject);
  });
}
async function compressed(origin) {
  const files = ["", "huntclient.wasm", "huntclient.js", "huntclient-riddles.js", "huntclient-riddles.data", "page.js", "boot.js"];
  for (const f of files)
    for (let i = 0, e; (e = await encoding(`${origin}/play/${f}`)) !== "br" && e !== "none"; ++i) {
      if (i === 600) throw new Error(`/play/${f} never came compressed`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

const service = await startService();
await compressed(service.origin);
const browser = await launchBrowser();
const throttleWorkers = await workerThrottling(browser);
try {
  const url = `${service.origin}/play/`;
  const first = { paint: [], drawn: [], signIn: [] }, kept = { paint: [], drawn: [], signIn: [] };
  for (let i = 0; i < RUNS; ++i) {
    const context = await browser.newContext(PIXEL7);
    const page = await throttled(context);
    const a = await start(page, url);
    first.paint.push(a.paint);
    first.drawn.push(a.drawn);
    first.signIn.push(a.signIn);
    // The worker has the app's files once it controls the page.
    await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller !== null, null,
                               { timeout: 120000 });
    await throttleWorkers();
    await page.close();
    const again = await throttled(context);
    const b = await start(again, url);
    kept.paint.push(b.paint);
    kept.drawn.push(b.drawn);
    kept.signIn.push(b.signIn);
    await context.close();
  }
  const s = (xs) => `${(median(xs) / 1000).toFixed(2)} s (of ${xs.map((x) => (x / 1000).toFixed(2)).join(", ")})`;
  console.log(`Slow 4G, CPU 4x, Pixel 7 size; median of ${RUNS} runs`);
  for (const [name, m] of [["first visit", first], ["kept files", kept]])
    console.log(`${name}: first paint ${s(m.paint)}; the app's first screen ${s(m.drawn)}; sign-in form ${s(m.signIn)}`);
} finally {
  await browser.close();
  service.stop();
}
