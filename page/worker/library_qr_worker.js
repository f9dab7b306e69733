// The frame steps' reading interface on zxing-wasm (linked with --js-library into
// the worker's module). The worker sets Module.zxing to the loaded zxing-wasm
// module; its reader is called at once, so a frame's steps run to the end in one go.
mergeInto(LibraryManager.library, {
  $huntZXing: "{options: new Map()}",

  hunt_zxing_read__deps: ["$huntZXing", "malloc"],
  hunt_zxing_read: function (pixels, width, height, channels, asItIs, tryHarder, tryInvert, tryRotate, tryDownscale) {
    var zx = Module["zxing"];
    if (!zx) throw new Error("zxing-wasm is not loaded");
    var key = asItIs * 16 + tryHarder * 8 + tryInvert * 4 + tryRotate * 2 + tryDownscale;
    var options = huntZXing.options.get(key);
    if (!options) {
      // zxing-wasm 3.1.8's reader options as its module takes them (names of kinds as their indices).
      options = {formats: "QRCode", tryHarder: !!tryHarder, tryRotate: !!tryRotate, tryInvert: !!tryInvert,
                 tryDownscale: !!tryDownscale, tryDenoise: false, binarizer: asItIs ? 3 : 0, isPure: false,
                 downscaleFactor: 3, downscaleThreshold: 500, minLineCount: 2, maxNumberOfSymbols: 1,
                 validateOptionalChecksum: false, returnErrors: false, eanAddOnSymbol: 0, textMode: 2,
                 characterSet: 0, tryCode39ExtendedMode: true};
      huntZXing.options.set(key, options);
    }
    var count = width * height;
    var room = zx._malloc(count);
    if (!room) throw new Error("zxing-wasm: no memory for a " + width + "x" + height + " picture");
    var results = null;
    try {
      var lum = zx.HEAPU8.subarray(room, room + count);
      if (channels === 1) {
        lum.set(HEAPU8.subarray(pixels, pixels + count));
      } else {
        // ZXing-cpp's own grey of RGB, as the native build's library makes it.
        for (var i = 0, p = pixels; i < count; i++, p += 4)
          lum[i] = (306 * HEAPU8[p] + 601 * HEAPU8[p + 1] + 117 * HEAPU8[p + 2] + 512) >> 10;
      }
      results = zx.readBarcodesFromPixmap(room, width, height, options);
      for (var k = 0; k < results.size(); k++) {
        var r = results.get(k);
        if (r.isValid && r.text) {
          var n = lengthBytesUTF8(r.text) + 1;
          var out = _malloc(n);
          stringToUTF8(r.text, out, n);
          return out;
        }
      }
      return 0;
    } finally {
      if (results) results.delete();
      zx._free(room);
    }
  },
});
