// What a screen reader gets of the page, read from Chromium's accessibility tree on
// every screen of the tour: every field and control named (by its labels, never by its
// placeholder), every picture named, a heading on each screen, message lines announced,
// the map's points saying done, current or to come, and the sign-in a real form.
import assert from "node:assert/strict";
import { test } from "node:test";

import { missing } from "./support.mjs";
import { tour } from "./tour.mjs";

const why = missing();

// The tree's nodes a player can reach, each {role, name, from, live, level}.
async function tree(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Accessibility.enable");
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  const prop = (n, key) => (n.properties || []).find((p) => p.name === key)?.value?.value;
  return nodes
    .filter((n) => !n.ignored)
    .map((n) => {
      const used = (n.name?.sources || []).find((s) => !s.superseded && (s.value?.value || s.attributeValue?.value));
      return {
        role: n.role?.value, name: (n.name?.value || "").trim(), from: used ? used.type : "",
        live: prop(n, "live"), level: prop(n, "level"),
      };
    });
}

test("a screen reader hears every screen named, headed and announced", { skip: why || false, timeout: 240000 }, async (t) => {
  const faults = [];
  const heard = {};
  const errors = await tour(t, async (page, screen) => {
    const nodes = await tree(page);
    heard[screen] = nodes;
    for (const n of nodes) {
      const what = `${screen}: ${n.role} "${n.name}"`;
      if (["textbox", "button", "image", "img"].includes(n.role) && !n.name) faults.push(`${what} has no name`);
      if (n.role === "textbox" && n.from === "placeholder") faults.push(`${what} is named by its placeholder`);
    }
    if (!nodes.some((n) => n.role === "heading" && n.name)) faults.push(`${screen}: no heading`);
  });
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);

  const names = (screen, role) => heard[screen].filter((n) => n.role === role).map((n) => n.name);
  assert.ok(names("sign-in", "textbox").includes("Mobile number"), names("sign-in", "textbox").join(" | "));
  assert.ok(names("sign-in", "textbox").includes("Password"));
  assert.ok(names("sign-in", "button").includes("Show password"));
  assert.ok(names("sign-in", "heading").includes("Zindra 2.0"));
  assert.ok(names("team registration", "textbox").includes("Player 2 name"), names("team registration", "textbox").join(" | "));
  // What a sheet covers is not read out under it.
  assert.ok(!names("team registration", "textbox").includes("Password"));
  assert.ok(!names("code entry", "image").includes("Level 1, current"));
  // A message line is a live region, and the message is in it.
  const live = heard["sign-in with its message"].filter((n) => n.live === "polite");
  assert.ok(live.length > 0);
  assert.ok(heard["sign-in with its message"].some((n) => n.role === "StaticText" && n.name === "Enter Valid Details."));
  const points = names("level map", "image");
  assert.ok(points.includes("Level 1, current") && points.includes("Level 2, to come") && points.includes("Level 10, to come"),
            points.join(" | "));
  assert.ok(names("riddle", "image").includes("Riddle of level 1"), names("riddle", "image").join(" | "));
  assert.ok(names("home", "image").includes("In a team"));
});

test("the sign-in is a form a password manager fills: a phone number and the current password", { skip: why || false, timeout: 120000 }, async (t) => {
  let form = null;
  await tour(t, async (page, screen) => {
    if (screen !== "sign-in") return;
    form = await page.evaluate(() => {
      const f = document.querySelector("form");
      if (!f) return null;
      return [...f.querySelectorAll("input")].filter((i) => i.getClientRects().length)
        .map((i) => `${i.type} ${i.autocomplete}`);
    });
  }, { only: "registration" });
  assert.deepEqual(form, ["tel tel", "password current-password"]);
});
