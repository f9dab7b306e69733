#!/usr/bin/env node
// The web client's load in headless Chromium on loopback, the page served by
// huntserver under /play/ with demo data, each run in a fresh browser context
// (empty cache and storage):
//   - first screen: from navigation until the splash is drawn (real clock);
//   - login screen: from navigation until the login form is drawn, the page under
//     automation so the splash's designed 3-second wait passes in virtual time
//     while the build check and the login screen's time request go to the service;
//   - an idle engine frame there, where the build exports its measure;
// and the download: huntclient.wasm + huntclient.js (and the packaged pictures)
// gzipped.
//   node bench/web-load.mjs [--runs N]      (HUNT_WEB_PAGE, HUNT_SERVER_BIN, HUNT_CHROMIUM)
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

import { PAGE_DIR, launchBrowser, missing, startService, PHONE } from "../page/tests/support.mjs";

const runsArg = process.argv.indexOf("--runs");
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 7;
const why = missing();
if (why) {
  console.error(`web-load: ${why}`);
  process.exit(77);
}

function gz(file) {
  const p = path.join(PAGE_DIR, file);
  if (!fs.existsSync(p)) return null;
  const raw = fs.readFileSync(p);
  return { raw: raw.length, gzip: zlib.gzipSync(raw, { level: 9 }).length };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const LOGIN = 'input[placeholder="10-digit mobile number"]';

async function firstScreen(browser, url) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const t0 = performance.now();
  await page.goto(url);
  await page.locator("#screen .el").first().waitFor({ state: "attached", timeout: 30000 });
  const ms = performance.now() - t0;
  await context.close();
  return ms;
}

async function loginScreen(browser, url) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.addInitScript(() => {
    globalThis.huntLaunch = { automation: true, settings: {} };
  });
  const t0 = performance.now();
  await page.goto(url);
  await page.evaluate(() => globalThis.huntReady);
  const ready = performance.now() - t0;
  const op = (o) => page.evaluate((l) => globalThis.huntAutomation(l), JSON.stringify(o)).then(JSON.parse);
  const steps = [
    { op: "step" }, { op: "settle" }, { op: "step" }, { op: "advance", seconds: 3.05 }, { op: "settle" },
    { op: "step", frames: 2 }, { op: "settle" }, { op: "step", frames: 2 },
  ];
  for (const s of steps) await op(s);
  await page.locator(LOGIN).waitFor({ state: "visible", timeout: 30000 });
  const ms = performance.now() - t0;
  const scene = (await op({ op: "state" })).scene;
  // An idle engine frame on the login screen, where the page's build offers the measure.
  const frame = await page.evaluate(() =>
    typeof globalThis.Module?._hunt_bench_frames === "function" ? globalThis.Module._hunt_bench_frames(2000) : null);
  await context.close();
  if (scene !== "LoginScene") throw new Error(`ended on ${scene}, not the login screen`);
  return { ms, ready, frame };
}

const service = await startService();
const browser = await launchBrowser();
try {
  const url = `${service.origin}/play/`;
  await firstScreen(browser, url);  // the browser's own first start is not the page's
  const first = [], login = [], ready = [], frames = [];
  for (let i = 0; i < RUNS; ++i) {
    first.push(await firstScreen(browser, url));
    const l = await loginScreen(browser, url);
    login.push(l.ms);
    ready.push(l.ready);
    if (l.frame !== null) frames.push(l.frame * 1000);
  }
  if (frames.length) console.log(`idle frame on the login screen: median ${median(frames).toFixed(1)} us`);
  const wasm = gz("huntclient.wasm"), js = gz("huntclient.js"), data = gz("huntclient.data");
  const kb = (n) => (n / 1024).toFixed(0) + " KiB";
  console.log(`runs: ${RUNS}, fresh context each, page from huntserver on loopback`);
  console.log(`first screen drawn: median ${median(first).toFixed(0)} ms (min ${Math.min(...first).toFixed(0)}, max ${Math.max(...first).toFixed(0)})`);
  console.log(`login screen drawn: median ${median(login).toFixed(0)} ms (min ${Math.min(...login).toFixed(0)}, max ${Math.max(...login).toFixed(0)}); of it the module booted (huntReady) after ${median(ready).toFixed(0)} ms`);
  if (wasm && js)
    console.log(`huntclient.wasm + .js: ${kb(wasm.raw + js.raw)}, gzipped ${kb(wasm.gzip + js.gzip)} (wasm ${kb(wasm.gzip)}, js ${kb(js.gzip)})`);
  if (data) console.log(`huntclient.data (packaged pictures): ${kb(data.raw)}, gzipped ${kb(data.gzip)}`);
} finally {
  await browser.close();
  service.stop();
}
