// The first screen at once: index.html draws a loading screen with a progress bar by
// itself (no script), the module is compiled as it streams in, each file is fetched
// once (the early hints are the very requests the module makes), and the loading
// screen gives way to the app's own first screen. What the start does not need (the
// riddles' pictures, the service worker's copy of the files) comes after it.
import assert from "node:assert/strict";
import { test } from "node:test";

import { PHONE, launchBrowser, missing, startService } from "./support.mjs";
import { HUNT_CLOCK, drive } from "./tour.mjs";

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

// The riddles' pictures are not part of the start: the start package holds the screens'
// own pictures only, and the riddles' package is asked for once the app has drawn. A
// riddle shown before it is in gets its picture the moment it comes.
test("the riddles' pictures come after the first screen, and a riddle shown before them gets its picture", { skip: why || false }, async (t) => {
  const service = await startService({ clock: HUNT_CLOCK });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  await context.addInitScript(() => {
    globalThis.huntLaunch = { automation: true, settings: {} };
  });
  // The package's request is held (then sent on to the service as it was) until the riddle shows.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await context.route("**/huntclient-riddles.data", async (route) => {
    await held;
    await route.continue();
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${service.origin}/play/`);
  await page.evaluate(() => globalThis.huntReady);

  const start = await page.evaluate(() =>
    Object.fromEntries(performance.getEntriesByType("resource").map((e) => [new URL(e.name).pathname, e.encodedBodySize])));
  assert.ok(start["/play/huntclient.data"] < 64 * 1024, `start package ${start["/play/huntclient.data"]} bytes`);

  await drive(page, { op: "settle" });
  await drive(page, { op: "advance", seconds: 4 });
  await drive(page, { op: "settle" });
  await drive(page, { op: "type", path: "LoginScript.logMobNoTxt", text: "9000000101" });
  await drive(page, { op: "type", path: "LoginScript.logPasswordTxt", text: "hunt2022" });
  await drive(page, { op: "click", path: "LoginScript.LoginBtn" });
  for (const scene of ["HomeScene", "LevelMapScene"]) {
    for (let i = 0; i < 5 && (await drive(page, { op: "state" })).scene !== scene; ++i) {
      await drive(page, { op: "settle" });
      await drive(page, { op: "advance", seconds: 2 });
    }
    assert.equal((await drive(page, { op: "state" })).scene, scene);
    if (scene === "HomeScene") await drive(page, { op: "click", path: "EventManagerScript.EnterEvent" });
  }
  await drive(page, { op: "click", path: "LevelManagerScript.HuntRiddle" });
  await drive(page, { op: "step", frames: 2, dt: 0 });
  const image = (await drive(page, { op: "get", path: "LevelManagerScript._riddleImage" })).element;
  assert.match(image.picture, /^level1\//);
  const riddlePictures = () =>
    page.evaluate(() =>
      Array.from(document.querySelectorAll("canvas.picture"))
        .filter((c) => c.offsetParent && c.width > 100 && c.height > 100)
        .map((c) => {
          const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
          let inked = 0;
          for (let i = 0; i < px.length; i += 4) if (px[i + 3] > 0 && px[i] + px[i + 1] + px[i + 2] < 600) ++inked;
          return inked;
        }));
  assert.deepEqual(await riddlePictures(), []);

  release();
  await page.waitForFunction(() => Array.from(document.querySelectorAll("canvas.picture")).some((c) => c.offsetParent && c.width > 100),
                             null, { timeout: 30000 });
  const drawn = await riddlePictures();
  assert.ok(drawn.length === 1 && drawn[0] > 100, JSON.stringify(drawn));
  const fetched = await page.evaluate(() =>
    performance.getEntriesByType("resource").filter((e) => /huntclient/.test(e.name)).map((e) => new URL(e.name).pathname).sort());
  assert.deepEqual(fetched, ["/play/huntclient-riddles.data", "/play/huntclient-riddles.js", "/play/huntclient.data",
                             "/play/huntclient.js", "/play/huntclient.wasm"]);
  assert.deepEqual(errors, []);
});

// A player's start: the build check, the app's first request, goes out beside the module's
// download, and the module's own ask takes that reply; the service worker comes, and keeps
// the files, only after the start's downloads.
test("the build check goes out with the download and counts once; the worker keeps the files after the start", { skip: why || false }, async (t) => {
  const service = await startService({ extra: ["--log"] });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (!document.querySelector("#screen .el")) return;
      globalThis.huntTestDrawn = performance.now();
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
    // Whether the app's screen was drawn when the riddles' package was asked for.
    const fetching = globalThis.fetch;
    globalThis.fetch = function (url, ...rest) {
      if (/huntclient-riddles\.data$/.test(String(url))) globalThis.huntTestRiddlesAfterDraw = !!document.querySelector("#screen .el");
      return fetching.call(this, url, ...rest);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${service.origin}/play/`);
  await page.locator('input[placeholder="10-digit mobile number"]').waitFor({ state: "visible", timeout: 30000 });
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });

  const timing = await page.evaluate(() => ({
    drawn: globalThis.huntTestDrawn,
    checks: performance.getEntriesByType("resource").filter((e) => /getBuildVersion$/.test(e.name)).map((e) => e.startTime),
    riddlesAfterDraw: globalThis.huntTestRiddlesAfterDraw,
  }));
  assert.equal(timing.checks.length, 1, JSON.stringify(timing));
  assert.ok(timing.checks[0] < timing.drawn, `build check sent at ${timing.checks[0]} ms, first screen at ${timing.drawn} ms`);
  assert.equal(timing.riddlesAfterDraw, true, JSON.stringify(timing));
  // The worker was fetched, and the files kept, only after the start's last download.
  const served = service.log().split("\n").filter((l) => / GET \/play\//.test(l)).map((l) => l.split(" ")[2]);
  const riddles = served.indexOf("/play/huntclient-riddles.data"), worker = served.indexOf("/play/sw.js");
  assert.ok(riddles >= 0 && worker > riddles, served.join(" "));
  assert.ok(served.lastIndexOf("/play/huntclient.wasm") > worker, served.join(" "));
  assert.deepEqual(errors, []);
});
