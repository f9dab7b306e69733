// Every text the page draws, on every screen of the tour, against what the page
// has painted under it: 4.5:1 at least, measured from Chromium's computed styles.
import assert from "node:assert/strict";
import { test } from "node:test";

import { missing } from "./support.mjs";
import { tour } from "./tour.mjs";

const why = missing();

// In the page: each shown text, its colour and the colour under its middle, laid down
// in painting order (document order: the page positions everything, nothing is stacked).
function measure() {
  const parse = (s) => {
    const m = /rgba?\(([^)]+)\)/.exec(s || "");
    if (!m) return { r: 0, g: 0, b: 0, a: 0 };
    const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return { r: p[0] / 255, g: p[1] / 255, b: p[2] / 255, a: p.length > 3 ? p[3] : 1 };
  };
  const lin = (v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  const lum = (c) => 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  const contrast = (a, b) => {
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a), a: 1,
  });
  const opacity = (el) => {
    let o = 1;
    for (let x = el; x; x = x.parentElement) o *= parseFloat(getComputedStyle(x).opacity);
    return o;
  };
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  const screen = document.getElementById("screen");
  const painted = [screen, ...screen.querySelectorAll("*")];
  const texts = [];
  for (const el of painted) {
    if (!shown(el)) continue;
    let text = "", ink = null;
    if (el.tagName === "INPUT") {
      text = el.value ? (el.type === "password" ? "\u2022".repeat(el.value.length) : el.value) : el.placeholder;
      ink = parse(getComputedStyle(el, el.value ? null : "::placeholder").color);
    } else if (el.classList.contains("own") && el.childNodes.length && [...el.childNodes].every((n) => n.nodeType === 3)) {
      text = el.textContent.trim();
      ink = parse(getComputedStyle(el).color);
    }
    if (!text) continue;
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2, y = r.top + r.height / 2;
    let under = over(parse(getComputedStyle(document.body).backgroundColor), { r: 1, g: 1, b: 1, a: 1 });
    for (const p of painted) {
      if (p !== el && !(p.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) && !p.contains(el)) continue;
      if (!shown(p)) continue;
      const q = p.getBoundingClientRect();
      if (x < q.left || x >= q.right || y < q.top || y >= q.bottom) continue;
      const bg = parse(getComputedStyle(p).backgroundColor);
      bg.a *= opacity(p);
      if (bg.a > 0) under = over(bg, under);
      if (p === el) break;
    }
    ink.a *= opacity(el);
    const drawn = over(ink, under);
    texts.push({ text, ratio: contrast(drawn, under), ink: getComputedStyle(el).color, under: `rgb(${[under.r, under.g, under.b].map((v) => Math.round(v * 255))})` });
  }
  return texts;
}

test("every text on every screen stands 4.5:1 from what lies under it", { skip: why || false, timeout: 240000 }, async (t) => {
  const low = [];
  const seen = new Set();
  let total = 0;
  const errors = await tour(t, async (page, screen) => {
    const texts = await page.evaluate(measure);
    total += texts.length;
    for (const m of texts) {
      seen.add(m.text);
      if (m.ratio < 4.5) low.push(`${screen}: "${m.text}" ${m.ink} on ${m.under} = ${m.ratio.toFixed(2)}:1`);
    }
  });
  assert.deepEqual(low, []);
  // The tour saw the screens the player sees (the texts of two of them, by the way).
  assert.ok(seen.has("Sign In") && seen.has("Enter Hunt"), [...seen].join(" | "));
  assert.ok(total > 100, `${total} texts`);
  assert.deepEqual(errors, []);
});
