// What the web tests and the page-load benchmark share: where the page, the
// browser and the service are, and the service started on loopback with demo data.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const PAGE_DIR = path.resolve(process.env.HUNT_WEB_PAGE || path.join(ROOT, "build-web"));
export const SERVER_BIN = process.env.HUNT_SERVER_BIN || path.join(ROOT, "build/server/huntserver");

// The flags every launch of Chromium here uses; playwright adds --headless and --no-sandbox.
export const CHROMIUM_FLAGS = [
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];

// The browser binary: the path given (or HUNT_CHROMIUM), else Debian's on PATH.
export function findChromium(given = process.env.HUNT_CHROMIUM) {
  const candidates = given
    ? [given]
    : (process.env.PATH || "").split(path.delimiter).flatMap((d) => ["chromium", "chromium-browser"].map((n) => path.join(d || ".", n)));
  for (const p of candidates) {
    try {
      fs.accessSync(p, fs.constants.X_OK);
      if (fs.statSync(p).isFile()) return p;
    } catch {}
  }
  return null;
}

export function loadPlaywright() {
  try {
    return createRequire(path.join(ROOT, "page", "tests", "package.json"))("playwright-core");
  } catch {
    return null;
  }
}

// Why the page cannot be tested here, or null.
export function missing() {
  if (!fs.existsSync(path.join(PAGE_DIR, "index.html")))
    return `no web build at ${PAGE_DIR} (cmake --preset web && cmake --build --preset web)`;
  if (!findChromium()) return "Chromium not found (apt-get install chromium, or set HUNT_CHROMIUM)";
  if (!loadPlaywright()) return "playwright-core not installed (cd page/tests && npm ci)";
  if (!fs.existsSync(SERVER_BIN)) return `no huntserver at ${SERVER_BIN}`;
  return null;
}

// huntserver on 127.0.0.1 and a free port, demo data, the page under /play/.
export async function startService({ clock = "2022-12-15 10:00:00", extra = [] } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-web-test-"));
  const child = spawn(
    SERVER_BIN,
    ["--port", "0", "--db", path.join(dir, "hunt.db"), "--kdf-iterations", "1000", "--demo", "--clock", clock,
     "--web-root", PAGE_DIR, ...extra],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const lines = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    lines.on("line", (l) => l.startsWith("port ") && resolve(Number(l.slice(5))));
    child.on("exit", (code) => reject(new Error(`huntserver ended (${code}): ${log}`)));
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    // What the service wrote on stderr so far (its access log, with --log).
    log: () => log,
    stop() {
      child.kill("SIGTERM");
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const { chromium } = loadPlaywright();
  return chromium.launch({ executablePath: findChromium(), headless: true, args: CHROMIUM_FLAGS });
}

// A phone in portrait: 390x844 CSS pixels, touch and the mobile viewport.
export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
