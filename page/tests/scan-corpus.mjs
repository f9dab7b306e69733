// The scanner's corpus through the page's QR worker in headless Chromium, beside
// the native build's scanner on the very same frames: the native corpus program
// (bench/corpus/scan_corpus --emit) makes each sample and says what the native
// scanner read; the page's worker is then fed the same frames the same way (the
// empty frames that bring its cycle to the sample's phase, then the sample's
// frames until it reads a code). Used by bench/web-corpus.mjs and the corpus test.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

import { CHROMIUM_FLAGS, PAGE_DIR, SERVER_BIN, findChromium, loadPlaywright } from "./support.mjs";

export const CORPUS_BIN = process.env.HUNT_SCAN_CORPUS_BIN || path.join(path.dirname(SERVER_BIN), "..", "bench", "scan_corpus");

export function corpusMissing() {
  if (!findChromium()) return "Chromium not found (apt-get install chromium, or set HUNT_CHROMIUM)";
  if (!loadPlaywright()) return "playwright-core not installed (cd page/tests && npm ci)";
  for (const f of ["qr-worker.js", "qr-scan.wasm", "zxing/zxing_reader.wasm"])
    if (!fs.existsSync(path.join(PAGE_DIR, f))) return `no ${f} in ${PAGE_DIR} (scripts/build-web)`;
  if (!fs.existsSync(CORPUS_BIN)) return `no corpus program at ${CORPUS_BIN}`;
  return null;
}

// One sample from the native program: its header line and its frames.
function Emit(category, index, size) {
  return new Promise((resolve, reject) => {
    const child = spawn(CORPUS_BIN, ["--emit", category, String(index), "--size", size]);
    const parts = [];
    child.stdout.on("data", (d) => parts.push(d));
    child.on("error", reject);
    child.on("close", (code) => {
      if (code !== 0) return reject(new Error(`scan_corpus --emit ${category} ${index}: exit ${code}`));
      const all = Buffer.concat(parts);
      const eol = all.indexOf(10);
      resolve({ header: JSON.parse(all.subarray(0, eol).toString()), frames: all.subarray(eol + 1) });
    });
  });
}

function Serve() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://x");
    if (url.pathname === "/sample") {
      try {
        const s = await Emit(url.searchParams.get("category"), Number(url.searchParams.get("index")), url.searchParams.get("size"));
        res.writeHead(200, { "Content-Type": "application/octet-stream", "X-Sample": JSON.stringify(s.header) }).end(s.frames);
      } catch (e) {
        res.writeHead(500).end(String(e));
      }
      return;
    }
    if (url.pathname === "/") return res.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><title>corpus</title>");
    const file = path.join(PAGE_DIR, path.normalize(url.pathname).replace(/^(\.\.[/\\])+/, ""));
    fs.readFile(file, (err, body) => {
      if (err) return res.writeHead(404).end();
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" }).end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// In the page: the worker fed one sample, as the native scanner was.
async function ReadSample({ category, index, size, run }) {
  if (!globalThis.__worker) {
    const worker = new Worker("qr-worker.js");
    await new Promise((resolve, reject) =>
      worker.addEventListener("message", (e) => "ready" in e.data && (e.data.ready ? resolve() : reject(new Error(e.data.error)))),
    );
    worker.addEventListener("message", (e) => !("ready" in e.data) && globalThis.__answer(e.data));
    globalThis.__worker = worker;
  }
  const worker = globalThis.__worker;
  const reply = await fetch(`/sample?category=${category}&index=${index}&size=${size}`);
  if (!reply.ok) throw new Error(await reply.text());
  const header = JSON.parse(reply.headers.get("X-Sample"));
  const all = new Uint8Array(await reply.arrayBuffer());
  const bytes = header.width * header.height * 4;
  const frame = (k) => all.slice(k * bytes, (k + 1) * bytes).buffer;
  const read = (rgba) =>
    new Promise((resolve) => {
      globalThis.__answer = resolve;
      worker.postMessage({ run, id: 1, width: header.width, height: header.height, rgba }, [rgba]);
    });
  for (let k = 0; k < header.phase; k++) await read(frame(0));
  const ms = [];
  let got = 0;
  let wrong = 0;
  for (let n = 1; n <= header.frames; n++) {
    const a = await read(frame(n));
    if (a.error) throw new Error(a.error);
    ms.push(a.ms);
    if (a.text === null) continue;
    if (header.payloads.includes(a.text)) got = n;
    else wrong++;
    break;
  }
  worker.postMessage({ run, close: true });
  return { header, got, wrong, ms };
}

// Per category: native and page reads within 1, 4 and 8 frames, wrong reads,
// ms a frame, and the samples both read on the same frame.
export async function RunCorpus({ samples = 20, size = "1280x720", categories, onRow, onSample } = {}) {
  const server = await Serve();
  const { chromium } = loadPlaywright();
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: CHROMIUM_FLAGS });
  const rows = [];
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    let run = 1;
    for (const category of categories) {
      const row = { category, samples: 0, native: [0, 0, 0], page: [0, 0, 0], nativeWrong: 0, pageWrong: 0, nativeMs: 0, pageMs: [], same: 0 };
      for (let i = 0; i < samples; i++) {
        const r = await page.evaluate(ReadSample, { category, index: i, size, run: run++ });
        const counts = r.header.payloads.length > 0;
        if (counts) row.samples++;
        const tally = (into, n) => [1, 4, 8].forEach((limit, k) => n > 0 && n <= limit && into[k]++);
        if (counts) tally(row.native, r.header.read), tally(row.page, r.got);
        row.nativeWrong += r.header.wrong;
        row.pageWrong += r.wrong;
        row.nativeMs += r.header.ms / samples;
        row.pageMs.push(...r.ms);
        if (r.got === r.header.read) row.same++;
        if (onSample) onSample(category, i, r);
      }
      rows.push(row);
      if (onRow) onRow(row);
    }
  } finally {
    await browser.close();
    server.close();
  }
  return rows;
}

export const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : 0);
