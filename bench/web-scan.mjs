#!/usr/bin/env node
// The page's scanner in headless Chromium, served by huntserver on loopback, the
// fake camera playing a 1280x720 picture with no code in it (a lit wall with
// sensor noise): main-thread time of each animation frame on the scanner screen
// (engine, drawing, the camera frame handed to the worker), the worker's decodes
// per second and time per decode, and the worker's jobs against the camera's
// frames with the sizes the worker read them at. Then the app's download
// (every file the service worker keeps, gzipped) and the first screen on a first
// start and on a second start from the kept files.
// With --code-share S the camera shows a printed code S of the frame's height high
// (0.12: about three pixels a module at 1280x720), and what is measured is the time
// from the camera's first frame to the scanner's answer on screen, over --runs N.
//   node bench/web-scan.mjs [--seconds N] [--no-camera] [--code-share S [--runs N]]
//     (HUNT_WEB_PAGE, HUNT_SERVER_BIN, HUNT_CHROMIUM)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { CHROMIUM_FLAGS, PAGE_DIR, PHONE, SERVER_BIN, findChromium, loadPlaywright, missing, startService } from "../page/tests/support.mjs";
import { ReadGrey, WriteY4m } from "../page/tests/fake-camera.mjs";

const arg = process.argv.indexOf("--seconds");
const SECONDS = arg > 0 ? Number(process.argv[arg + 1]) : 5;
// --no-camera: the same screen with a camera that cannot start, the frame's cost without the camera.
const NO_CAMERA = process.argv.includes("--no-camera");
const why = missing();
if (why) {
  console.error(`web-scan: ${why}`);
  process.exit(77);
}

