// Reads QR codes off the page's main thread, so a frame never waits for a decode.
//
// The scanner's own frame steps run here: the C++ of the native build compiled to
// WebAssembly with SIMD (qr-scan.js, .wasm), reading through ZXing-cpp built to
// WebAssembly (npm zxing-wasm). One decoder a scanning run keeps its cycle and
// means from frame to frame; every frame comes whole, as the camera gave it.
//
// In:  {run, id, thorough, and the frame as one of
//        frame: VideoFrame (transferred; its luma or RGBA copied out here),
//        bitmap: ImageBitmap (transferred; drawn here),
//        width, height, rgba: ArrayBuffer (4 bytes a pixel, rows without gaps)}
//      {run, close: true} when a scanning run ends
// Out: {id, text: string | null, width, height, ms, takeMs, how} or {id, error: string}
// Also {ready: true, canvas} once both modules have loaded, {ready: false, error} when they cannot.
//
// Both .wasm files come from this worker's own folder, never from a CDN.
"use strict";

importScripts("zxing/zxing-reader.js", "qr-scan.js");

const here = self.location.href.replace(/[^/]*$/, "");
let steps = null;
const ready = Promise.all([
  ZXingWASM.prepareZXingModule({ overrides: { locateFile: (file) => here + "zxing/" + file }, fireImmediately: true }),
  HuntScan({ locateFile: (file) => here + file }),
]).then(([zxing, module]) => {
  module.zxing = zxing;
  steps = module;
});
ready.then(
  () => postMessage({ ready: true, canvas: typeof OffscreenCanvas !== "undefined" }),
  (e) => postMessage({ ready: false, error: String(e && e.message ? e.message : e) }),
);

// Pictures that cannot be copied out as RGBA are drawn on a canvas kept here.
let canvas = null;
let context = null;
function Drawn(source, width, height) {
  if (!canvas || canvas.width !== width || canvas.height !== height) {
    canvas = new OffscreenCanvas(width, height);
    context = canvas.getContext("2d", { willReadFrequently: true, alpha: false });
  }
  context.drawImage(source, 0, 0, width, height);
  return context.getImageData(0, 0, width, height).data;
}

// Room in the run's decoder for a frame of `kind` (0 RGBA, 1 luma first, 2 luma
// first in video's limited range) in `bytes`: where it starts in the module's memory.
function Room(run, width, height, kind = 0, bytes = width * height * 4) {
  if (!(width > 0 && height > 0)) throw new Error(`a frame of ${width}x${height}`);
  const at = steps._hunt_qr_room(run, width, height, kind, bytes);
  if (!at) throw new Error(`no room for a frame of ${width}x${height}`);
  return at;
}

// Video frames whose first plane is their luma, a byte a pixel: copied out as they
// are, the decoder reads the luma as its grey picture. Turning such a frame into
// RGBA costs several times more than the copy, and the grey is all that is read.
const LUMA_FIRST = new Set(["I420", "I420A", "I422", "I444", "NV12"]);
// Whether VideoFrame.copyTo copies such frames, and turns others into RGBA, here:
// unknown until tried.
let copiesLuma = null;
let copiesRgba = null;

async function TakeVideoFrame(job, frame) {
  const width = frame.visibleRect ? frame.visibleRect.width : frame.displayWidth;
  const height = frame.visibleRect ? frame.visibleRect.height : frame.displayHeight;
  if (LUMA_FIRST.has(frame.format) && copiesLuma !== false) {
    try {
      const bytes = frame.allocationSize();
      // A frame that does not say its range is taken to be in video's usual one.
      const at = Room(job.run, width, height, frame.colorSpace && frame.colorSpace.fullRange ? 1 : 2, bytes);
      const layout = await frame.copyTo(steps.HEAPU8.subarray(at, at + bytes));
      if (layout[0].offset === 0 && layout[0].stride === width) {
        copiesLuma = true;
        return { width, height, how: `VideoFrame.copyTo luma (${frame.format})` };
      }
    } catch (e) {
      if (copiesLuma) throw e;
    }
    copiesLuma = false;
  }
  const at = Room(job.run, width, height);
  if (copiesRgba !== false) {
    try {
      await frame.copyTo(steps.HEAPU8.subarray(at, at + width * height * 4), { format: "RGBA" });
      copiesRgba = true;
      return { width, height, how: "VideoFrame.copyTo RGBA" };
    } catch (e) {
      if (copiesRgba) throw e;
      copiesRgba = false;
    }
  }
  steps.HEAPU8.set(Drawn(frame, width, height), at);
  return { width, height, how: "VideoFrame on OffscreenCanvas" };
}

// The job's frame into its run's room: its size and how it was taken.
async function Take(job) {
  if (job.frame) {
    try {
      return await TakeVideoFrame(job, job.frame);
    } finally {
      job.frame.close();
    }
  }
  if (job.bitmap) {
    const bitmap = job.bitmap;
    try {
      const at = Room(job.run, bitmap.width, bitmap.height);
      steps.HEAPU8.set(Drawn(bitmap, bitmap.width, bitmap.height), at);
      return { width: bitmap.width, height: bitmap.height, how: "ImageBitmap on OffscreenCanvas" };
    } finally {
      bitmap.close();
    }
  }
  const width = job.width | 0;
  const height = job.height | 0;
  const rgba = job.rgba instanceof ArrayBuffer ? new Uint8Array(job.rgba) : null;
  if (width <= 0 || height <= 0 || !rgba || rgba.length !== width * height * 4)
    throw new Error(`a frame of ${width}x${height} with ${rgba ? rgba.length : 0} bytes`);
  const at = Room(job.run, width, height);
  steps.HEAPU8.set(rgba, at);
  return { width, height, how: "pixels" };
}

self.onmessage = async (event) => {
  const job = event.data || {};
  const id = job.id;
  try {
    await ready;
    if (job.close) {
      steps._hunt_qr_close(job.run | 0);
      return;
    }
    const started = performance.now();
    const taken = await Take(job);
    const read = performance.now();
    const out = steps._malloc(4);
    let text = null;
    try {
      const got = steps._hunt_qr_read(job.run | 0, job.thorough ? 1 : 0, out);
      const p = steps.HEAPU32[out >> 2];
      const said = p ? steps.UTF8ToString(p) : "";
      if (p) steps._free(p);
      if (got < 0) throw new Error(said);
      if (got === 1) text = said;
    } finally {
      steps._free(out);
    }
    const done = performance.now();
    postMessage({ id, text, width: taken.width, height: taken.height, how: taken.how, ms: done - read, takeMs: read - started });
  } catch (e) {
    if (job.frame) job.frame.close();
    if (job.bitmap) job.bitmap.close();
    postMessage({ id, error: String(e && e.message ? e.message : e) });
  }
};
