// Read rates and time per frame of the scanner's continuous decoder, its
// thorough attempt and ZXing-cpp's defaults on the generated corpus, a table by
// category. Each sample is a still scene seen in consecutive frames with fresh
// sensor noise; the scanner meets the code at a different point of its cycle
// from sample to sample.
//
//   scan_corpus [--samples N] [--size WxH] [--category NAME] [--no-defaults] [--ideal] [--dump DIR]
//   scan_corpus --emit CATEGORY INDEX [--size WxH]
//
// --emit writes one sample for another build's scanner (bench/web-corpus.mjs): a
// line of JSON (its codes, its phase, and what this build's scanner read: the frame
// it read the code on, 0 for none, and its ms a frame), then the empty frame its
// phase is reached with and its frames, RGBA, one after another.
// --ideal adds what an ideal reader of the noise-free scene reads (IdealReads);
// --dump writes each sample's first frame to DIR as a PPM picture.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "native/ZxingQr.h"
#include "scan/QrFrameDecoder.h"
#include "support/ScanCorpus.h"

namespace {

constexpr int kFrames = 8;

struct Tally {
  int samples = 0;
  int within[kFrames + 1] = {};  // read within n frames
  int wrong = 0;                 // a text that is not in view
  int aborted = 0;               // frames on which the library stopped the program
  double seconds = 0;
  int frames = 0;
  void Read(int n) {
    for (int k = n; k <= kFrames; ++k) ++within[k];
  }
  std::string Rate(int n) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d%%", samples ? 100 * within[n] / samples : 0);
    return buf;
  }
  double MsPerFrame() const { return frames ? 1000 * seconds / frames : 0; }
};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void Scanner(const scan_corpus::Sample& s, const std::vector<engine::Picture>& frames, unsigned phase,
             const engine::Picture& empty, Tally& t) {
  scan::QrFrameDecoder decoder{native::ZXingQr()};
  for (unsigned i = 0; i < phase; ++i) decoder.NextFrame(empty);
  for (int n = 1; n <= kFrames; ++n) {
    const auto start = Clock::now();
    const std::optional<std::string> text = decoder.NextFrame(frames[static_cast<std::size_t>(n - 1)]);
    t.seconds += Since(start);
    ++t.frames;
    if (!text) continue;
    // The screen stops at the first code it reads.
    if (s.Holds(*text)) {
      t.Read(n);
    } else {
      ++t.wrong;
    }
    return;
  }
}

void Thorough(const scan_corpus::Sample& s, const engine::Picture& frame, Tally& t) {
  scan::QrFrameDecoder decoder{native::ZXingQr()};
  const auto start = Clock::now();
  const std::optional<std::string> text = decoder.Thorough(frame);
  t.seconds += Since(start);
  ++t.frames;
  if (text && s.Holds(*text)) t.Read(1);
  if (text && !s.Holds(*text)) ++t.wrong;
}

// The distribution's build of the library keeps its assertions, and one of them
// (in a reader of another kind of code) fails on a few corpus frames: such a
// frame counts as unread rather than ending the table.
sigjmp_buf gAborted;
void OnAbort(int) { siglongjmp(gAborted, 1); }

void Defaults(const scan_corpus::Sample& s, const std::vector<engine::Picture>& frames, Tally& t) {
  for (int n = 1; n <= kFrames; ++n) {
    const engine::Picture& f = frames[static_cast<std::size_t>(n - 1)];
    const auto start = Clock::now();
    ZXing::Result r;
    std::signal(SIGABRT, OnAbort);
    if (sigsetjmp(gAborted, 1) == 0) {
      r = ZXing::ReadBarcode(ZXing::ImageView(f.rgba.data(), f.width, f.height, ZXing::ImageFormat::RGBX));
    } else {
      ++t.aborted;
    }
    std::signal(SIGABRT, SIG_DFL);
    t.seconds += Since(start);
    ++t.frames;
    if (!r.isValid()) continue;
    if (s.Holds(r.text())) {
      t.Read(n);
    } else {
      ++t.wrong;
    }
    return;
  }
}

