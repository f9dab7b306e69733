// The page build's facilities in the browser, against huntserver on loopback:
// storage across a reload and a browser restart, damaged stored values, the
// sign-in batch stored whole, the network state, the back key, new tabs, quitting.
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { CHROMIUM_FLAGS, PHONE, findChromium, loadPlaywright, missing, startService } from "./support.mjs";

const why = missing();

// A browser profile of its own, so that a restart sees what the last run stored.
async function openProfile(dir, { automation = true, settings = {} } = {}) {
  const { chromium } = loadPlaywright();
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: findChromium(), headless: true, args: CHROMIUM_FLAGS, ...PHONE,
  });
  if (automation) await context.addInitScript((s) => { globalThis.huntLaunch = { automation: true, settings: s }; }, settings);
  const page = context.pages()[0] || (await context.newPage());
  const log = [];
  page.on("console", (m) => { if (/\/(boot|huntclient)\.js$/.test(m.location().url)) log.push(m.text()); });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  return { context, page, log, errors };
}

async function boot(page, url) {
  await page.goto(url);
  await page.evaluate(() => globalThis.huntReady);
}

async function drive(page, op) {
  const reply = JSON.parse(await page.evaluate((line) => globalThis.huntAutomation(line), JSON.stringify(op)));
  return reply;
}

// Splash to the sign-in screen: the build check, then its three seconds.
async function toLogin(page) {
  await drive(page, { op: "settle" });
  await drive(page, { op: "advance", seconds: 4 });
  await drive(page, { op: "settle" });
  assert.equal((await drive(page, { op: "state" })).scene, "LoginScene");
}

async function signIn(page, password = "hunt2022", phone = "9000000101") {
  await drive(page, { op: "type", path: "LoginScript.logMobNoTxt", text: phone });
  await drive(page, { op: "type", path: "LoginScript.logPasswordTxt", text: password });
  await drive(page, { op: "click", path: "LoginScript.LoginBtn" });
  await drive(page, { op: "settle" });
  await drive(page, { op: "advance", seconds: 2 });
  await drive(page, { op: "settle" });
}

// The service, and a fresh profile's page on the sign-in screen: under automation,
// or as a player sees it, on the real clock.
async function onLogin(t, { automation = true, clock } = {}) {
  const service = await startService(clock ? { clock } : {});
  t.after(() => service.stop());
  const run = await freshProfile(t, { automation });
  if (automation) {
    await boot(run.page, `${service.origin}/play/`);
    await toLogin(run.page);
  } else {
    await run.page.goto(`${service.origin}/play/`);
    await run.page.locator('input[placeholder="10-digit mobile number"]').waitFor({ state: "visible", timeout: 30000 });
  }
  return { service, run };
}

// An origin on loopback where nothing listens: a connection there is refused.
async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}

// A profile in a folder of its own, closed and removed when the test ends.
async function freshProfile(t, options) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-web-facilities-"));
  const run = await openProfile(dir, options);
  t.after(async () => {
    await run.context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return run;
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "hunt-web-facilities-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test("the sign-in is stored whole, and survives a reload and a browser restart", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const dir = tempDir(t);
  const url = `${service.origin}/play/`;

  let run = await openProfile(dir);
  // Every state the store is written in: before the sign-in's batch, or after all of it.
  await run.page.addInitScript(() => {
    globalThis.huntWrites = [];
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key === "huntclient.prefs") globalThis.huntWrites.push(value);
      return set.call(this, key, value);
    };
  });
  await boot(run.page, url);
  await toLogin(run.page);
  await signIn(run.page);
  assert.equal((await drive(run.page, { op: "state" })).scene, "HomeScene");
  const stored = (await drive(run.page, { op: "prefs" })).prefs;
  assert.deepEqual(stored.loginStatus, { int: 1 });
  assert.deepEqual(stored.prefTeamName, { text: "Red Foxes" });
  const writes = (await run.page.evaluate(() => globalThis.huntWrites)).map((w) => JSON.parse(w));
  // fetchCL is the home screen's, written after the sign-in.
  const keys = Object.keys(stored).filter((k) => k !== "fetchCL");
  for (const w of writes) {
    if (!("loginStatus" in w)) continue;
    assert.deepEqual(keys.filter((k) => !(k in w)), [], "a write holds part of the sign-in");
  }
  const id = (await drive(run.page, { op: "device" })).id;
  assert.match(id, /^[0-9a-f]{64}$/);

  await boot(run.page, url);
  assert.deepEqual((await drive(run.page, { op: "prefs" })).prefs, stored);
  await drive(run.page, { op: "quit" });
  await run.context.close();

  run = await openProfile(dir);
  await boot(run.page, url);
  assert.deepEqual((await drive(run.page, { op: "prefs" })).prefs, stored);
  assert.equal((await drive(run.page, { op: "device" })).id, id, "one id per browser profile");
  // The stored sign-in takes the app past the sign-in screen.
  await drive(run.page, { op: "settle" });
  await drive(run.page, { op: "advance", seconds: 4 });
  await drive(run.page, { op: "settle" });
  assert.equal((await drive(run.page, { op: "state" })).scene, "HomeScene");
  assert.deepEqual(run.errors, []);
  await run.context.close();
});

