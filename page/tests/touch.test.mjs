// The page as a player uses it on a phone: served by huntserver under /play/,
// taps and typing on a touch screen, no automation driver. The page's clock is
// the real one here, so each step waits for what the screen shows.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { PHONE, ROOT, launchBrowser, missing, startService } from "./support.mjs";

const why = missing();

test("a player signs in with taps and typing and reaches the home screen", { skip: why || false }, async (t) => {
  const service = await startService();
  t.after(() => service.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const touches = [];
  await page.exposeFunction("huntTestTouch", (type) => touches.push(type));
  await page.addInitScript(() => {
    for (const type of ["touchstart", "touchend"])
      window.addEventListener(type, () => globalThis.huntTestTouch(type), { capture: true, passive: true });
  });

  await page.goto(`${service.origin}/play/`);
  // The splash checks the build against the service and waits three seconds.
  const mobile = page.locator('input[placeholder="10-digit mobile number"]');
  await mobile.waitFor({ state: "visible", timeout: 30000 });
  assert.equal(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), true);

  await mobile.tap();
  await page.keyboard.type("9000000101");
  const password = page.locator('input[type="password"]');
  await password.tap();
  await page.keyboard.type("hunt2022");
  assert.equal(await mobile.inputValue(), "9000000101");
  await page.getByRole("button", { name: "Sign In", exact: true }).tap();

  await page.getByText("Asha Rao", { exact: true }).filter({ visible: true }).first().waitFor({ timeout: 30000 });
  // A picture of what the player sees, for a person to look at.
  const artifacts = path.join(ROOT, "build", "test-artifacts");
  fs.mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, "web-phone-home.png") });
  assert.ok(touches.includes("touchstart") && touches.includes("touchend"), touches.join(","));
  assert.deepEqual(errors, []);
});
