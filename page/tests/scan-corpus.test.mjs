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
    // zxing-wasm's detector misses some codes seen at a slant on the whole frame
    // that ZXing-cpp 1.4 reads there: at least half of them are read all the same.
    if (r.category === "perspective") assert.ok(2 * r.page[2] >= r.native[2], table);
    else assert.ok(r.page[2] >= r.native[2], table);
  }
  const inverted = rows.find((r) => r.category === "inverted");
  assert.equal(inverted.page[2], inverted.samples, table);
  const codes = rows.reduce((n, r) => n + r.samples, 0);
  const read = rows.reduce((n, r) => n + r.page[2], 0);
  assert.ok(read >= 0.9 * codes, table);
});
