// scripts/web-client itself, on a stand-in page that keeps the page's contract
// with no app behind it: replies in order, the log on standard error, the end of
// input as a normal exit, and one data folder's storage seen by the next launch.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { ROOT, findChromium, loadPlaywright } from "./support.mjs";

const why = !findChromium() ? "Chromium not found" : !loadPlaywright() ? "playwright-core not installed" : null;
const STANDIN = path.join(ROOT, "page", "tests", "standin");

function run(lines, args) {
  return new Promise((resolve) => {
    const child = spawn(path.join(ROOT, "scripts", "web-client"), ["--headless", "--automation", "--page", STANDIN, ...args]);
    let out = "", err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("close", (code) => resolve({ code, replies: out.split("\n").filter(Boolean).map((l) => JSON.parse(l)), err }));
    child.stdin.end(lines.join("\n") + "\n");
  });
}

test("web-client answers in order and keeps storage across launches with one data folder", { skip: why || false }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-web-client-"));
  const settings = path.join(dir, "settings.json");
  fs.writeFileSync(settings, JSON.stringify({ service: "http://127.0.0.1:9" }));
  try {
    const first = await run(
      ['{"op":"state"}', "", '{"op":"step","frames":3}', "not json", '{"op":"setpref","key":"k","text":"v"}'],
      ["--settings", settings, "--data-dir", dir],
    );
    assert.equal(first.code, 0, first.err);
    assert.deepEqual(first.replies.map((r) => r.ok), [true, true, false, true]);
    assert.equal(first.replies[1].frame, 3);
    assert.match(first.err, /stand-in page up, service http:\/\/127\.0\.0\.1:9/);

    const second = await run(['{"op":"prefs"}', '{"op":"quit"}', '{"op":"state"}'], ["--data-dir", dir]);
    assert.equal(second.code, 0, second.err);
    assert.deepEqual(second.replies[0].prefs, { k: { text: "v" } });
    assert.equal(second.replies[1].quit, true);
    assert.equal(second.replies.length, 2, "nothing is answered after quit");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
