// The page on phones of several sizes, portrait and landscape, browser bars and an open
// keyboard: laid out at the viewport's own width and never scaled, no text under 12 px,
// every control a thumb wide and inside the screen, nothing wider than the viewport,
// pinch zoom allowed, and a field being typed into scrolled into view.
import assert from "node:assert/strict";
import { test } from "node:test";

import { missing } from "./support.mjs";
import { tour } from "./tour.mjs";

const why = missing();

const VIEWPORTS = [
  [360, 640], [360, 560], [412, 915], [390, 844], [412, 585], [360, 380], [915, 412], [768, 1024],
];

// In the page: what breaks the rules on the screen as it stands.
function check() {
  const faults = [];
  const screen = document.getElementById("screen");
  const s = screen.getBoundingClientRect();
  const transform = getComputedStyle(screen).transform;
  if (transform !== "none") faults.push(`the screen is transformed: ${transform}`);
  if (Math.abs(s.width - Math.min(innerWidth, 600)) > 1) faults.push(`the screen is ${s.width} wide in ${innerWidth}`);
  if (document.scrollingElement.scrollWidth > innerWidth + 1) faults.push(`the page is ${document.scrollingElement.scrollWidth} wide`);
  const meta = document.querySelector('meta[name="viewport"]').content;
  if (/user-scalable\s*=\s*(no|0)|maximum-scale\s*=\s*1(\.0*)?\b/.test(meta)) faults.push(`zoom is off: ${meta}`);
  const shown = (el) => el.getClientRects().length > 0 && !el.closest("[inert]");
  for (const el of screen.querySelectorAll(".own, input")) {
    if (!shown(el)) continue;
    const text = el.tagName === "INPUT" ? el.value || el.placeholder : [...el.childNodes].every((n) => n.nodeType === 3) ? el.textContent.trim() : "";
    if (!text) continue;
    const px = parseFloat(getComputedStyle(el).fontSize);
    if (px < 12) faults.push(`"${text.slice(0, 30)}" at ${px} px`);
  }
  for (const el of screen.querySelectorAll("button.el, input.own")) {
    if (!shown(el)) continue;
    const r = el.getBoundingClientRect();
    const name = el.getAttribute("aria-label") || el.textContent.trim() || el.placeholder || "?";
    if (Math.min(r.width, r.height) < 43.5) faults.push(`"${name}" is ${r.width.toFixed(1)}x${r.height.toFixed(1)}`);
    if (r.left < s.left - 1 || r.right > s.right + 1) faults.push(`"${name}" leaves the screen (${r.left.toFixed(0)}..${r.right.toFixed(0)})`);
  }
  return faults;
}

for (const [width, height] of VIEWPORTS) {
  test(`${width}x${height}: fits without shrinking`, { skip: why || false, timeout: 240000 }, async (t) => {
    const context = { viewport: { width, height }, deviceScaleFactor: 2, isMobile: width < 700, hasTouch: true };
    const faults = [];
    let kept = null;
    const errors = await tour(t, async (page, screen) => {
      for (const f of await page.evaluate(check)) faults.push(`${screen}: ${f}`);
      if (screen === "team registration") {
        // The last field of the form, at the foot of the sheet: focused, it comes into view.
        const field = page.getByRole("textbox", { name: "Player 5 (optional) mobile number" });
        await field.focus();
        kept = await page.waitForFunction((el) => {
          const r = el.getBoundingClientRect();
          const v = visualViewport;
          return r.top >= v.offsetTop - 1 && r.bottom <= v.offsetTop + v.height + 1;
        }, await field.elementHandle(), { timeout: 5000 }).then(() => true, () => false);
      }
    }, { context });
    assert.deepEqual(faults, []);
    assert.equal(kept, true, "the focused field is in view");
    assert.deepEqual(errors, []);
  });
}
