// The scanner's per-frame decode beside ZXing-cpp with its plain defaults on the
// same frames and beside the floor (one pass from RGBA to grey), at three camera
// sizes. Scan/... averages the decoder over consecutive frames, as the scanner
// calls it; its counter frames_to_read is the most frames it needs to read the
// code whatever frame of its cycle the code comes into view on (0: not read).
// The textured_no_code cases are the corpus's frames without a code (strong
// sensor noise, fresh each frame, on posters and bricks), and Screen/... runs
// them through the whole scanner screen: a camera frame in, the decode, the
// comparison, one engine frame each.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "native/ZxingQr.h"
#include "scan/QrFrameDecoder.h"
#include "screens/hunt/QRScannerScript.h"
#include "support/ScanCorpus.h"
#include "support/TestRuntime.h"

using engine::Picture;

namespace {

const std::string kPayload = "R12_HTZ7J42T";

struct Size {
  int w, h;
};
const Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

struct Case {
  const char* name;
  int module;  // pixels a module; 0 for no code
  int dark, light;
  int blurPasses;
};
// The entry without a code must stay first: Floor and Scan take kCases[0] as their empty frame.
const Case kCases[] = {
    {"no_code", 0, 0, 0, 0},     {"clean_m12", 12, 25, 230, 0}, {"clean_m8", 8, 25, 230, 0},
    {"clean_m6", 6, 25, 230, 0}, {"clean_m4", 4, 25, 230, 0},   {"clean_m3", 3, 25, 230, 0},
    {"clean_m2", 2, 25, 230, 0}, {"soft_m6", 6, 85, 175, 2},    {"soft_m3", 3, 85, 175, 1},
};

// A camera-like frame: uneven light, sensor noise, and the code (if any) in the
// middle, softened by [1 2 1] passes and squeezed between `dark` and `light`.
Picture MakeFrame(Size size, const Case& c) {
  Picture f;
  f.width = size.w;
  f.height = size.h;
  f.rgba.resize(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h) * 4);
  // The fixed seed gives the same noise for the same size and case, so runs compare like with
  // like.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> noise(-10, 10);
  auto at = [&](int x, int y) {
    return f.rgba.data() +
           (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.w) + static_cast<std::size_t>(x)) * 4;
  };
  for (int y = 0; y < size.h; ++y)
    for (int x = 0; x < size.w; ++x) {
      // Light grows along the diagonal from 95 to 194: at 640x480 the last pixel gets 95 + 100 *
      // 1118 / 1120. Red is drawn 8 above it and blue 8 below, a slightly warm tint.
      const int base = 95 + 100 * (x + y) / (size.w + size.h);
      std::uint8_t* p = at(x, y);
      p[0] = static_cast<std::uint8_t>(std::clamp(base + 8 + noise(rng), 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(base - 8 + noise(rng), 0, 255));
      p[3] = 255;
    }
  if (c.module == 0) return f;
  const Picture code = native::EncodeQr(kPayload, c.module);
  std::vector<int> v(static_cast<std::size_t>(code.width) * static_cast<std::size_t>(code.height));
  // One channel is enough, as the code is grey. Black stays 0 and white becomes 1020; the extra
  // two bits keep the integer divisions of the blur from losing much.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = code.rgba[i * 4] * 4;  // in quarters
  // Each pass blurs along x and then along y. A white pixel beside a black one becomes (0 + 2 *
  // 1020 + 1020) / 4 = 765, and its black neighbour 255.
  for (int pass = 0; pass < c.blurPasses; ++pass)
    for (int dir = 0; dir < 2; ++dir) {
      // A separate buffer, because every pixel needs its neighbours as they were before this
      // direction; writing into v would feed softened values back in.
      std::vector<int> out(v.size());
      for (int y = 0; y < code.height; ++y)
        for (int x = 0; x < code.width; ++x) {
          auto get = [&](int dx, int dy) {
            // Past the border the edge pixel is repeated, so the rim of the code is not darkened
            // by the blur.
            const int xx = std::clamp(x + dx, 0, code.width - 1), yy = std::clamp(y + dy, 0, code.height - 1);
            return v[static_cast<std::size_t>(yy) * static_cast<std::size_t>(code.width) +
                     static_cast<std::size_t>(xx)];
          };
          out[static_cast<std::size_t>(y) * static_cast<std::size_t>(code.width) +
              static_cast<std::size_t>(x)] = dir == 0 ? (get(-1, 0) + 2 * get(0, 0) + get(1, 0)) / 4
                                                      : (get(0, -1) + 2 * get(0, 0) + get(0, 1)) / 4;
        }
      v.swap(out);
    }
  // The code must be smaller than the frame, since at() checks no bounds. A larger module in
  // kCases therefore has to fit the smallest entry of kSizes too.
  const int x0 = (size.w - code.width) / 2 + 1, y0 = (size.h - code.height) / 2 + 1;
  for (int y = 0; y < code.height; ++y)
    for (int x = 0; x < code.width; ++x) {
      // Maps 0..1020 onto dark..light. With dark 85 and light 175, the blurred 765 gives 85 + 765
      // * 90 / 1020 = 152 and 255 gives 107.
      const int shade = c.dark + v[static_cast<std::size_t>(y) * static_cast<std::size_t>(code.width) +
                                   static_cast<std::size_t>(x)] *
                                     (c.light - c.dark) / (255 * 4);
      std::uint8_t* p = at(x0 + x, y0 + y);
      for (int ch = 0; ch < 3; ++ch)
        p[ch] = static_cast<std::uint8_t>(std::clamp(shade + noise(rng) / 2, 0, 255));
    }
  return f;
}

