// The app on the home screen: the manifest a phone installs it from, and the
// service worker that keeps the app's files, so a second start with the service
// gone still shows the first screen, and then what it shows without a service.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { PAGE_DIR, PHONE, launchBrowser, missing, startService } from "./support.mjs";
import { drive } from "./tour.mjs";

const why = missing();

test("the manifest names the app, its icons, standalone and portrait", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await (await browser.newContext(PHONE)).newPage();
  await page.goto(`${service.origin}/play/`);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const reply = await fetch(link.href);
    const body = await reply.json();
    const icons = await Promise.all(body.icons.map(async (i) => {
      const r = await fetch(new URL(i.src, link.href));
      const picture = await createImageBitmap(await r.blob());
      return `${i.sizes} ${r.headers.get("content-type")} ${picture.width}x${picture.height}`;
    }));
    return { type: reply.headers.get("content-type"), name: body.name, display: body.display, orientation: body.orientation, start: body.start_url, icons };
  });
  assert.deepEqual(manifest, {
    type: "application/manifest+json",
    name: "Treasure Hunt",
    display: "standalone",
    orientation: "portrait",
    start: "./",
    icons: ["192x192 image/png 192x192", "512x512 image/png 512x512"],
  });
});

test("a second start with the service stopped shows the first screen from the kept files", { skip: why || false }, async (t) => {
  const service = await startService();
  let stopped = false;
  t.after(() => stopped || service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await (await browser.newContext(PHONE)).newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${service.origin}/play/?from=home-screen#start`);
  await page.locator('input[placeholder="10-digit mobile number"]').waitFor({ state: "visible", timeout: 30000 });
  // The worker took over this page once it had stored the app's files.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  const kept = await page.evaluate(async () => {
    const cache = await caches.open("huntclient-app");
    return (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
  });
  for (const file of ["/play/", "/play/huntclient.wasm", "/play/huntclient.data", "/play/huntclient-riddles.data", "/play/qr-worker.js",
                      "/play/zxing/zxing_reader.wasm"])
    assert.ok(kept.includes(file), `${file} in ${kept.join(" ")}`);
  assert.ok(!kept.some((p) => !p.startsWith("/play/")), `only the app's files: ${kept.join(" ")}`);

  service.stop();
  stopped = true;
  await page.reload();
  await page.getByText("Zindra 2.0", { exact: true }).waitFor({ state: "visible", timeout: 30000 });
  // The build check finds no service: as natively, that is no other build but no
  // network, and the no-internet panel offers its retry.
  await page.getByText("No Internet Connection", { exact: true }).waitFor({ state: "visible", timeout: 30000 });
  assert.equal(await page.getByText("New Version Available", { exact: true }).count(), 0);
  assert.equal(await page.getByText("Update Now", { exact: true }).isVisible(), false);
  assert.deepEqual(errors, []);
});

test("a start runs the kept build at once and keeps a new one whole for the next start", { skip: why || false }, async (t) => {
  // A copy of the build the test may change, served in place of the real one (the last --web-root counts).
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-web-build-"));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  fs.cpSync(PAGE_DIR, root, { recursive: true, filter: (f) => !/CMakeFiles|\.a$|\.ninja|web-include|layers/.test(f) });
  const title = (text) => {
    const file = path.join(root, "index.html");
    fs.writeFileSync(file, fs.readFileSync(file, "utf8").replace(/<title>[^<]*<\/title>/, `<title>${text}</title>`));
  };
  title("Build one");
  const service = await startService({ extra: ["--web-root", root] });
  let stopped = false;
  t.after(() => stopped || service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await (await browser.newContext(PHONE)).newPage();
  await page.goto(`${service.origin}/play/`);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  assert.equal(await page.title(), "Build one");

  title("Build two");
  // The kept build starts without waiting on the network, and fetches the new one behind it.
  await page.reload();
  assert.equal(await page.title(), "Build one");
  await page.waitForFunction(async () => {
    const kept = await (await caches.open("huntclient-app")).match(new URL("index.html", location.href).href);
    return kept && (await kept.text()).includes("<title>Build two</title>");
  }, null, { timeout: 30000, polling: 100 });
  await page.reload();
  assert.equal(await page.title(), "Build two");
  service.stop();
  stopped = true;
  await page.reload();
  assert.equal(await page.title(), "Build two");
  await page.getByText("Zindra 2.0", { exact: true }).waitFor({ state: "visible", timeout: 30000 });
});

// From the kept files the page is read and run only a while after it is asked for, and the
// splash waits for the build check's reply: the worker sends it as the start is asked for,
// and it answers the page's own early ask, once. The kept files' refresh goes out after
// that reply, so the start's own request is first on the phone's few connections.
test("from the kept files the worker sends the build check ahead, once, and refreshes the files after its reply", { skip: why || false }, async (t) => {
  const service = await startService({ extra: ["--log"] });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const served = (from) => service.log().slice(from).split("\n").filter((l) => / GET \//.test(l)).map((l) => l.split(" ")[2]);
  const checks = (paths) => paths.filter((p) => /getBuildVersion$/.test(p)).length;
  const form = (page) => page.locator('input[placeholder="10-digit mobile number"]').waitFor({ state: "visible", timeout: 30000 });
  const cases = [
    { name: "the worker's send is answered", fail: 0, checks: 1 },
    // A send that failed on the network is sent again for the page, as its own ask would have been.
    { name: "the worker's send failed", fail: 1, checks: 1 },
  ];
  for (const c of cases) {
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(`${service.origin}/play/`);
    await form(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    // The first visit's worker has kept every file before the next start.
    await page.waitForFunction(async () => (await (await caches.open("huntclient-app")).keys()).length >= 15, null,
                               { timeout: 30000, polling: 100 });
    let seen = 0;
    await context.route("**/getBuildVersion", (route) => (++seen <= c.fail ? route.abort("failed") : route.continue()));
    const from = service.log().length;
    await page.reload();
    await form(page);
    await page.waitForFunction(async () => (await (await caches.open("huntclient-app")).keys()).length >= 15, null,
                               { timeout: 30000 });
    const paths = served(from);
    assert.equal(checks(paths), c.checks, `${c.name}: ${paths.join(" ")}`);
    assert.equal(seen, c.fail + 1, c.name);
    // The page asked, and the worker answered it: the service saw the one check alone.
    assert.equal(await page.evaluate(() => performance.getEntriesByType("resource").filter((e) => /getBuildVersion$/.test(e.name)).length), 1, c.name);
    // The refresh's first request came after the check's reply (after a failed send, at once).
    if (c.fail === 0)
      assert.ok(paths.findIndex((p) => p.startsWith("/play/")) > paths.findIndex((p) => /getBuildVersion$/.test(p)),
                `${c.name}: ${paths.join(" ")}`);
    assert.deepEqual(errors, [], c.name);
    await context.close();
  }

  // Under the driver the app's requests wait for its steps: the worker sends nothing ahead.
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(`${service.origin}/play/`);
  await form(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  const from = service.log().length;
  await page.goto(`${service.origin}/play/?automation=1`);
  await page.evaluate(() => globalThis.huntReady);
  await drive(page, { op: "settle" });
  assert.equal((await drive(page, { op: "state" })).scene, "splash");
  assert.equal(checks(served(from)), 1, served(from).join(" "));
  await context.close();
});
