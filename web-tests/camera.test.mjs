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
// (none: the wall alone).
async function Setup(dir, level) {
  const o = Organiser(dir);
  await (await o.serve()).stop();  // seeds the demo data
  o.run("set-level", TEAM, "4");
  let code = null;
  if (level) {
    const png = path.join(dir, `level${level}.png`);
    o.run("export-qr", String(level), png);
    code = ReadGrey(png);
  }
  const y4m = WriteY4m(path.join(dir, "camera.y4m"), { width: 640, height: 480, frames: 6, code });
  return { o, y4m };
}

function TeamLevel(o) {
  const line = o.run("list").split("\n").find((l) => l.includes(TEAM));
  const m = line && line.match(/level\s*(\d+)/i);
  return m ? Number(m[1]) : line;
}

async function Launch(t, camera) {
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
  const page = await context.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push(`page error: ${e.message}`));
  return { page, log };
}

const SEEN = { state: "visible", timeout: 30000 };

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
