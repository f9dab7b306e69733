#!/usr/bin/env node
// The scanner corpus's read rates, one table with two columns: the native build's
// scanner (ZXing-cpp 1.4) and the page's QR worker in headless Chromium (the same
// steps in WebAssembly, zxing-wasm), on the very same frames fed the same way.
//   node bench/web-corpus.mjs [--samples N] [--size WxH] [--category NAME]
//     (HUNT_WEB_PAGE, HUNT_SERVER_BIN or HUNT_SCAN_CORPUS_BIN, HUNT_CHROMIUM)
import { RunCorpus, corpusMissing, median } from "../page/tests/scan-corpus.mjs";

const opt = (name, dflt) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : dflt;
};
const samples = Number(opt("--samples", 20));
const size = opt("--size", "1280x720");
const only = opt("--category", "");
const why = corpusMissing();
if (why) {
  console.error(`web-corpus: ${why}`);
  process.exit(77);
}
const categories = ["nominal", "small", "large", "rotated", "perspective", "blurred", "low_light", "uneven_light", "glare", "inverted", "curved", "damaged", "busy", "several", "no_code"].filter((c) => !only || c === only);
const pct = (n, of) => (of ? `${String(Math.floor((100 * n) / of)).padStart(3)}%` : "  - ");
const rates = (r, k) => [0, 1, 2].map((i) => pct(r[k][i], r.samples)).join(" ");
console.log(`${size}, ${samples} samples a category, 8 frames each; read within 1, 4, 8 frames; ms a frame (page: median in the worker)`);
console.log(`${"".padEnd(13)} | ${"native".padEnd(26)} | ${"page (worker)".padEnd(26)} | same frame`);
const total = { samples: 0, native: [0, 0, 0], page: [0, 0, 0], same: 0, n: 0, inverted: null };
await RunCorpus({
  samples,
  size,
  categories,
  onRow: (r) => {
    console.log(
      `${r.category.padEnd(13)} | ${rates(r, "native")} ${r.nativeMs.toFixed(2).padStart(6)} ${String(r.nativeWrong).padStart(3)}w | ` +
        `${rates(r, "page")} ${median(r.pageMs).toFixed(2).padStart(6)} ${String(r.pageWrong).padStart(3)}w | ${r.same}/${samples}`,
    );
    total.samples += r.samples;
    total.same += r.same;
    total.n += samples;
    for (let i = 0; i < 3; i++) (total.native[i] += r.native[i]), (total.page[i] += r.page[i]);
  },
});
console.log(`${"all codes".padEnd(13)} | ${rates(total, "native")} ${"".padEnd(11)} | ${rates(total, "page")} ${"".padEnd(11)} | ${total.same}/${total.n}`);
