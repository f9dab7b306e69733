// The scanner's frame steps in the page's QR worker (qr-scan.js, .wasm): the same
// decoder as the native build's, on ZXing-cpp built to WebAssembly (zxing-wasm),
// which the worker loads beside it. One decoder a scanning run, kept from frame
// to frame; the worker writes each frame's pixels straight into its room.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scan/QrFrameDecoder.h"

extern "C" {
// library_qr_worker.js: the text zxing-wasm reads in the picture (malloc'ed), or null.
char* hunt_zxing_read(const std::uint8_t* pixels, int width, int height, int channels, int asItIs,
                      int tryHarder, int tryInvert, int tryRotate, int tryDownscale);
}

namespace {

class ZXingWasm : public scan::QrLibrary {
 public:
  std::optional<std::string> Read(const scan::QrPicture& p, const scan::QrReadOptions& o) const override {
    if (!p.pixels || p.width <= 0 || p.height <= 0 || (p.channels != 1 && p.channels != 4))
      throw std::invalid_argument("zxing-wasm: no pixels");
    char* text = hunt_zxing_read(p.pixels, p.width, p.height, p.channels, o.asItIs, o.tryHarder, o.tryInvert,
                                 o.tryRotate, o.tryDownscale);
    if (!text) return std::nullopt;
    std::string out = text;
    std::free(text);
    return out;
  }
};

struct Run {
  explicit Run(const scan::QrLibrary& library) : decoder(library) {}
  scan::QrFrameDecoder decoder;
  // The frame: RGBA or grey from the room's start, the rest of the room (a
  // video frame's other planes) unread.
  std::vector<std::uint8_t> room;
  scan::QrPicture frame;
  bool limitedRange = false;
};

const ZXingWasm& Library() {
  static const ZXingWasm library;
  return library;
}

std::map<int, std::unique_ptr<Run>>& Runs() {
  static std::map<int, std::unique_ptr<Run>> runs;
  return runs;
}

Run& RunOf(int run) {
  auto& slot = Runs()[run];
  if (!slot) slot = std::make_unique<Run>(Library());
  return *slot;
}

char* Copy(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

extern "C" {

// What a frame in the room is: RGBA, or a video frame's planes with its luma
// (grey) first, in the full range or in the limited range (16 to 235) video uses.
enum Kind { kRgba = 0, kLuma = 1, kLimitedLuma = 2 };

// Room of `bytes` for the next frame of scanning run `run`, `width` x `height`
// of `kind`; null where the room would not hold the frame.
EMSCRIPTEN_KEEPALIVE std::uint8_t* hunt_qr_room(int run, int width, int height, int kind, int bytes) {
  if (width <= 0 || height <= 0 || kind < kRgba || kind > kLimitedLuma || bytes < 0) return nullptr;
  const int channels = kind == kRgba ? 4 : 1;
  const auto needed =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
  if (static_cast<std::size_t>(bytes) < needed) return nullptr;
  Run& r = RunOf(run);
  r.room.resize(static_cast<std::size_t>(bytes));
  r.frame = {r.room.data(), width, height, channels};
  r.limitedRange = kind == kLimitedLuma;
  return r.room.data();
}

// Reads the frame in the run's room: 1 a code (its text in *text), 0 none, -1 the
// frame could not be read (why in *text). `thorough`: the scan button's attempt.
EMSCRIPTEN_KEEPALIVE int hunt_qr_read(int run, int thorough, char** text) {
  *text = nullptr;
  try {
    Run& r = RunOf(run);
    if (r.limitedRange) {
      scan::qr_frame::SpreadLuma(
          r.room.data(), static_cast<std::size_t>(r.frame.width) * static_cast<std::size_t>(r.frame.height));
      r.limitedRange = false;
    }
    const std::optional<std::string> found =
        thorough ? r.decoder.Thorough(r.frame) : r.decoder.NextFrame(r.frame);
    if (!found) return 0;
    *text = Copy(*found);
    return 1;
  } catch (const std::exception& e) {
    *text = Copy(e.what());
    return -1;
  }
}

EMSCRIPTEN_KEEPALIVE void hunt_qr_close(int run) { Runs().erase(run); }

}  // extern "C"
