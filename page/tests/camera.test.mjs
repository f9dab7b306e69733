// The page's camera as a player uses it: served by huntserver under /play/,
// Chromium's fake camera playing a file made from the QR picture huntserver prints
// for the team's level. The page runs on the real clock: each step waits for what
// the screen shows.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";

import { CHROMIUM_FLAGS, PAGE_DIR, PHONE, SERVER_BIN, findChromium, loadPlaywright, missing } from "./support.mjs";
import { ReadGrey, WriteY4m } from "./fake-camera.mjs";

const CLOCK = "2022-12-18 12:30:00";  // within the event window
const TEAM = "Red Foxes";  // captain Asha Rao, 9000000101

// huntserver with demo data on loopback, in a folder of the test's own, so the
// organiser's commands can run on its database before it starts.
function Organiser(dir) {
  const db = path.join(dir, "hunt.db");
  const run = (...args) => execFileSync(SERVER_BIN, ["--db", db, ...args], { encoding: "utf8" });
  const serve = async () => {
    const child = spawn(
      SERVER_BIN,
      ["--port", "0", "--db", db, "--kdf-iterations", "1000", "--demo", "--clock", CLOCK, "--web-root", PAGE_DIR],
      { stdio: ["ignore", "pipe", "pipe"] },
    );
    let log = "";
    child.stderr.on("data", (d) => (log += d));
    const port = await new Promise((resolve, reject) => {
      createInterface({ input: child.stdout }).on("line", (l) => l.startsWith("port ") && resolve(Number(l.slice(5))));
      child.on("exit", (code) => reject(new Error(`huntserver ended (${code}): ${log}`)));
    });
    const ended = new Promise((resolve) => child.on("exit", resolve));
    return { origin: `http://127.0.0.1:${port}`, stop: () => (child.kill("SIGTERM"), ended) };
  };
  return { run, serve };
}

// The team at level 4 and the fake camera's file showing the code of `level`
// (none: the wall alone), 640x480 unless `camera` says otherwise.
async function Setup(dir, level, camera = {}) {
  const o = Organiser(dir);
  await (await o.serve()).stop();  // seeds the demo data
  o.run("set-level", TEAM, "4");
  let code = null;
  if (level) {
    const png = path.join(dir, `level${level}.png`);
    o.run("export-qr", String(level), png);
    code = ReadGrey(png);
  }
  const y4m = WriteY4m(path.join(dir, "camera.y4m"), { width: 640, height: 480, frames: 6, code, ...camera });
  return { o, y4m };
}

function TeamLevel(o) {
  const line = o.run("list").split("\n").find((l) => l.includes(TEAM));
  const m = line && line.match(/level\s*(\d+)/i);
  return m ? Number(m[1]) : line;
}

// With `watch`, the page counts the camera's frames (as its preview shows them)
// and the QR worker's jobs and answers; `camera.exact` makes the camera give
// frames of the file's own size, as a phone's 1280x720 camera does.
async function Launch(t, camera, watch = false) {
  const { chromium } = loadPlaywright();
  const args = [...CHROMIUM_FLAGS];
  if (camera) {
    args.push("--use-fake-device-for-media-stream");
    if (camera.allow) args.push("--use-fake-ui-for-media-stream");
    if (camera.file) args.push(`--use-file-for-fake-video-capture=${camera.file}`);
  }
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  // `camera.without`: the page as a browser without these facilities sees it.
  if (camera && camera.without)
    await context.addInitScript((names) => names.forEach((n) => delete globalThis[n]), camera.without);
  if (watch) await context.addInitScript(Watch, camera && camera.exact ? camera.exact : null);
  const page = await context.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push(`page error: ${e.message}`));
  return { page, log };
}

const SEEN = { state: "visible", timeout: 30000 };

function Watch(exact) {
  const seen = (globalThis.__scan = { cameraFrames: 0, jobs: 0, answers: [] });
  if (exact) {
    const md = navigator.mediaDevices;
    const gum = md.getUserMedia.bind(md);
    md.getUserMedia = (c) => gum({ ...c, video: { ...c.video, width: { exact: exact[0] }, height: { exact: exact[1] } } });
  }
  const Real = window.Worker;
  window.Worker = function (url, opts) {
    const w = new Real(url, opts);
    const post = w.postMessage.bind(w);
    w.postMessage = (m, transfer) => {
      if (m && m.id !== undefined) seen.jobs++;
      return post(m, transfer);
    };
    w.addEventListener("message", (e) => e.data && e.data.id !== undefined && seen.answers.push(e.data));
    return w;
  };
  const watch = () => {
    const v = document.querySelector("video.camera-preview");
    if (!v) return setTimeout(watch, 10);
    const count = () => {
      seen.cameraFrames++;
      v.requestVideoFrameCallback(count);
    };
    v.requestVideoFrameCallback(count);
  };
  watch();
}
const Seen = (page) => page.evaluate(() => ({ ...globalThis.__scan, answers: [...globalThis.__scan.answers] }));

