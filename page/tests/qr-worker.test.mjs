// The page's QR worker in Chromium, fed by Chromium's fake camera playing a file
// made from the picture huntserver prints for a level: the code is read from each
// kind of frame the page hands over (pixels, a VideoFrame, an ImageBitmap), the
// ground alone reads nothing, a broken job gets an error and the worker goes on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { ROOT, PAGE_DIR, SERVER_BIN, CHROMIUM_FLAGS, findChromium, loadPlaywright } from "./support.mjs";
import { ReadGrey, WriteY4m } from "./fake-camera.mjs";

const ZXING = path.join(ROOT, "page", "node_modules", "zxing-wasm", "dist");

function Missing() {
  if (!findChromium()) return "Chromium not found (apt-get install chromium, or set HUNT_CHROMIUM)";
  if (!loadPlaywright()) return "playwright-core not installed (cd page/tests && npm ci)";
  if (!fs.existsSync(path.join(ZXING, "reader", "zxing_reader.wasm"))) return "zxing-wasm not installed (cd page && npm ci)";
  if (!fs.existsSync(path.join(PAGE_DIR, "qr-scan.wasm"))) return `no frame steps built in ${PAGE_DIR} (scripts/build-web)`;
  if (!fs.existsSync(SERVER_BIN)) return `no huntserver at ${SERVER_BIN}`;
  return null;
}

// The worker and its decoder laid out as the page build lays them out.
function Stage(dir) {
  fs.mkdirSync(path.join(dir, "zxing"), { recursive: true });
  fs.copyFileSync(path.join(ROOT, "page", "qr-worker.js"), path.join(dir, "qr-worker.js"));
  for (const f of ["qr-scan.js", "qr-scan.wasm"]) fs.copyFileSync(path.join(PAGE_DIR, f), path.join(dir, f));
  fs.copyFileSync(path.join(ZXING, "iife", "reader", "index.js"), path.join(dir, "zxing", "zxing-reader.js"));
  fs.copyFileSync(path.join(ZXING, "reader", "zxing_reader.wasm"), path.join(dir, "zxing", "zxing_reader.wasm"));
  fs.writeFileSync(path.join(dir, "index.html"), "<!doctype html><title>probe</title><video muted playsinline></video>");
}

function Serve(dir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((req, res) => {
    const rel = new URL(req.url, "http://x").pathname.replace(/\/$/, "/index.html");
    const file = path.join(dir, path.normalize(rel).replace(/^(\.\.[/\\])+/, ""));
    fs.readFile(file, (err, body) => {
      if (err) return res.writeHead(404).end();
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" }).end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The level's printed code, as the organiser exports it.
function PrintedCode(dir, answer) {
  const db = path.join(dir, "hunt.db");
  execFileSync(SERVER_BIN, ["--db", db, "add-riddle", "4", answer, "By the fountain"]);
  const png = path.join(dir, "level4.png");
  execFileSync(SERVER_BIN, ["--db", db, "export-qr", "4", png]);
  return png;
}

// Frames from the camera handed over each way the page may hand them (one scanning
// run each), then a broken job and the scan button's attempt.
async function ReadCamera(page) {
  return page.evaluate(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: "environment" } });
    const video = document.querySelector("video");
    video.srcObject = stream;
    await video.play();
    const worker = new Worker("qr-worker.js");
    const answers = [];
    let next = null;
    worker.onmessage = (e) => {
      if ("ready" in e.data) return;
      answers.push(e.data);
      if (next) next();
    };
    const reply = () => new Promise((r) => (next = r));
    const w = video.videoWidth;
    const h = video.videoHeight;
    const canvas = new OffscreenCanvas(w, h);
    const g = canvas.getContext("2d", { willReadFrequently: true });
    const pixels = (run, extra = {}) => {
      g.drawImage(video, 0, 0, w, h);
      const rgba = g.getImageData(0, 0, w, h).data;
      worker.postMessage({ run, id: answers.length, width: w, height: h, rgba: rgba.buffer, ...extra }, [rgba.buffer]);
      return reply();
    };
    const frame = (run) => {
      const f = new VideoFrame(video);
      worker.postMessage({ run, id: answers.length, frame: f }, [f]);
      return reply();
    };
    const bitmap = async (run) => {
      const b = await createImageBitmap(video);
      worker.postMessage({ run, id: answers.length, bitmap: b }, [b]);
      return reply();
    };
    await pixels(1);
    await pixels(1);
    await frame(2);
    await frame(2);
    await bitmap(3);
    await pixels(1, { width: 3 });  // pixels that do not match the size
    await pixels(1, { thorough: true });
    worker.postMessage({ run: 1, close: true });
    stream.getTracks().forEach((t) => t.stop());
    return { answers, width: video.videoWidth, height: video.videoHeight, barcodeDetector: "BarcodeDetector" in globalThis };
  });
}

async function Run(y4m) {
  const { chromium } = loadPlaywright();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-qr-worker-"));
  Stage(dir);
  const server = await Serve(dir);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [...CHROMIUM_FLAGS, "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-video-capture=${y4m}`],
  });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    return await ReadCamera(page);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const why = Missing();

test("the worker reads the level's printed code from the fake camera", { skip: why ?? false }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-qr-code-"));
  try {
    const y4m = WriteY4m(path.join(dir, "code.y4m"), { width: 640, height: 480, frames: 4, code: ReadGrey(PrintedCode(dir, "TWR4K9QZ")) });
    const { answers, width, height, barcodeDetector } = await Run(y4m);
    assert.deepEqual([width, height], [640, 480]);
    const payload = answers[0].text;
    assert.match(payload ?? "", /^R\d+_TWR4K9QZ$/, JSON.stringify(answers[0]));
    assert.deepEqual(answers.map((a) => a.text ?? a.error), [payload, payload, payload, payload, payload, "a frame of 3x480 with 1228800 bytes", payload]);
    // Every frame is read whole, however it came.
    assert.deepEqual(answers.filter((a) => !a.error).map((a) => `${a.width}x${a.height}`), Array(6).fill("640x480"));
    console.log(`# BarcodeDetector in this Chromium: ${barcodeDetector}; a VideoFrame is taken by ${answers[2].how}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("the ground alone reads as no code", { skip: why ?? false }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-qr-ground-"));
  try {
    const { answers } = await Run(WriteY4m(path.join(dir, "ground.y4m"), { width: 640, height: 480, frames: 2 }));
    assert.deepEqual(answers.map((a) => ("error" in a ? a.error.slice(0, 12) : a.text)), [null, null, null, null, null, "a frame of 3", null]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
