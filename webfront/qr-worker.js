// Reads QR codes off the page's main thread, so a frame never waits for a decode.
//
// In:  {id, width, height, grey: ArrayBuffer (one byte a pixel, rows without gaps), thorough}
// Out: {id, text: string | null, ms} or {id, error: string}
// Also {ready: true} once the decoder has loaded, {ready: false, error} when it cannot.
//
// The decoder is ZXing-cpp built to WebAssembly (npm zxing-wasm), bundled with the
// app: its .wasm comes from this worker's own folder, never from a CDN.
"use strict";

importScripts("zxing/zxing-reader.js");

const base = self.location.href.replace(/[^/]*$/, "") + "zxing/";
const ready = ZXingWASM.prepareZXingModule({
  overrides: { locateFile: (file) => base + file },
  fireImmediately: true,
});
ready.then(
  () => postMessage({ ready: true }),
  (e) => postMessage({ ready: false, error: String(e && e.message ? e.message : e) }),
);

// The decoder reads RGBA; grey pixels with red = green = blue read back as the same
// grey values, so our own frame steps (grey, half size, threshold) reach it unchanged.
let rgba = new Uint8ClampedArray(0);
function AsImage(grey, width, height) {
  const count = width * height;
  if (rgba.length !== count * 4) rgba = new Uint8ClampedArray(count * 4);
  const out = new Uint32Array(rgba.buffer);
  for (let i = 0; i < count; i++) out[i] = 0xff000000 | (grey[i] * 0x010101);
  return { width, height, data: rgba };
}

const quick = { formats: ["QRCode"], tryHarder: false, tryRotate: false, tryInvert: false, tryDownscale: false, maxNumberOfSymbols: 1 };
const thorough = { formats: ["QRCode"], tryHarder: true, tryRotate: true, tryInvert: true, tryDownscale: true, maxNumberOfSymbols: 1 };

self.onmessage = async (event) => {
  const job = event.data || {};
  const id = job.id;
  try {
    const width = job.width | 0;
    const height = job.height | 0;
    const grey = job.grey instanceof ArrayBuffer ? new Uint8Array(job.grey) : null;
    if (width <= 0 || height <= 0 || !grey || grey.length !== width * height)
      throw new Error(`a frame of ${width}x${height} with ${grey ? grey.length : 0} pixels`);
    await ready;
    const started = performance.now();
    const found = await ZXingWASM.readBarcodes(AsImage(grey, width, height), job.thorough ? thorough : quick);
    const hit = found.find((r) => r.isValid && r.text);
    postMessage({ id, text: hit ? hit.text : null, ms: performance.now() - started });
  } catch (e) {
    postMessage({ id, error: String(e && e.message ? e.message : e) });
  }
};