// Whether a reader that knew where each module lies and how dark and light the
// scene draws it there (light, shade, glare; not wear) reads the code: the
// noise-free scene sampled at each module's middle, nearer to the dark or to the
// light level, handed to the library as a clean picture. A reference for the
// table: a module is only read at its middle, so a stain across that middle
// counts, where a reader that looks a little aside may not. Flat codes only.
std::optional<bool> IdealReads(const scan_corpus::Sample& s) {
  const scan_corpus::CodeLook& code = s.look.codes.at(0);
  if (code.curve > 0) return std::nullopt;
  auto scene = [&](int solid) {
    scan_corpus::Look look = s.look;
    look.noise = 0;
    look.codes[0].solid = solid;
    // The levels are those of a module as the light draws it: wear and stains are what is read.
    if (solid != 0) look.codes[0].patches.clear(), look.codes[0].scratches.clear();
    return s.With(look).Frame(0);
  };
  const engine::Picture clean = scene(0), dark = scene(1), light = scene(-1);
  const int n = static_cast<int>(scan_corpus::detail::Modules(code.text).size());
  double qx[4], qy[4];
  scan_corpus::detail::Corners(code, n, qx, qy);
  const auto map = scan_corpus::detail::Homography::SquareTo(qx, qy);
  constexpr int kScale = 8;
  engine::Picture modules;
  modules.width = modules.height = n * kScale;
  modules.rgba.assign(static_cast<std::size_t>(modules.width) * static_cast<std::size_t>(modules.height) * 4,
                      255);
  auto grey = [](const engine::Picture& f, int x, int y) {
    const std::uint8_t* p = f.rgba.data() + (static_cast<std::size_t>(y) * f.width + x) * 4;
    return (77 * p[0] + 150 * p[1] + 29 * p[2]) / 256.0;
  };
  for (int my = 0; my < n; ++my)
    for (int mx = 0; mx < n; ++mx) {
      double px, py;
      map.Map((mx + 0.5) / n, (my + 0.5) / n, px, py);
      const int x = std::clamp(static_cast<int>(px), 0, clean.width - 1);
      const int y = std::clamp(static_cast<int>(py), 0, clean.height - 1);
      const double v = grey(clean, x, y), d = grey(dark, x, y), l = grey(light, x, y);
      if (std::abs(v - d) >= std::abs(v - l)) continue;
      for (int j = my * kScale; j < (my + 1) * kScale; ++j)
        for (int i = mx * kScale; i < (mx + 1) * kScale; ++i) {
          std::uint8_t* p = modules.rgba.data() + (static_cast<std::size_t>(j) * modules.width + i) * 4;
          p[0] = p[1] = p[2] = 0;
        }
    }
  const auto text = native::DecodeQr(modules);
  return text && s.Holds(*text);
}

