// The current time the sign-in screen shows the registration window by is asked for at
// the start, beside the build check, and that reading answers the screen's ask after
// the splash: the service's reading aged by the phone's monotonic clock, so the screen
// decides as if it had asked the service then. Anything else goes to the network as
// before: a failed or refused early ask, a reading our parser does not read, an ask
// that comes too long after it, and the event lobby's ask.
//
// The page runs on a virtual clock (the browser's own timers, frames and monotonic time,
// moved on by the test); the time service's answers to the page's asks are the test's,
// given in the browser's network layer (the first one) or the service's own.
import assert from "node:assert/strict";
import { test } from "node:test";

import { PHONE, launchBrowser, missing, startService } from "./support.mjs";
import { REGISTRATION_CLOCK } from "./tour.mjs";

const why = missing();
const TIME = "**/zindra2_0_test/public/api/getCurrentTime";
const OPEN = "Registration ends on:", ENDED = "Registration has ended :";
const json = (body) => (route) => route.fulfill({ status: 200, contentType: "application/json", body });

// One start of the page, for a player: `early` answers the first time request the browser
// makes (the start's), the service answers the others. `held`: the build check's reply is
// held until the page's clock has run that many seconds past the early reading; `later`
// answers the time requests after the first (else the service does). Runs the
// clock until the sign-in form (or `until`) shows; returns what the time service was asked
// and how far the clock ran.
async function start(browser, origin, { early, later = (route) => route.continue(), held = 0, prefs = null, until = null,
                                       locale = undefined }) {
  const context = await browser.newContext({ ...PHONE, locale });
  await context.clock.install({ time: 0 });
  await context.clock.pauseAt(1000);
  if (prefs) await context.addInitScript((p) => localStorage.setItem("huntclient.prefs", p), JSON.stringify(prefs));
  const asks = [];
  await context.route(TIME, (route) => {
    asks.push(route.request().url());
    return asks.length === 1 ? early(route) : later(route);
  });
  let release = () => {};
  if (held > 0) {
    const gate = new Promise((resolve) => (release = resolve));
    await context.route("**/getBuildVersion", async (route) => {
      await gate;
      await route.continue();
    });
  }
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${origin}/play/`, { waitUntil: "commit" });
  // Both early replies are in before the page's clock moves: the reading's age is then all
  // the clock's doing.
  await page.waitForFunction(() => globalThis.huntEarlyTime && globalThis.huntEarlyReply, null, { timeout: 30000 });
  await page.evaluate(() => globalThis.huntEarlyTime.reading);
  if (held === 0) await page.evaluate(() => globalThis.huntEarlyReply.reply.then(() => true, () => true));
  // And the module is in and about to start (its pre-run steps taken), so that from here
  // the page's clock runs only its frames and timers, not the wait for the download.
  await page.waitForFunction(() => globalThis.Module && Array.isArray(Module.preRun) && Module.preRun.length === 0, null,
                             { timeout: 30000, polling: 10 });
  let ran = 0;
  const run = async (ms) => {
    await context.clock.runFor(ms);
    ran += ms;
  };
  if (held > 0) {
    await run(held * 1000);
    release();
  }
  const shown = until || (() => page.evaluate(() => {
    const f = document.querySelector('input[placeholder="10-digit mobile number"]');
    return !!f && f.getClientRects().length > 0 && !f.closest("[inert]");
  }));
  for (let i = 0; i < 400 && !(await shown(page)); ++i) await run(50);
  assert.ok(await shown(page), `nothing shown after ${ran} ms of the page's clock`);
  return { page, context, asks, ran, errors };
}

const regInfo = (page) => page.evaluate(() => document.querySelector("#screen").innerText);