test("stored values a user damaged read as the native store reads them", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const url = `${service.origin}/play/`;
  const cases = [
    // Not a JSON object at all: the app starts with no stored values.
    { stored: "{not json", prefs: {}, line: /Prefs: stored values are unreadable/ },
    { stored: "[1,2]", prefs: {}, line: /Prefs: stored values are unreadable/ },
    // A value of no known kind exists and reads as 0 and "".
    { stored: JSON.stringify({ loginStatus: 1.5, prefPname: 7, prefTeamName: { x: 1 }, fetchCL: 99999999999 }),
      prefs: { loginStatus: { text: "" }, prefPname: { int: 7 }, prefTeamName: { text: "" }, fetchCL: { text: "" } } },
  ];
  for (const c of cases) {
    const run = await freshProfile(t);
    await run.page.goto(url);
    await run.page.evaluate((s) => localStorage.setItem("huntclient.prefs", s), c.stored);
    await boot(run.page, url);
    assert.deepEqual((await drive(run.page, { op: "prefs" })).prefs, c.prefs, c.stored);
    if (c.line) assert.ok(run.log.some((l) => c.line.test(l)), run.log.join("\n"));
    // loginStatus reads as 0: the sign-in screen, as for no stored sign-in.
    await toLogin(run.page);
    assert.deepEqual(run.errors, []);
  }
});

test("text from storage and the address is shown as text, never run as the page's", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  // An address with odd query text starts the app as a player's, not under automation.
  const url = `${service.origin}/play/?automation=%E0%A4%A&automation=1%00&q=%3Cscript%3Ealert(1)%3C/script%3E`;
  const run = await freshProfile(t, { automation: false });
  await run.page.goto(`${service.origin}/play/`);
  const name = '<img src="x" onerror="document.title=\'run\'">Asha';
  await run.page.evaluate((n) => localStorage.setItem("huntclient.prefs", JSON.stringify({ loginStatus: 1, prefPname: n })), name);
  await run.page.goto(url);
  await run.page.getByText(name, { exact: true }).waitFor({ state: "visible", timeout: 30000 });
  assert.equal(await run.page.locator("#screen img").count(), 0);
  assert.notEqual(await run.page.title(), "run");
  assert.deepEqual(run.errors, []);
});

test("a riddle picture from the service is decoded by the browser and drawn", { skip: why || false }, async (t) => {
  // Blue Whales play level 4, whose riddle picture the service hands out, inside the event.
  const { run } = await onLogin(t, { clock: "2022-12-18 12:30:00" });
  await signIn(run.page, "hunt2022", "9000000102");
  await drive(run.page, { op: "click", path: "EventManagerScript.EnterEvent" });
  for (let i = 0; i < 4; ++i) {
    await drive(run.page, { op: "settle" });
    await drive(run.page, { op: "advance", seconds: 2 });
  }
  assert.equal((await drive(run.page, { op: "state" })).scene, "LevelMapScene");
  await drive(run.page, { op: "click", path: "LevelManagerScript.HuntRiddle" });
  await drive(run.page, { op: "settle" });
  await drive(run.page, { op: "advance", seconds: 1 });
  const image = (await drive(run.page, { op: "get", path: "LevelManagerScript._riddleImage" })).element;
  assert.match(image.picture, /^http:/);
  // The picture's pixels, as the page drew them: not blank.
  const drawn = await run.page.evaluate(() => {
    const canvases = Array.from(document.querySelectorAll("canvas.picture")).filter((c) => c.offsetParent);
    return canvases.map((c) => {
      const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let inked = 0;
      for (let i = 0; i < px.length; i += 4) if (px[i + 3] > 0 && px[i] + px[i + 1] + px[i + 2] < 600) ++inked;
      return { w: c.width, h: c.height, inked };
    });
  });
  assert.ok(drawn.some((d) => d.w > 100 && d.h > 100 && d.inked > 100), JSON.stringify(drawn));
  assert.deepEqual(run.errors, []);
});

test("a store the browser refuses to write: the sign-in fails and none of it is stored", { skip: why || false }, async (t) => {
  const { run } = await onLogin(t);
  // The origin's storage filled to its quota, as a phone short of room leaves it.
  await run.page.evaluate(() => {
    for (let size = 1 << 22, i = 0; size >= 1; ) {
      try {
        localStorage.setItem("filler" + i++, "x".repeat(size));
      } catch (e) {
        size >>= 1;
      }
    }
  });
  await signIn(run.page);
  assert.equal((await drive(run.page, { op: "state" })).scene, "LoginScene");
  assert.equal("loginStatus" in (await drive(run.page, { op: "prefs" })).prefs, false);
  assert.ok(run.log.some((l) => /^Prefs: batch not stored: /.test(l)), run.log.join("\n"));
  assert.deepEqual(run.errors, []);
});

