// A walk through the page's screens under the automation driver, on huntserver's
// demo data with the event running: every scene and its panels a player meets, each
// visited in turn for a test to look at what the page draws there.
import { PHONE, launchBrowser, startService } from "./support.mjs";

export async function drive(page, op) {
  const reply = JSON.parse(await page.evaluate((line) => globalThis.huntAutomation(line), JSON.stringify(op)));
  if (!reply.ok) throw new Error(`${JSON.stringify(op)}: ${reply.error}`);
  return reply;
}

// The service with the event open, a browser and a phone-sized page under automation.
export const HUNT_CLOCK = "2022-12-18 12:30:00", REGISTRATION_CLOCK = "2022-12-15 10:00:00";

export async function openPage(t, { context = PHONE, clock = HUNT_CLOCK } = {}) {
  const service = await startService({ clock });
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const ctx = await browser.newContext(context);
  await ctx.addInitScript(() => { globalThis.huntLaunch = { automation: true, settings: {} }; });
  const page = await ctx.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${service.origin}/play/`);
  await page.evaluate(() => globalThis.huntReady);
  return { page, service, errors };
}

async function settle(page, seconds = 0) {
  await drive(page, { op: "settle" });
  if (seconds > 0) await drive(page, { op: "advance", seconds });
  await drive(page, { op: "settle" });
  await drive(page, { op: "step", frames: 2, dt: 0 });
}

// Calls `visit(name)` on each screen; `visit` may look but not change the app.
// The splash, sign-in and team registration, with the registration window open.
export async function tourRegistration(page, visit) {
  await drive(page, { op: "step", frames: 2, dt: 0 });
  await visit("splash");
  await drive(page, { op: "device", reachable: false });
  await settle(page);
  await drive(page, { op: "click", path: "CheckBuildUpdateScript._noIntPanel.RetryLogin" });
  await settle(page);
  await visit("splash without internet");
  await drive(page, { op: "device", reachable: true });
  await drive(page, { op: "click", path: "CheckBuildUpdateScript._noIntPanel.RetryLogin" });
  await settle(page, 4);
  await visit("sign-in");
  await drive(page, { op: "click", path: "LoginScript.LoginBtn" });
  await settle(page);
  await visit("sign-in with its message");
  await drive(page, { op: "click", path: "LoginScript.newAccBtn" });
  await settle(page);
  await visit("team registration");
  await drive(page, { op: "click", path: "CreateTeamScript.CheckEntries" });
  await drive(page, { op: "step", frames: 2, dt: 0 });
  await visit("team registration with its message");
  const team = { teamNameTxt: "Blue Owls", p1NameTxt: "Ravi", p1PhoneTxt: "9111111111", p2NameTxt: "Meena", p2PhoneTxt: "9111111112" };
  for (const [field, text] of Object.entries(team)) await drive(page, { op: "type", path: `CreateTeamScript.${field}`, text });
  await drive(page, { op: "device", reachable: false });
  await drive(page, { op: "click", path: "CreateTeamScript.CheckEntries" });
  await drive(page, { op: "step", frames: 2, dt: 0 });
  await visit("team registration without internet");
  await drive(page, { op: "device", reachable: true });
  await drive(page, { op: "advance", seconds: 4 });
  await settle(page);
  await drive(page, { op: "click", path: "CreateTeamScript.CheckEntries" });
  await settle(page, 1);
  await visit("team summary");
  await drive(page, { op: "click", path: "CreateTeamScript.ConfirmTeamCreate" });
  await settle(page, 1);
  await visit("team registered");
}

// Sign-in to the scanner, with the event running.
export async function tourHunt(page, visit) {
  await settle(page, 4);
  await drive(page, { op: "type", path: "LoginScript.logMobNoTxt", text: "9000000101" });
  await drive(page, { op: "type", path: "LoginScript.logPasswordTxt", text: "hunt2022" });
  await drive(page, { op: "click", path: "LoginScript.LoginBtn" });
  await settle(page, 2);
  await visit("home");
  await drive(page, { op: "device", reachable: false });
  await drive(page, { op: "click", path: "EventManagerScript.EnterEvent" });
  await drive(page, { op: "step", frames: 2, dt: 0 });
  await visit("home without internet");
  await drive(page, { op: "device", reachable: true });
  await drive(page, { op: "click", path: "EventManagerScript.RetryLogin" });
  await settle(page, 1);
  await drive(page, { op: "click", path: "EventManagerScript.EnterEvent" });
  await settle(page, 2);
  await visit("level map");
  await drive(page, { op: "click", path: "LevelManagerScript.HuntRiddle" });
  await settle(page);
  await visit("riddle");
  await drive(page, { op: "click", path: "LevelManagerScript._codeBtn" });
  await settle(page);
  await visit("code entry");
  await drive(page, { op: "type", path: "InputCodeScript._inputCodeText", text: "WRONG1" });
  await drive(page, { op: "click", path: "InputCodeScript.InputCode" });
  await settle(page);
  await visit("code entry with its message");
  await drive(page, { op: "click", path: "InputCodeScript.ExitBack" });
  await settle(page);
  await drive(page, { op: "click", path: "LevelManagerScript.ScanCode" });
  await settle(page, 1);
  await visit("scanner");
}

// Both walks (or `only` one of them), each on its own service and page; the page's errors.
export async function tour(t, visit, { only, context } = {}) {
  const errors = [];
  const walks = [["registration", REGISTRATION_CLOCK, tourRegistration], ["hunt", HUNT_CLOCK, tourHunt]];
  for (const [name, clock, walk] of walks) {
    if (only && only !== name) continue;
    const run = await openPage(t, { clock, ...(context ? { context } : {}) });
    await walk(run.page, (screen) => visit(run.page, screen));
    errors.push(...run.errors);
  }
  return errors;
}
