// The leaderboard over the home screen: an iframe laid over the app with the
// margins the screen gives it, huntserver's page in it, the page's user agent
// sent back through the bridge into the log, and the close button removing it.
import assert from "node:assert/strict";
import { test } from "node:test";

import { PHONE, launchBrowser, missing, startService } from "./support.mjs";

const SEEN = { state: "visible", timeout: 30000 };
const why = missing();

test("the leaderboard opens over the home screen, logs the user agent and closes", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await (await browser.newContext(PHONE)).newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push(`page error: ${e.message}`));

  await page.goto(`${service.origin}/play/`);
  const mobile = page.locator('input[placeholder="10-digit mobile number"]');
  await mobile.waitFor(SEEN);
  await mobile.fill("9000000101");
  await page.locator('input[type="password"]').fill("hunt2022");
  await page.getByRole("button", { name: "Sign In", exact: true }).click();
  const open = page.getByRole("button", { name: "Leaderboard", exact: true });
  await open.waitFor(SEEN);

  for (let round = 1; round <= 2; round++) {
    const uaLine = page.waitForEvent("console", { predicate: (m) => m.text().startsWith("CB CallFromJS[ua="), timeout: 30000 });
    await open.click();
    const frame = page.locator("iframe.webview");
    await frame.waitFor(SEEN);
    // Left 5, top 50, right 5, bottom 200 of the 390x844 screen.
    const box = await frame.evaluate((f) => [f.offsetLeft, f.offsetTop, f.offsetWidth, f.offsetHeight]);
    assert.deepEqual(box, [5, 50, 380, 594]);
    const inside = page.frameLocator("iframe.webview");
    await inside.locator("body").waitFor({ timeout: 30000 });
    const ua = await page.evaluate(() => navigator.userAgent);
    assert.equal((await uaLine).text(), `CB CallFromJS[ua=${ua}]`);
    assert.equal(await page.locator("iframe.webview").count(), 1, "a fresh view, the closed one gone");
    assert.ok(log.some((l) => l.startsWith("CallOnLoaded[") && l.includes("/leaderboardview")), log.join("\n"));
    assert.match(await inside.locator("body").innerText(), /Red Foxes|Leaderboard/i);

    await page.getByRole("button", { name: "Close", exact: true }).click();
    await frame.waitFor({ state: "detached", timeout: 30000 });
  }
  assert.deepEqual(log.filter((l) => l.startsWith("page error")), []);
});