int Emit(const std::string& category, unsigned index, int width, int height) {
  const scan_corpus::Sample s = scan_corpus::MakeSample(category, index, width, height);
  const engine::Picture empty = scan_corpus::MakeSample("no_code", 1000, width, height).Frame(0);
  std::vector<engine::Picture> frames;
  for (unsigned n = 0; n < kFrames; ++n) frames.push_back(s.Frame(n));
  const unsigned phase = index % scan::QrFrameDecoder::kCycle;
  Tally t;
  ++t.samples;
  Scanner(s, frames, phase, empty, t);
  int read = 0;
  while (read < kFrames && t.within[read] == 0) ++read;
  if (t.within[kFrames] == 0) read = 0;
  std::string codes;
  for (const std::string& p : s.payloads) {
    if (!codes.empty()) codes += ",";
    codes += "\"" + p + "\"";
  }
  std::printf("{\"payloads\":[%s],\"phase\":%u,\"frames\":%d,\"width\":%d,\"height\":%d,\"read\":%d,\"wrong\":%d,\"ms\":%.3f}\n",
              codes.c_str(), phase, kFrames, width, height, read, t.wrong, t.MsPerFrame());
  std::fwrite(empty.rgba.data(), 1, empty.rgba.size(), stdout);
  for (const engine::Picture& f : frames) std::fwrite(f.rgba.data(), 1, f.rgba.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

void WritePpm(const engine::Picture& f, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
  for (std::size_t i = 0; i < f.rgba.size(); i += 4) std::fwrite(f.rgba.data() + i, 1, 3, out);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 20, width = 1280, height = 720;
  bool defaults = true, withIdeal = false;
  std::string only, dump, emit;
  unsigned emitIndex = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--emit" && i + 2 < argc) {
      emit = argv[++i];
      emitIndex = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--samples" && i + 1 < argc) {
      samples = std::atoi(argv[++i]);
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
    } else if (a == "--category" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--dump" && i + 1 < argc) {
      dump = argv[++i];
    } else if (a == "--no-defaults") {
      defaults = false;
    } else if (a == "--ideal") {
      withIdeal = true;
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--samples N] [--size WxH] [--category NAME] [--no-defaults] [--ideal] [--dump DIR]\n"
          "       %s --emit CATEGORY INDEX [--size WxH]\n",
          argv[0], argv[0]);
      return 2;
    }
  }
  if (!emit.empty()) return Emit(emit, emitIndex, width, height);
  const engine::Picture empty = scan_corpus::MakeSample("no_code", 1000, width, height).Frame(0);
  std::printf("%dx%d, %d samples a category, %d frames each; read within 1, 4, 8 frames; ms a frame\n", width,
              height, samples, kFrames);
  std::printf("%-13s | %-28s | %-13s | %-28s\n", "", "scanner", "thorough", defaults ? "ZXing defaults" : "");
  std::printf("%-13s | %4s %4s %4s %6s %5s | %4s %6s | %4s %4s %4s %6s %5s\n", "category", "1", "4", "8",
              "ms", "wrong", "1", "ms", "1", "4", "8", "ms", "wrong");
  Tally all, allDefaults;
  std::vector<std::string> ideal;
  for (const std::string& category : scan_corpus::Categories()) {
    if (!only.empty() && category != only) continue;
    Tally scanner, thorough, zx;
    int idealSamples = 0, idealReads = 0;
    for (int i = 0; i < samples; ++i) {
      const scan_corpus::Sample s =
          scan_corpus::MakeSample(category, static_cast<unsigned>(i), width, height);
      std::vector<engine::Picture> frames;
      for (unsigned n = 0; n < kFrames; ++n) frames.push_back(s.Frame(n));
      if (!dump.empty()) WritePpm(frames[0], dump + "/" + category + "_" + std::to_string(i) + ".ppm");
      const bool counts = !s.payloads.empty();
      const unsigned phase = static_cast<unsigned>(i) % scan::QrFrameDecoder::kCycle;
      Tally* tallies[] = {&scanner, &thorough, &zx};
      for (Tally* t : tallies)
        if (counts) ++t->samples;
      Scanner(s, frames, phase, empty, scanner);
      Thorough(s, frames[0], thorough);
      if (defaults) Defaults(s, frames, zx);
      if (counts && withIdeal)
        if (const std::optional<bool> reads = IdealReads(s)) ++idealSamples, idealReads += *reads;
    }
    if (idealSamples) ideal.push_back(category + " " + std::to_string(100 * idealReads / idealSamples) + "%");
    auto row = [&](const Tally& t) {
      if (t.samples == 0) return std::string(" -    -    -  ");
      return t.Rate(1) + " " + t.Rate(4) + " " + t.Rate(8);
    };
    std::printf("%-13s | %s %6.2f %5d | %s %6.2f | %s %6.2f %5d\n", category.c_str(), row(scanner).c_str(),
                scanner.MsPerFrame(), scanner.wrong, thorough.samples ? thorough.Rate(1).c_str() : "  - ",
                thorough.MsPerFrame(), defaults ? row(zx).c_str() : "", zx.MsPerFrame(), zx.wrong);
    if (zx.aborted) std::printf("%-13s   (ZXing's defaults aborted on %d frames)\n", "", zx.aborted);
    std::fflush(stdout);
    if (scanner.samples) {
      all.samples += scanner.samples, allDefaults.samples += zx.samples;
      for (int n = 1; n <= kFrames; ++n)
        all.within[n] += scanner.within[n], allDefaults.within[n] += zx.within[n];
    }
  }
  auto rates = [](const Tally& t) { return t.Rate(1) + " " + t.Rate(4) + " " + t.Rate(8); };
  std::printf("%-13s | %s %12s | %13s | %s\n", "all codes", rates(all).c_str(), "", "",
              defaults ? rates(allDefaults).c_str() : "");
  if (!ideal.empty()) {
    std::printf("read by a reader that knows each module's place and levels (flat codes):");
    for (const std::string& line : ideal) std::printf("  %s", line.c_str());
    std::printf("\n");
  }
  return 0;
}