// Signs the captain in and opens the scanner screen of the team's level.
async function OpenScanner(page, origin) {
  await page.goto(`${origin}/play/`);
  await page.locator('input[placeholder="10-digit mobile number"]').waitFor(SEEN);
  await page.locator('input[placeholder="10-digit mobile number"]').fill("9000000101");
  await page.locator('input[type="password"]').fill("hunt2022");
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  await page.getByRole("button", { name: "Enter Hunt", exact: true }).waitFor(SEEN);
  await page.getByRole("button", { name: "Enter Hunt", exact: true }).click();
  await page.getByRole("button", { name: "Scan QR", exact: true }).waitFor(SEEN);
  await page.getByRole("button", { name: "Scan QR", exact: true }).click();
  await page.getByText("Scan the riddle's QR code", { exact: true }).waitFor(SEEN);
}

const why = missing();

test("the scanner shows the back camera, reads the level's code and the level moves on", { skip: why || false }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { o, y4m } = await Setup(dir, 4);
  const service = await o.serve();
  t.after(() => service.stop());
  const { page, log } = await Launch(t, { allow: true, file: y4m });
  await OpenScanner(page, service.origin);
  // The camera's own picture in the screen, at the camera's size.
  await page.waitForFunction(() => {
    const v = document.querySelector("video.camera-preview");
    return v && v.videoWidth === 640 && v.isConnected;
  }, null, { timeout: 30000 });
  await page.getByText("Level Completed Successfully...", { exact: true }).waitFor(SEEN);
  assert.equal(TeamLevel(o), 5, log.join("\n"));
  assert.deepEqual(log.filter((l) => l.startsWith("page error")), []);
});

test("a code of another level is a wrong QR", { skip: why || false }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { o, y4m } = await Setup(dir, 5);
  const service = await o.serve();
  t.after(() => service.stop());
  const { page } = await Launch(t, { allow: true, file: y4m });
  await OpenScanner(page, service.origin);
  await page.getByText("Wrong QR", { exact: false }).waitFor(SEEN);
  assert.equal(TeamLevel(o), 4);
});

test("no camera, and a camera the player refused, say so on the scanner screen", { skip: why || false }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { o } = await Setup(dir, 4);
  const service = await o.serve();
  t.after(() => service.stop());
  const cases = [
    { name: "none", camera: null, text: "This phone has no back camera." },
    { name: "refused", camera: { allow: false }, text: "The camera could not be started." },
  ];
  for (const c of cases) {
    const { page, log } = await Launch(t, c.camera);
    await OpenScanner(page, service.origin);
    await page.getByText(c.text, { exact: false }).waitFor(SEEN);
    if (c.name === "refused") assert.ok(log.some((l) => /Camera .*NotAllowedError/.test(l)), log.join("\n"));
  }
});

test("a camera whose frames change size keeps scanning", { skip: why || false }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { o, y4m } = await Setup(dir, null);
  const service = await o.serve();
  t.after(() => service.stop());
  const { page, log } = await Launch(t, { allow: true, file: y4m });
  await OpenScanner(page, service.origin);
  await page.waitForFunction(() => document.querySelector("video.camera-preview")?.videoWidth === 640, null, { timeout: 30000 });
  await page.getByText("Scanning...", { exact: true }).waitFor(SEEN);
  for (const [width, height] of [[320, 240], [480, 480], [640, 360]]) {
    await page.evaluate(([w, h]) => {
      const track = document.querySelector("video.camera-preview").srcObject.getVideoTracks()[0];
      return track.applyConstraints({ width: { exact: w }, height: { exact: h } });
    }, [width, height]);
    // The preview keeps the camera's shape, as wide as the screen, in its middle.
    await page.waitForFunction(([w, h]) => {
      const v = document.querySelector("video.camera-preview");
      if (!v || v.videoWidth !== w || v.videoHeight !== h) return false;
      const [vw, vh, top] = [v.offsetWidth, v.offsetHeight, v.offsetTop];
      return Math.abs(vw - 390) < 1 && Math.abs(vw / vh - w / h) < 0.02 && Math.abs(top - (844 - vh) / 2) < 1;
    }, [width, height], { timeout: 30000 });
    await page.getByText("Scanning...", { exact: true }).waitFor(SEEN);
  }
  assert.deepEqual(log.filter((l) => /page error|Scan Failed/.test(l)), []);
});

