// Reads QR codes off the page's main thread, so a frame never waits for a decode.
//
// In:  {id, width, height, rgba: ArrayBuffer (4 bytes a pixel, rows without gaps),
//        half: read it at half size, thorough: the slower, fuller attempt}
// Out: {id, text: string | null, ms} or {id, error: string}
// Also {ready: true} once the decoder has loaded, {ready: false, error} when it cannot.
//
// The frame steps run here, off the main thread: grey, and most frames half size
// (the mean of each 2x2 block: a quarter of the pixels to search, and the camera's
// noise halved), which reads the codes a phone holds up at a quarter of the
// decoder's time; small codes are read by the frames sent at full size.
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

// The decoder reads RGBA and turns it grey itself; grey pixels with red = green =
// blue read back as the same grey values, so what our steps make reaches it unchanged.
let image = new Uint8ClampedArray(0);
function Grey(r, g, b) {
  return (77 * r + 150 * g + 29 * b + 128) >> 8;
}
function Prepared(rgba, width, height, half) {
  const w = half ? width >> 1 : width;
  const h = half ? height >> 1 : height;
  if (image.length !== w * h * 4) image = new Uint8ClampedArray(w * h * 4);
  const out = new Uint32Array(image.buffer);
  if (!half) {
    for (let i = 0, p = 0; i < w * h; i++, p += 4) out[i] = 0xff000000 | (Grey(rgba[p], rgba[p + 1], rgba[p + 2]) * 0x010101);
    return { width: w, height: h, data: image };
  }
  const row = width * 4;
  for (let y = 0; y < h; y++) {
    let p = 2 * y * row;
    for (let x = 0; x < w; x++, p += 8) {
      const q = p + row;
      const v =
        (Grey(rgba[p], rgba[p + 1], rgba[p + 2]) + Grey(rgba[p + 4], rgba[p + 5], rgba[p + 6]) +
          Grey(rgba[q], rgba[q + 1], rgba[q + 2]) + Grey(rgba[q + 4], rgba[q + 5], rgba[q + 6]) + 2) >> 2;
      out[y * w + x] = 0xff000000 | (v * 0x010101);
    }
  }
  return { width: w, height: h, data: image };
}

const quick = { formats: ["QRCode"], tryHarder: false, tryRotate: false, tryInvert: false, tryDownscale: false, maxNumberOfSymbols: 1 };
const thorough = { formats: ["QRCode"], tryHarder: true, tryRotate: true, tryInvert: true, tryDownscale: true, maxNumberOfSymbols: 1 };

self.onmessage = async (event) => {
  const job = event.data || {};
  const id = job.id;
  try {
    const width = job.width | 0;
    const height = job.height | 0;
    const rgba = job.rgba instanceof ArrayBuffer ? new Uint8Array(job.rgba) : null;
    if (width <= 0 || height <= 0 || !rgba || rgba.length !== width * height * 4)
      throw new Error(`a frame of ${width}x${height} with ${rgba ? rgba.length : 0} bytes`);
    await ready;
    const started = performance.now();
    const found = await ZXingWASM.readBarcodes(
      Prepared(rgba, width, height, job.half && !job.thorough && width >= 80 && height >= 80),
      job.thorough ? thorough : quick,
    );
    const hit = found.find((r) => r.isValid && r.text);
    postMessage({ id, text: hit ? hit.text : null, ms: performance.now() - started });
  } catch (e) {
    postMessage({ id, error: String(e && e.message ? e.message : e) });
  }
};
