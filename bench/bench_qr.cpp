/*
 * Times QR decoding on a synthetic camera frame, with and without a code in it, and QR encoding on
 * its own. CameraFrame runs once before each decoding loop, so building the frame is not measured.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "native/ZxingQr.h"

using engine::Picture;

namespace {

// A grey, noisy 640x480 frame as the back camera delivers it, with or without a
// riddle code a third of the frame high.
Picture CameraFrame(bool withCode) {
  Picture f;
  f.width = 640;
  f.height = 480;
  f.rgba.resize(640 * 480 * 4);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (std::size_t i = 0; i < f.rgba.size(); i += 4) {
    // Rises from 110 at the top left to 110 + (639 + 479) / 16 = 179 at the bottom right; noise of
    // up to 12 either way keeps it within 98 to 191, so the cast needs no clamp.
    const int base = 110 + static_cast<int>((i / 4) % 640 + (i / 4) / 640) / 16;
    for (int c = 0; c < 3; ++c) f.rgba[i + c] = static_cast<std::uint8_t>(base + noise(rng));
    f.rgba[i + 3] = 255;
  }
  if (withCode) {
    const Picture code = native::EncodeQr("R12_AB12CD34", 5);
    // Nothing checks bounds below: from this corner the code may be at most 440 pixels wide and
    // 360 high.
    const int x0 = 200, y0 = 120;
    for (int y = 0; y < code.height; ++y)
      for (int x = 0; x < code.width; ++x)
        for (int c = 0; c < 3; ++c) {
          const auto v = code.rgba[(static_cast<std::size_t>(y) * code.width + x) * 4 + c];
          f.rgba[(static_cast<std::size_t>(y0 + y) * 640 + x0 + x) * 4 + c] =
              static_cast<std::uint8_t>(30 + v * 190 / 255 + noise(rng) / 2);
        }
  }
  return f;
}

void BM_DecodeQrFrameWithCode(benchmark::State& state) {
  const Picture frame = CameraFrame(true);
  // SkipWithError before the loop keeps the loop from running, so a failed decode is not reported
  // as a time.
  if (native::DecodeQr(frame).value_or("") != "R12_AB12CD34") state.SkipWithError("code not decoded");
  for (auto _ : state) benchmark::DoNotOptimize(native::DecodeQr(frame));
}
BENCHMARK(BM_DecodeQrFrameWithCode)->Unit(benchmark::kMillisecond);

void BM_DecodeQrFrameWithoutCode(benchmark::State& state) {
  const Picture frame = CameraFrame(false);
  for (auto _ : state) benchmark::DoNotOptimize(native::DecodeQr(frame));
}
BENCHMARK(BM_DecodeQrFrameWithoutCode)->Unit(benchmark::kMillisecond);

void BM_EncodeQr(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(native::EncodeQr("R12_AB12CD34", 8));
}
BENCHMARK(BM_EncodeQr)->Unit(benchmark::kMicrosecond);

}  // namespace