const option = (name, dflt) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const CODE_SHARE = option("--code-share", 0);
const RUNS = option("--runs", 5);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-web-scan-"));
let code = null;
if (CODE_SHARE) {
  const db = path.join(dir, "codes.db");
  execFileSync(SERVER_BIN, ["--db", db, "add-riddle", "4", "SMALL4QR", "By the wall"]);
  execFileSync(SERVER_BIN, ["--db", db, "export-qr", "4", path.join(dir, "code.png")]);
  code = ReadGrey(path.join(dir, "code.png"));
}
const y4m = WriteY4m(path.join(dir, "wall.y4m"), { width: 1280, height: 720, frames: 8, code, share: CODE_SHARE || undefined });
const service = await startService({ clock: "2022-12-18 12:30:00" });
const { chromium } = loadPlaywright();
const browser = await chromium.launch({
  executablePath: findChromium(),
  headless: true,
  args: [...CHROMIUM_FLAGS, "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-video-capture=${y4m}`],
});
const SEEN = { state: "visible", timeout: 30000 };
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / Math.max(1, xs.length);

try {
  const context = await browser.newContext(PHONE);
  await context.addInitScript(([noCamera, codeShare]) => {
    const frames = (globalThis.__frames = []);
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) =>
      raf((t) => {
        const s = performance.now();
        cb(t);
        frames.push(performance.now() - s);
      });
    // The scanner asks for 640x480; a phone whose camera gives 1280x720 is what is measured.
    const md = navigator.mediaDevices;
    const gum = md.getUserMedia.bind(md);
    md.getUserMedia = (c) =>
      noCamera ? Promise.reject(new DOMException("for the baseline", "NotReadableError")) : gum({ ...c, video: { ...c.video, width: { exact: 1280 }, height: { exact: 720 } } });
    const decodes = (globalThis.__decodes = []);
    const Real = window.Worker;
    window.Worker = function (url, opts) {
      const w = new Real(url, opts);
      w.addEventListener("message", (e) => e.data && typeof e.data.ms === "number" && decodes.push([performance.now(), e.data.ms, e.data.takeMs, `${e.data.width}x${e.data.height}`, e.data.how]));
      return w;
    };
    // The camera's frames, as the preview shows them.
    globalThis.__cameraFrames = 0;
    const watch = () => {
      const v = document.querySelector("video.camera-preview");
      if (!v || !v.requestVideoFrameCallback) return setTimeout(watch, 50);
      const count = () => {
        globalThis.__cameraFrames++;
        v.requestVideoFrameCallback(count);
      };
      v.requestVideoFrameCallback(count);
    };
    if (!noCamera) watch();
    // With a code: when each new camera preview shows its first frame, and when the scanner's answer shows.
    if (codeShare) {
      globalThis.__firstFrame = 0;
      globalThis.__answerAt = 0;
      let video = null;
      const tick = () => {
        const v = document.querySelector("video.camera-preview");
        if (v && v !== video) {
          video = v;
          v.requestVideoFrameCallback(() => (globalThis.__firstFrame = globalThis.__firstFrame || performance.now()));
        }
        if (globalThis.__firstFrame && !globalThis.__answerAt && /Scan Correct|Wrong QR/.test(document.body.innerText))
          globalThis.__answerAt = performance.now();
        raf(tick);
      };
      raf(tick);
    }
  }, [NO_CAMERA, CODE_SHARE]);
  const page = await context.newPage();
  const t0 = performance.now();
  await page.goto(`${service.origin}/play/`);
  await page.getByText("Zindra 2.0", { exact: true }).waitFor(SEEN);
  const firstStart = performance.now() - t0;
  const login = page.locator('input[placeholder="10-digit mobile number"]');
  await login.waitFor(SEEN);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  await login.fill("9000000101");
  await page.locator('input[type="password"]').fill("hunt2022");
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await page.getByRole("button", { name: "Enter Hunt", exact: true }).click({ timeout: 30000 });
  await page.getByRole("button", { name: "Scan QR", exact: true }).click({ timeout: 30000 });
  if (NO_CAMERA) await page.getByText("The camera could not be started.", { exact: false }).waitFor(SEEN);
  else
    await page.waitForFunction(() => {
      const v = document.querySelector("video.camera-preview");
      return v && v.videoWidth === 1280;
    }, null, { timeout: 30000 });
  if (CODE_SHARE) {
    // The scanner stops at its first answer: each run is a new page of the signed-in app.
    const took = [];
    for (let r = 0; r < RUNS; r++) {
      const run = r === 0 ? page : await context.newPage();
      if (r > 0) {
        await run.goto(`${service.origin}/play/`);
        await run.getByRole("button", { name: "Enter Hunt", exact: true }).click({ timeout: 30000 });
        await run.getByRole("button", { name: "Scan QR", exact: true }).click({ timeout: 30000 });
      }
      await run.waitForFunction(() => globalThis.__answerAt > 0, null, { timeout: 30000 });
      took.push(await run.evaluate(() => globalThis.__answerAt - globalThis.__firstFrame));
      if (r > 0) await run.close();
    }
    console.log(`small code (${CODE_SHARE} of the height) before a 1280x720 camera: on screen as read ${took.map((t) => t.toFixed(0)).join(", ")} ms after the camera's first frame (median ${pct(took, 0.5).toFixed(0)} ms)`);
  }
  await page.waitForTimeout(1000);
  await page.evaluate(() => {
    globalThis.__frames.length = 0;
    globalThis.__decodes.length = 0;
    globalThis.__cameraFrames = 0;
  });
  await page.waitForTimeout(SECONDS * 1000);
  const { frames, decodes, cameraFrames, path: handedAs } = await page.evaluate(() => ({
    frames: globalThis.__frames,
    decodes: globalThis.__decodes,
    cameraFrames: globalThis.__cameraFrames,
    path: globalThis.Module && Module.huntQrStats ? Module.huntQrStats().path : "",
  }));
  const span = decodes.length > 1 ? (decodes[decodes.length - 1][0] - decodes[0][0]) / 1000 : SECONDS;
  const where = CODE_SHARE ? "level map, after the scanner's answers" : NO_CAMERA ? "scanner, no camera" : "scanner, 1280x720 camera, no code";
  console.log(`${where}, ${SECONDS} s:`);
  console.log(`  main thread per frame: median ${pct(frames, 0.5).toFixed(2)} ms, p95 ${pct(frames, 0.95).toFixed(2)} ms, mean ${mean(frames).toFixed(2)} ms over ${frames.length} frames`);
  if (decodes.length) {
    console.log(`  worker: ${(decodes.length / span).toFixed(1)} decodes/s, ${mean(decodes.map((d) => d[1])).toFixed(2)} ms a decode (median ${pct(decodes.map((d) => d[1]), 0.5).toFixed(2)} ms), taking the frame median ${pct(decodes.map((d) => d[2] ?? 0), 0.5).toFixed(2)} ms`);
    const sizes = {};
    for (const d of decodes) sizes[d[3]] = (sizes[d[3]] || 0) + 1;
    console.log(`  worker jobs ${decodes.length} for ${cameraFrames} camera frames; sizes read: ${JSON.stringify(sizes)}; frames handed over as ${handedAs || "?"} (${decodes[decodes.length - 1][4]})`);
  }

  // A second start: the same browser profile, the app's files from the worker's store.
  const second = await context.newPage();
  const t1 = performance.now();
  await second.goto(`${service.origin}/play/`);
  await second.getByText("Zindra 2.0", { exact: true }).waitFor(SEEN);
  const secondStart = performance.now() - t1;
  const kept = await second.evaluate(async () => (await (await caches.open("huntclient-app")).keys()).map((r) => new URL(r.url).pathname));
  let raw = 0;
  let gzip = 0;
  for (const p of new Set(kept.map((k) => k.replace(/^\/play\//, "").replace(/^$/, "index.html")))) {
    const body = fs.readFileSync(path.join(PAGE_DIR, p));
    raw += body.length;
    gzip += zlib.gzipSync(body, { level: 9 }).length;
  }
  console.log(`app files kept (${kept.length}): ${(raw / 1e6).toFixed(2)} MB, gzipped ${(gzip / 1e6).toFixed(2)} MB`);
  console.log(`first screen drawn: first start ${firstStart.toFixed(0)} ms, second start (kept files) ${secondStart.toFixed(0)} ms`);
} finally {
  await browser.close();
  service.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
