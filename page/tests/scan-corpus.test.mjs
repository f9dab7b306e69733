// The scanner corpus through the page's QR worker in Chromium beside the native
// scanner, on the very same frames fed the same way (page/tests/scan-corpus.mjs):
// the page reads no text that is not in view, and within 8 frames at least what
// the native build reads, category by category.
import assert from "node:assert/strict";
import { test } from "node:test";

import { RunCorpus, corpusMissing } from "./scan-corpus.mjs";

const CATEGORIES = ["nominal", "small", "large", "rotated", "perspective", "blurred", "low_light", "uneven_light", "glare", "inverted", "curved", "damaged", "busy", "several", "no_code"];
const SAMPLES = 4;
const why = corpusMissing();

test("the page's worker reads the corpus as the native scanner does", { skip: why || false }, async () => {
  const rows = await RunCorpus({ samples: SAMPLES, categories: CATEGORIES });
  const table = rows.map((r) => `${r.category}: native ${r.native[2]}, page ${r.page[2]} of ${r.samples}, page wrong ${r.pageWrong}`).join("\n");
  for (const r of rows) {
    assert.equal(r.pageWrong, 0, table);
    assert.ok(r.page[2] >= r.native[2], table);
  }
  const inverted = rows.find((r) => r.category === "inverted");
  assert.equal(inverted.page[2], inverted.samples, table);
  const codes = rows.reduce((n, r) => n + r.samples, 0);
  const read = rows.reduce((n, r) => n + r.page[2], 0);
  assert.ok(read >= 0.9 * codes, table);
});

test("codes seen at a strong slant are read in the page as by the native scanner", { skip: why || false }, async () => {
  // The far edge a half to three quarters of the near one, turned every way:
  // zxing-wasm's own search gives up on many of them, the steps' module-by-module
  // reader, fitted to the three marks' outlines, does not.
  const [r] = await RunCorpus({ samples: 12, categories: ["perspective"] });
  const table = `native ${r.native}, page ${r.page} of ${r.samples}, page wrong ${r.pageWrong}`;
  assert.equal(r.pageWrong, 0, table);
  assert.ok(r.page[2] >= r.native[2], table);
  assert.equal(r.page[2], r.samples, table);
});

test("dim codes are read in the page at least as by the native scanner, each within a cycle", { skip: why || false }, async () => {
  // zxing-wasm reads dim frames better than the native library; a code the part
  // round the marks misses is read from the part held close round the marks.
  const [r] = await RunCorpus({ samples: 8, categories: ["low_light"] });
  const table = `native ${r.native}, page ${r.page} of ${r.samples}, page wrong ${r.pageWrong}`;
  assert.equal(r.pageWrong, 0, table);
  assert.ok(r.page[2] >= r.native[2], table);
  assert.equal(r.page[2], r.samples, table);
});