test("each camera frame goes to the worker once, whole, and the cycle is the worker's", { skip: why || false }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const { o, y4m } = await Setup(dir, null, { width: 1280, height: 720, frames: 8 });
  const service = await o.serve();
  t.after(() => service.stop());
  const { page, log } = await Launch(t, { allow: true, file: y4m, exact: [1280, 720] }, true);
  await OpenScanner(page, service.origin);
  await page.getByText("Scanning...", { exact: true }).waitFor(SEEN);
  await page.waitForFunction(() => globalThis.__scan.answers.length >= 4, null, { timeout: 30000 });
  const before = await Seen(page);
  await page.waitForFunction((n) => globalThis.__scan.cameraFrames >= n + 60, before.cameraFrames, { timeout: 60000 });
  const after = await Seen(page);
  const jobs = after.jobs - before.jobs;
  const frames = after.cameraFrames - before.cameraFrames;
  // A job handed over just before the count began may be answered within it.
  assert.ok(jobs <= frames + 1, `${jobs} worker jobs for ${frames} camera frames`);
  assert.ok(jobs >= 8, `${jobs} worker jobs for ${frames} camera frames`);
  // No frame is halved on the way: the worker's steps choose what to read of it.
  const camera = await page.evaluate(() => {
    const v = document.querySelector("video.camera-preview");
    return `${v.videoWidth}x${v.videoHeight}`;
  });
  assert.equal(camera, "1280x720");
  assert.deepEqual([...new Set(after.answers.map((a) => a.error ?? `${a.width}x${a.height}`))], [camera]);
  // Chromium hands the video's frames over as VideoFrames, whose luma plane the
  // worker copies out as it is (no turning into RGBA).
  assert.deepEqual(await page.evaluate(() => Module.huntQrStats().path), "VideoFrame");
  assert.deepEqual([...new Set(after.answers.map((a) => a.how))], ["VideoFrame.copyTo luma (I420)"]);
  assert.deepEqual(log.filter((l) => /page error|Scan Failed/.test(l)), []);
});

// Codes the page once read only on the scan button's press or only at full size:
// read by continuous scanning within one cycle of the worker's steps.
test("a small code before a 1280x720 camera, and an inverted code, are read within one cycle", { skip: why || false }, async (t) => {
  for (const camera of [
    { width: 1280, height: 720, share: 0.12, exact: [1280, 720] },
    { width: 640, height: 480, invert: true },
  ]) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const { o, y4m } = await Setup(dir, 4, { frames: 8, ...camera });
    const service = await o.serve();
    const { page, log } = await Launch(t, { allow: true, file: y4m, exact: camera.exact }, true);
    await OpenScanner(page, service.origin);
    await page.getByText("Level Completed Successfully...", { exact: true }).waitFor(SEEN);
    const { answers } = await Seen(page);
    const first = answers.findIndex((a) => a.text);
    assert.ok(first >= 0 && first < 8, `${JSON.stringify(camera)}: read by job ${first + 1} of ${JSON.stringify(answers.map((a) => a.text ?? a.error ?? null))}`);
    assert.equal(TeamLevel(o), 5, log.join("\n"));
    await service.stop();
  }
});

// Browsers without VideoFrame hand the video's picture over as an ImageBitmap,
// and those without createImageBitmap too draw it on a canvas on the main thread.
test("without VideoFrame, and without createImageBitmap too, the camera's frames still reach the worker and the code is read", { skip: why || false }, async (t) => {
  const cases = [
    { without: ["VideoFrame"], path: "ImageBitmap", how: "ImageBitmap on OffscreenCanvas" },
    { without: ["VideoFrame", "createImageBitmap"], path: "canvas", how: "pixels" },
  ];
  for (const c of cases) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-camera-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const { o, y4m } = await Setup(dir, 4);
    const service = await o.serve();
    t.after(() => service.stop());
    const { page, log } = await Launch(t, { allow: true, file: y4m, without: c.without }, true);
    await OpenScanner(page, service.origin);
    await page.getByText("Level Completed Successfully...", { exact: true }).waitFor(SEEN);
    assert.equal(await page.evaluate(() => Module.huntQrStats().path), c.path, c.path);
    const { answers } = await Seen(page);
    assert.deepEqual([...new Set(answers.map((a) => a.how ?? a.error))], [c.how], c.path);
    assert.deepEqual([...new Set(answers.map((a) => `${a.width}x${a.height}`))], ["640x480"], c.path);
    assert.equal(TeamLevel(o), 5, log.join("\n"));
    assert.deepEqual(log.filter((l) => l.startsWith("page error")), [], c.path);
  }
});
