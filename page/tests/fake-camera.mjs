// Makes a video file for Chromium's fake camera (--use-file-for-fake-video-capture):
// a printed QR picture (what `huntserver export-qr` writes) held in front of a
// camera-like ground (light falling off across a wall, sensor noise that changes
// from frame to frame), or the ground alone.
//
//   node page/tests/fake-camera.mjs OUT.y4m [--qr PICTURE.png] [--size 640x480] [--frames 10]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { fileURLToPath } from "node:url";

// A picture's grey pixels, through ImageMagick (installed with the project's tools).
export function ReadGrey(file) {
  const [width, height] = execFileSync("identify", ["-format", "%w %h", `${file}[0]`], { encoding: "utf8" })
    .trim()
    .split(" ")
    .map(Number);
  const grey = execFileSync("convert", [`${file}[0]`, "-colorspace", "Gray", "-depth", "8", "gray:-"], {
    maxBuffer: 64 << 20,
  });
  if (grey.length !== width * height) throw new Error(`${file}: ${grey.length} bytes for ${width}x${height}`);
  return { width, height, grey };
}

// A small deterministic noise source, so every run makes the same file.
function Noise(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return ((s >>> 0) % 13) - 6;
  };
}

// One frame's luma: the ground, and the code (if any) scaled to `share` of the
// frame's height in the middle, dark modules at 40 and paper at 215 (`invert`:
// light modules on a dark card).
export function Frame({ width, height, code = null, share = 0.45, invert = false, seed = 1 }) {
  const y = new Uint8Array(width * height);
  const noise = Noise(seed);
  const side = code ? Math.round(height * share) : 0;
  const left = (width - side) >> 1;
  const top = (height - side) >> 1;
  for (let row = 0; row < height; row++) {
    for (let col = 0; col < width; col++) {
      let v = 95 + Math.round((70 * col) / width + (25 * row) / height);
      if (code && col >= left && col < left + side && row >= top && row < top + side) {
        const cx = Math.floor(((col - left) * code.width) / side);
        const cy = Math.floor(((row - top) * code.height) / side);
        v = (code.grey[cy * code.width + cx] < 128) !== invert ? 40 : 215;
      }
      y[row * width + col] = Math.max(0, Math.min(255, v + noise()));
    }
  }
  return y;
}

// The YUV4MPEG2 file: a header line, then each frame's Y plane and its U and V
// planes at half size each way (grey: 128).
export function WriteY4m(file, { width, height, frames = 10, code = null, share, invert }) {
  if (width % 2 || height % 2) throw new Error("a 4:2:0 frame needs an even width and height");
  const chroma = Buffer.alloc((width / 2) * (height / 2) * 2, 128);
  const parts = [Buffer.from(`YUV4MPEG2 W${width} H${height} F30:1 Ip A1:1 C420jpeg\n`)];
  for (let i = 0; i < frames; i++) {
    parts.push(Buffer.from("FRAME\n"), Buffer.from(Frame({ width, height, code, share, invert, seed: i + 1 })), chroma);
  }
  fs.writeFileSync(file, Buffer.concat(parts));
  return file;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const out = args.shift();
  const opt = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : fallback;
  };
  if (!out) {
    console.error("usage: fake-camera.mjs OUT.y4m [--qr PICTURE.png] [--size WxH] [--frames N]");
    process.exit(2);
  }
  const [width, height] = opt("--size", "640x480").split("x").map(Number);
  const qr = opt("--qr", null);
  WriteY4m(out, { width, height, frames: Number(opt("--frames", "10")), code: qr ? ReadGrey(qr) : null });
}