test("the network state follows the browser and the page's own failed transfers", { skip: why || false }, async (t) => {
  const { service, run } = await onLogin(t);
  assert.equal((await drive(run.page, { op: "device" })).reachable, true);
  await run.context.setOffline(true);
  assert.equal((await drive(run.page, { op: "device" })).reachable, false);
  await run.context.setOffline(false);
  assert.equal((await drive(run.page, { op: "device" })).reachable, true);

  // A service that cannot be reached: the transfers fail as network errors, and the
  // device says so until a reply comes.
  const closed = await closedPort();
  const away = await freshProfile(t, { settings: { service: closed, timeService: closed, publicTimeService: closed } });
  await boot(away.page, `${service.origin}/play/`);
  await drive(away.page, { op: "settle" });
  assert.equal((await drive(away.page, { op: "device" })).reachable, false);
  assert.deepEqual(away.errors, []);
});

test("wrong password: the service's status and text reach the screen", { skip: why || false }, async (t) => {
  const { run } = await onLogin(t);
  await signIn(run.page, "not-the-password");
  const shown = (await drive(run.page, { op: "elements" })).elements.filter((e) => e.visible && e.text);
  assert.ok(shown.some((e) => e.text === "Invalid phone number or password."), JSON.stringify(shown));
  // The page shows the model's text as text.
  await run.page.getByText("Invalid phone number or password.", { exact: true }).waitFor();
});

test("Escape and the browser's back are the back key; a quit ends the page's app", { skip: why || false }, async (t) => {
  const { run } = await onLogin(t, { automation: false });
  const page = run.page;
  const toast = page.getByText("Press back again to exit", { exact: true });
  await page.keyboard.press("Escape");
  await toast.waitFor({ state: "visible", timeout: 10000 });
  await toast.waitFor({ state: "hidden", timeout: 10000 });
  await page.goBack();
  await toast.waitFor({ state: "visible", timeout: 10000 });
  assert.equal(new URL(page.url()).pathname, "/play/", "back stays on the page");
  await page.goBack();
  await page.getByText("The app has closed. Tap to open it again.").waitFor({ timeout: 10000 });
  assert.deepEqual(run.errors, []);
});

test("a tap sparkles; Enter goes through the sign-in form and presses its button", { skip: why || false }, async (t) => {
  const { run } = await onLogin(t, { automation: false });
  const page = run.page;
  await page.locator('input[placeholder="10-digit mobile number"]').tap();
  // The touch sparkle where the finger went down, even for a tap quicker than a frame.
  await page.locator("#screen .sparkle").first().waitFor({ state: "attached", timeout: 5000 });
  await page.keyboard.type("9000000101");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.type), "password");
  await page.keyboard.type("hunt2022");
  await page.keyboard.press("Enter");
  await page.getByText("Asha Rao", { exact: true }).waitFor({ state: "visible", timeout: 30000 });
  assert.deepEqual(run.errors, []);
});

test("the code sheet opens with the cursor in its field; Enter there presses Submit", { skip: why || false }, async (t) => {
  const { run } = await onLogin(t, { automation: false, clock: "2022-12-18 12:30:00" });
  const page = run.page;
  const SEEN = { state: "visible", timeout: 30000 };
  await page.locator('input[placeholder="10-digit mobile number"]').fill("9000000101");
  await page.locator('input[type="password"]').fill("hunt2022");
  await page.getByRole("button", { name: "Sign In", exact: true }).tap();
  await page.getByRole("button", { name: "Enter Hunt", exact: true }).waitFor(SEEN);
  await page.getByRole("button", { name: "Enter Hunt", exact: true }).tap();
  await page.getByRole("button", { name: "Type Code", exact: true }).waitFor(SEEN);
  await page.getByRole("button", { name: "Type Code", exact: true }).tap();
  // No tap on the field: the sheet put the cursor there.
  await page.waitForFunction(() => document.activeElement && document.activeElement.placeholder === "Code", null,
    { timeout: 10000 });
  await page.keyboard.type("2awj7x92");
  await page.keyboard.press("Enter");
  await page.getByText("Wrong code! Try Again.", { exact: true }).waitFor(SEEN);
  assert.deepEqual(run.errors, []);
});

test("an address opens in a new tab that cannot reach the app's page", { skip: why || false }, async (t) => {
  const { run } = await onLogin(t, { automation: false });
  const page = run.page;
  const forgot = page.locator("button", { hasText: "Forgot password?" });
  await forgot.waitFor({ state: "visible", timeout: 30000 });
  const [tab] = await Promise.all([run.context.waitForEvent("page"), forgot.tap()]);
  await tab.waitForLoadState();
  assert.match(tab.url(), /\/ZindraPassReset/);
  assert.equal(await tab.evaluate(() => window.opener), null);
});
