// The first screen at once: index.html draws a loading screen with a progress bar by
// itself (no script), the module is compiled as it streams in, each file is fetched
// once (the early hints are the very requests the module makes), and the loading
// screen gives way to the app's own first screen.
import assert from "node:assert/strict";
import { test } from "node:test";

import { PHONE, launchBrowser, missing, startService } from "./support.mjs";

const why = missing();

test("the loading screen shows without any script", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await (await browser.newContext({ ...PHONE, javaScriptEnabled: false })).newPage();
  await page.goto(`${service.origin}/play/`);
  const bar = page.getByRole("progressbar", { name: "Loading the hunt" });
  assert.equal(await bar.isVisible(), true);
  assert.equal(await page.getByText("Loading the hunt\u2026").isVisible(), true);
  const track = await page.locator("#loading .track").boundingBox();
  assert.ok(track && track.width >= 200 && track.height >= 4, JSON.stringify(track));
});

test("the module compiles as it streams, each file comes once, and the app takes over the screen", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  await context.addInitScript(() => {
    globalThis.huntTestStreamed = 0;
    const streaming = WebAssembly.compileStreaming;
    WebAssembly.compileStreaming = (source) => {
      globalThis.huntTestStreamed += 1;
      return streaming.call(WebAssembly, source);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${service.origin}/play/`);
  await page.locator("#screen .el").first().waitFor({ state: "attached", timeout: 30000 });
  await page.locator("#loading").waitFor({ state: "detached", timeout: 30000 });
  assert.equal(await page.evaluate(() => globalThis.huntTestStreamed), 1);
  const fetched = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname).filter((p) => /huntclient\./.test(p)).sort());
  assert.deepEqual(fetched, ["/play/huntclient.data", "/play/huntclient.js", "/play/huntclient.wasm"]);
  assert.deepEqual(errors, []);
});