std::string SizeName(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Only the exact payload counts; a wrong text is as bad as none.
bool DefaultsRead(const Picture& f) {
  return ZXing::ReadBarcode(ZXing::ImageView(f.rgba.data(), f.width, f.height, ZXing::ImageFormat::RGBX))
             .text() == kPayload;
}

// Tries each point of the decoder's cycle at which the code could appear and returns the slowest
// result. If the phases need 1, 3 and 2 frames, the answer is 3; one phase that fails makes it 0,
// however well the others do.
int FramesToRead(const Picture& frame, const Picture& empty) {
  int worst = 0;
  for (unsigned phase = 0; phase < scan::QrFrameDecoder::kCycle; ++phase) {
    // A new decoder for each phase, so nothing carries over from the phase before; the empty
    // frames then bring it to the wanted point of its cycle.
    scan::QrFrameDecoder decoder{native::ZXingQr()};
    for (unsigned i = 0; i < phase; ++i) decoder.NextFrame(empty);
    int frames = 0;
    // Gives up after 8 frames. Counting starts at 1, which leaves 0 free to mean that the code was
    // not read; a different text does not end the search.
    for (int i = 1; i <= 8 && frames == 0; ++i)
      if (decoder.NextFrame(frame).value_or("") == kPayload) frames = i;
    if (frames == 0) return 0;
    worst = std::max(worst, frames);
  }
  return worst;
}

void Floor(benchmark::State& state, Size size) {
  const Picture frame = MakeFrame(size, kCases[0]);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h));
  for (auto _ : state) {
    // The whole frame is passed as a single row, which works because the pixels lie without gaps
    // between rows.
    scan::qr_frame::GreyRow(frame.rgba.data(), size.w * size.h, grey.data());
    // The pointer is made visible and memory clobbered so that the compiler must keep the writes
    // to grey, which nothing else reads.
    benchmark::DoNotOptimize(grey.data());
    benchmark::ClobberMemory();
  }
}

void Defaults(benchmark::State& state, Size size, Case c) {
  const Picture frame = MakeFrame(size, c);
  // Worked out before the loop and so not timed: 1 if the defaults read the code, 0 if not. Cases
  // without a code get no counter.
  if (c.module) state.counters["read"] = DefaultsRead(frame);
  // The view only points into frame, which has to outlive the loop.
  const ZXing::ImageView view(frame.rgba.data(), frame.width, frame.height, ZXing::ImageFormat::RGBX);
  for (auto _ : state) benchmark::DoNotOptimize(ZXing::ReadBarcode(view));
}

void Scan(benchmark::State& state, Size size, Case c) {
  const Picture frame = MakeFrame(size, c);
  if (c.module) state.counters["frames_to_read"] = FramesToRead(frame, MakeFrame(size, kCases[0]));
  // One decoder serves the whole loop, so its cycle moves on with each iteration and the time is a
  // mean over the cycle. It is separate from those FramesToRead uses, and starts fresh.
  scan::QrFrameDecoder decoder{native::ZXingQr()};
  for (auto _ : state) benchmark::DoNotOptimize(decoder.NextFrame(frame));
}

// Consecutive frames of a still, textured scene without a code.
std::vector<engine::PicturePtr> Textured(Size size) {
  const scan_corpus::Sample s = scan_corpus::MakeSample("no_code", 0, size.w, size.h);
  std::vector<engine::PicturePtr> frames;
  // Rendered ahead of any timing; the loops that use them go round these eight, so the noise
  // repeats from the ninth iteration on.
  for (unsigned i = 0; i < 8; ++i) frames.push_back(std::make_shared<Picture>(s.Frame(i)));
  return frames;
}