test("the sign-in screen takes the start's current time, aged by the phone's clock; else it asks the network", { skip: why || false }, async (t) => {
  const service = await startService({ clock: REGISTRATION_CLOCK });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  // Registration ends at 2022-12-17 23:59:00; the service's own clock has it open. The splash
  // holds the screen's ask at least 3 s of the page's clock after the early reading.
  const cases = [
    { name: "2 s before the end, aged past it", early: json('{"time":"2022-12-17 23:58:58"}'), asks: 1, shows: ENDED },
    { name: "ISO 8601 with a fraction and a zone letter", early: json('{"dateTime":"2022-12-17T23:58:57.25Z"}'), asks: 1, shows: ENDED },
    { name: "beside other members", early: json('{"status":true,"time":"2022-12-17 23:58:58"}'), asks: 1, shows: ENDED },
    { name: "5 s before the end, aged by no more than the clock ran", early: json('{"time":"2022-12-17 23:58:55"}'), asks: 1, shows: OPEN },
    { name: "the early ask failed", early: (route) => route.abort("failed"), asks: 2, shows: OPEN },
    { name: "the early ask was refused", early: (route) => route.fulfill({ status: 500, body: "{}" }), asks: 2, shows: OPEN },
    { name: "a reading our parser does not read", early: json('{"time":"17-12-2022 23:59:30"}'), asks: 2, shows: OPEN },
    { name: "a reply that does not read back as sent", early: json('{"time":"2022-12-17 23:59:30","time":"2022-12-17 23:59:30"}'), asks: 2, shows: OPEN },
    { name: "no reading in it", early: json('{"now":"2022-12-17 23:59:30"}'), asks: 2, shows: OPEN },
    { name: "the screen asks more than 10 s after the reading", early: json('{"time":"2022-12-17 23:59:30"}'), held: 11, asks: 2, shows: OPEN },
  ];
  for (const c of cases) {
    const run = await start(browser, service.origin, c);
    const text = await regInfo(run.page);
    assert.ok(text.includes(c.shows), `${c.name}: ${JSON.stringify(text)}`);
    assert.equal(run.asks.length, c.asks, `${c.name}: ${run.asks.join(" ")}`);
    assert.ok(run.ran >= 3000 && run.ran < 5000 + (c.held || 0) * 1000, `${c.name}: the clock ran ${run.ran} ms`);
    // One ask per start while the form shows: nothing is asked again.
    await run.context.clock.runFor(2000);
    assert.equal(run.asks.length, c.asks, `${c.name}, later: ${run.asks.join(" ")}`);
    assert.deepEqual(run.errors, [], c.name);
    await run.context.close();
  }
});

test("the event lobby's current time always comes from the network", { skip: why || false }, async (t) => {
  const service = await startService({ clock: REGISTRATION_CLOCK });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  // Registration has ended here, so the sign-in screen asks nothing and the captain's stored
  // sign-in goes straight on to the lobby; an early reading of the event's running time
  // would let the captain in, the service's own (before the event) does not.
  const prefs = { RegEnded: 1, loginStatus: 1, prefPname: "Ravi", prefPphone: "+919111111111", prefTeamPos: "Team_player1",
                  prefTeamName: "Blue Owls" };
  const enter = (page) => page.evaluate(() => Array.from(document.querySelectorAll("#screen button")).some((b) => b.textContent.trim() === "Enter Hunt" && b.getClientRects().length > 0 && !b.closest("[inert]")));
  const run = await start(browser, service.origin, { early: json('{"time":"2022-12-18 12:30:00"}'), prefs, until: enter });
  assert.equal(run.asks.length, 1);
  await run.page.getByRole("button", { name: "Enter Hunt" }).click();
  for (let i = 0; i < 40 && run.asks.length < 2; ++i) await run.context.clock.runFor(50);
  await run.context.clock.runFor(1000);
  assert.equal(run.asks.length, 2, run.asks.join(" "));
  assert.ok(run.ran < 5000, `the clock ran ${run.ran} ms`);
  assert.equal(await enter(run.page), true);
  assert.deepEqual(run.errors, []);
  await run.context.close();
});

// The phone's language is asked for its decimal point only once the first screen is up
// (a slow phone's browser takes a while to say): the sign-in screen's progress, shown while
// its time request is out, still writes it as the phone's language does.
test("a download's progress writes the decimal point in the phone's language", { skip: why || false }, async (t) => {
  const service = await startService({ clock: REGISTRATION_CLOCK });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const progress = (page) => page.evaluate(() => (/\b\d\d[.,]\d%/.exec(document.querySelector("#screen").innerText) || [""])[0]);
  for (const [locale, shows] of [["de-DE", "00,0%"], ["en-IN", "00.0%"]]) {
    // The start's ask fails, so the screen asks the network, and that ask is never answered.
    const run = await start(browser, service.origin, { early: (route) => route.abort("failed"), later: () => {}, locale,
                                                        until: async (page) => (await progress(page)) !== "" });
    assert.equal(await progress(run.page), shows, locale);
    assert.ok((await regInfo(run.page)).includes("Checking registration..."), locale);
    assert.ok(run.ran >= 3000, `${locale}: the clock ran ${run.ran} ms`);
    assert.deepEqual(run.errors, [], locale);
    await run.context.close();
  }
});