void TexturedScan(benchmark::State& state, Size size) {
  const auto frames = Textured(size);
  scan::QrFrameDecoder decoder{native::ZXingQr()};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(decoder.NextFrame(*frames[i++ % frames.size()]));
}

// The page's worker reads a camera's luma plane as the frame's grey: the same
// frames as grey, and the spreading of video's limited range it needs first.
void TexturedScanLuma(benchmark::State& state, Size size) {
  const auto frames = Textured(size);
  std::vector<std::vector<std::uint8_t>> lumas;
  for (const auto& f : frames) {
    lumas.emplace_back(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height));
    // Converted ahead of the loop, so the time leaves out the step from RGBA to grey.
    scan::qr_frame::GreyRow(f->rgba.data(), f->width * f->height, lumas.back().data());
  }
  scan::QrFrameDecoder decoder{native::ZXingQr()};
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        decoder.NextFrame(scan::QrPicture{lumas[i++ % lumas.size()].data(), size.w, size.h, 1}));
}

void SpreadLuma(benchmark::State& state, Size size) {
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h), 128);
  for (auto _ : state) {
    // The buffer is not refilled: each pass after the first works on what the last one left, not
    // on 128.
    scan::qr_frame::SpreadLuma(luma.data(), luma.size());
    benchmark::DoNotOptimize(luma.data());
    benchmark::ClobberMemory();
  }
}

void TexturedDefaults(benchmark::State& state, Size size) {
  const auto frames = Textured(size);
  std::size_t i = 0;
  for (auto _ : state) {
    // The frame changes each time, so unlike in Defaults the view is built inside the timed loop.
    const Picture& f = *frames[i++ % frames.size()];
    benchmark::DoNotOptimize(
        ZXing::ReadBarcode(ZXing::ImageView(f.rgba.data(), f.width, f.height, ZXing::ImageFormat::RGBX)));
  }
}

void Screen(benchmark::State& state, Size size) {
  const auto frames = Textured(size);
  const testing_support::TempDir dir("bench-scan");
  auto app = testing_support::MakeTestApp(dir);
  // Unchecked cast: it relies on the test runtime's cameras being PictureCameras.
  auto& cameras = static_cast<engine::PictureCameras&>(app->rt->cameras());
  cameras.SetDevices({{"back", false}});
  // The camera and the expected code are in place before the scene loads, so the screen finds them
  // from its first frame.
  cameras.SetFrame("back", frames[0]);
  app->ctx.userSO.rQRdata = kPayload;
  app->rt->LoadSceneNow(app->rt->BuildIndexOf("GameScene"));
  // Two frames of zero length run the loaded scene before timing begins.
  app->rt->Frame(0);
  app->rt->Frame(0);
  std::size_t i = 0;
  for (auto _ : state) {
    cameras.SetFrame("back", frames[i++ % frames.size()]);
    app->rt->Frame(1.0f / 60.0f);
  }
  // A scanner that took a code during the loop would have stopped decoding, and the mean would
  // cover idle frames; such a run is reported as an error.
  for (const auto& c : app->rt->activeScene()->controllers())
    if (auto* scanner = dynamic_cast<hunt::QRScannerScript*>(c.get()); scanner && scanner->_isScanned)
      state.SkipWithError("the screen stopped scanning");
  app.reset();
}

// The initialiser runs before main, so the benchmarks are registered by the time the library runs
// them. The value itself carries nothing. Names come out like Scan/640x480/clean_m8, which lets a
// filter pick a size or a case.
const bool kRegistered = [] {
  for (const Size s : kSizes) {
    benchmark::RegisterBenchmark(("Floor/" + SizeName(s)).c_str(), Floor, s)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Scan/" + SizeName(s) + "/textured_no_code").c_str(), TexturedScan, s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ScanLuma/" + SizeName(s) + "/textured_no_code").c_str(), TexturedScanLuma,
                                 s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SpreadLuma/" + SizeName(s)).c_str(), SpreadLuma, s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ZXingDefaults/" + SizeName(s) + "/textured_no_code").c_str(),
                                 TexturedDefaults, s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Screen/" + SizeName(s) + "/textured_no_code").c_str(), Screen, s)
        ->Unit(benchmark::kMillisecond);
    for (const Case& c : kCases) {
      const std::string name = SizeName(s) + "/" + c.name;
      benchmark::RegisterBenchmark(("Scan/" + name).c_str(), Scan, s, c)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ZXingDefaults/" + name).c_str(), Defaults, s, c)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
