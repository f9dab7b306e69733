// The scanner's frame decoder on camera-like frames: whatever the library's
// default settings read in one frame, the decoder reads within a cycle of
// passes from any point of it (a clear code within a few frames), and the hard
// codes of the corpus (inverted, dim, curved, worn, glare) within a cycle too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "native/ZxingQr.h"
#include "scan/QrFrameDecoder.h"
#include "support/ScanCorpus.h"

using scan::QrFrameDecoder;
using engine::Picture;

namespace {

constexpr int kFewFrames = static_cast<int>(QrFrameDecoder::kFewFrames);
constexpr int kCycle = static_cast<int>(QrFrameDecoder::kCycle);

struct Look {
  const char* name;
  int dark, light;
  int blurPasses;  // [1 2 1] smoothing each way
};
constexpr Look kClean{"clean", 25, 230, 0};
constexpr Look kSoft{"soft", 85, 175, 1};
constexpr Look kSofter{"softer", 95, 165, 2};

// Uneven light and sensor noise, made once a size.
const Picture& Empty(int w, int h) {
  static std::map<std::pair<int, int>, Picture> empties;
  auto [it, added] = empties.try_emplace({w, h});
  if (!added) return it->second;
  Picture& f = it->second;
  f.width = w;
  f.height = h;
  f.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-10, 10);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int base = 95 + 100 * (i + j) / (w + h);
      std::uint8_t* p =
          f.rgba.data() +
          (static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * 4;
      p[0] = static_cast<std::uint8_t>(std::clamp(base + 8 + noise(rng), 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(base - 8 + noise(rng), 0, 255));
      p[3] = 255;
    }
  return f;
}

// The empty frame with `payload` (when given) drawn with its top-left corner at (x, y).
Picture CameraFrame(int w, int h, const std::string& payload = {}, int module = 4, Look look = kClean,
                    int x = 0, int y = 0) {
  Picture f = Empty(w, h);
  if (payload.empty()) return f;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-10, 10);
  auto px = [&](int i, int j) {
    return f.rgba.data() +
           (static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * 4;
  };
  const Picture code = native::EncodeQr(payload, module);
  const int cw = code.width, ch = code.height;
  std::vector<int> v(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = code.rgba[i * 4];
  auto at = [&](const std::vector<int>& src, int i, int j) {
    return src[static_cast<std::size_t>(std::clamp(j, 0, ch - 1)) * static_cast<std::size_t>(cw) +
               static_cast<std::size_t>(std::clamp(i, 0, cw - 1))];
  };
  for (int pass = 0; pass < look.blurPasses; ++pass) {
    std::vector<int> across(v.size()), down(v.size());
    for (int j = 0; j < ch; ++j)
      for (int i = 0; i < cw; ++i)
        across[static_cast<std::size_t>(j) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(i)] =
            (at(v, i - 1, j) + 2 * at(v, i, j) + at(v, i + 1, j)) / 4;
    for (int j = 0; j < ch; ++j)
      for (int i = 0; i < cw; ++i)
        down[static_cast<std::size_t>(j) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(i)] =
            (at(across, i, j - 1) + 2 * at(across, i, j) + at(across, i, j + 1)) / 4;
    v.swap(down);
  }
  for (int j = 0; j < ch && y + j < h; ++j)
    for (int i = 0; i < cw && x + i < w; ++i) {
      const int shade = look.dark + at(v, i, j) * (look.light - look.dark) / 255;
      std::uint8_t* p = px(x + i, y + j);
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::clamp(shade + noise(rng) / 2, 0, 255));
    }
  return f;
}

// For each point of the cycle the code can come into view at (after 0, 1, ...
// frames of `empty`), how many consecutive frames the decoder needs; 0 when it
// is not read within a cycle. Any other text read fails the test: no frame
// reads as a code that is not there.
std::vector<int> FramesToRead(const std::vector<const Picture*>& frames, const std::string& payload,
                              const Picture& empty) {
  std::vector<int> needed;
  QrFrameDecoder before{native::ZXingQr()};
  for (unsigned phase = 0; phase < QrFrameDecoder::kCycle; ++phase) {
    QrFrameDecoder decoder = before;
    int n = 1;
    for (; n <= kCycle; ++n) {
      const auto text = decoder.NextFrame(*frames[static_cast<std::size_t>(n - 1) % frames.size()]);
      if (!text) continue;
      EXPECT_EQ(*text, payload) << "code in view after " << phase << " frames";
      if (*text != payload) n = kCycle + 1;
      break;
    }
    needed.push_back(n <= kCycle ? n : 0);
    EXPECT_FALSE(before.NextFrame(empty).has_value());
  }
  return needed;
}
std::vector<int> FramesToRead(const Picture& frame, const std::string& payload) {
  return FramesToRead({&frame}, payload, Empty(frame.width, frame.height));
}

struct Placed {
  int w, h;
  int module;
  Look look;
  int x, y;
};

void ExpectReadFromEveryPointOfTheCycle(const Placed& c, const std::string& payload) {
  SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " module " + std::to_string(c.module) + " " +
               c.look.name + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
  const Picture frame = CameraFrame(c.w, c.h, payload, c.module, c.look, c.x, c.y);
  const bool defaultsRead = native::DecodeQr(frame) == payload;
  // A clean code must be readable at all.
  if (c.look.blurPasses == 0) {
    ASSERT_TRUE(defaultsRead) << "the frame itself is unreadable";
  }
  // Codes of five pixels a module and up need no full-size pass.
  const int promised = c.module >= 5 ? kFewFrames : kCycle;
  const std::vector<int> needed = FramesToRead(frame, payload);
  // A softened code the defaults miss may be read or not, but never as another text.
  if (!defaultsRead) return;
  for (unsigned before = 0; before < needed.size(); ++before) {
    EXPECT_NE(needed[before], 0) << "code in view after " << before << " frames";
    EXPECT_LE(needed[before], promised) << "code in view after " << before << " frames";
  }
}

}  // namespace

TEST(QrFrames, EveryCodeTheDefaultsReadIsReadWithinAFewFrames) {
  const std::string payload = "R12_HTZ7J42T";
  const int modules[] = {12, 8, 6, 5, 4, 3, 2};
  const Look looks[] = {kClean, kSoft, kSofter};
  struct Frame {
    int w, h;
  };
  for (const Frame f : {Frame{640, 480}, Frame{1280, 720}, Frame{1920, 1080}})
    for (const int m : modules)
      for (const Look& look : looks) {
        // The largest frames only for the smallest codes, the ones a tall frame hides.
        if (f.w == 1920 && m > 3) continue;
        const int side = (21 + 8) * m;
        // Centred, near the top-left corner on odd pixels, against the bottom-right edge.
        for (const auto& [x, y] : {std::pair{(f.w - side) / 2, (f.h - side) / 2}, std::pair{3, 5},
                                   std::pair{f.w - side, f.h - side}})
          ExpectReadFromEveryPointOfTheCycle({f.w, f.h, m, look, x, y}, payload);
      }
}

TEST(QrFrames, OddSizesSmallFramesAndLongCodes) {
  const std::string riddle = "R3_K7QZ2M9A";
  // Sizes that do not divide into 8x8 blocks, at full and half size.
  for (const Placed& c : {Placed{1001, 563, 3, kClean, 1001 - 29 * 3, 563 - 29 * 3},
                          Placed{1001, 563, 8, kSoft, 400, 200}, Placed{479, 641, 2, kClean, 100, 300},
                          Placed{78, 78, 2, kClean, 10, 10}, Placed{60, 60, 2, kClean, 1, 1}})
    ExpectReadFromEveryPointOfTheCycle(c, riddle);
  // A code that is the whole picture, too small to be shrunk or split into blocks.
  EXPECT_EQ(QrFrameDecoder(native::ZXingQr()).NextFrame(native::EncodeQr(riddle, 1)), riddle);

  const std::string longText(600, 'R');
  for (const Placed& c : {Placed{640, 480, 3, kClean, 200, 100}, Placed{1280, 720, 2, kClean, 601, 303},
                          Placed{1280, 720, 6, kSoft, 300, 50}})
    ExpectReadFromEveryPointOfTheCycle(c, longText);

  // Binary content comes back as some text, for the scanner to find wrong.
  const Picture binary = CameraFrame(640, 480, std::string("R12\0\xff\x01", 6), 3, kClean, 100, 100);
  for (unsigned before = 0; before < QrFrameDecoder::kCycle; ++before) {
    QrFrameDecoder decoder{native::ZXingQr()};
    for (unsigned i = 0; i < before; ++i) decoder.NextFrame(Empty(640, 480));
    bool read = false;
    for (int n = 0; n < kCycle && !read; ++n) read = decoder.NextFrame(binary).has_value();
    EXPECT_TRUE(read) << "code in view after " << before << " frames";
  }
}

TEST(QrFrames, NothingIsReadWithoutACode) {
  for (const auto& [w, h] :
       {std::pair{640, 480}, std::pair{1280, 720}, std::pair{333, 91}, std::pair{30, 30}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    QrFrameDecoder decoder{native::ZXingQr()};
    const Picture frame = CameraFrame(w, h);
    for (unsigned i = 0; i < 2 * QrFrameDecoder::kCycle; ++i)
      EXPECT_FALSE(decoder.NextFrame(frame).has_value());
    EXPECT_FALSE(decoder.Thorough(frame).has_value());
  }
  // Half a code is no code, in either pass.
  const Picture cut = CameraFrame(640, 480, "R12_HTZ7J42T", 6, kClean, 640 - 87, 100);
  QrFrameDecoder decoder{native::ZXingQr()};
  for (unsigned i = 0; i < QrFrameDecoder::kCycle; ++i) EXPECT_FALSE(decoder.NextFrame(cut).has_value());
}

// Frames of a corpus sample, made once for all the cases that use them.
const std::vector<Picture>& CorpusFrames(const std::string& category, unsigned index, int w, int h) {
  static std::map<std::tuple<std::string, unsigned, int, int>, std::vector<Picture>> made;
  auto [it, added] = made.try_emplace({category, index, w, h});
  if (added) {
    const scan_corpus::Sample sample = scan_corpus::MakeSample(category, index, w, h);
    for (unsigned n = 0; n < QrFrameDecoder::kCycle; ++n) it->second.push_back(sample.Frame(n));
  }
  return it->second;
}

TEST(QrFrames, HardCodesHeldStillAreReadWithinACycle) {
  // Each a still code in frames of fresh sensor noise, met after a textured wall
  // at any point of the cycle. The larger frames' codes lie away from the middle.
  struct Row {
    const char* category;
    unsigned index;
    int w, h;
  };
  const Row rows[] = {{"inverted", 1, 640, 480},   {"inverted", 9, 640, 480},    {"low_light", 0, 640, 480},
                      {"low_light", 8, 640, 480},  {"curved", 6, 640, 480},      {"curved", 9, 640, 480},
                      {"damaged", 0, 640, 480},    {"damaged", 9, 640, 480},     {"glare", 1, 640, 480},
                      {"glare", 7, 640, 480},      {"blurred", 1, 1280, 720},    {"blurred", 14, 1280, 720},
                      {"low_light", 7, 1280, 720}, {"low_light", 15, 1280, 720}, {"glare", 11, 1280, 720}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.category) + " " + std::to_string(r.index) + " " + std::to_string(r.w));
    const scan_corpus::Sample sample = scan_corpus::MakeSample(r.category, r.index, r.w, r.h);
    std::vector<const Picture*> frames;
    for (const Picture& f : CorpusFrames(r.category, r.index, r.w, r.h)) frames.push_back(&f);
    const std::vector<int> needed =
        FramesToRead(frames, sample.payloads[0], CorpusFrames("no_code", 1000, r.w, r.h)[0]);
    for (unsigned before = 0; before < needed.size(); ++before)
      EXPECT_NE(needed[before], 0) << "code in view after " << before << " frames";
  }
}

TEST(QrFrames, CornerMarksAreFoundWhereTheCodeIs) {
  struct Row {
    int module;
    bool inverted;
    int x, y;  // the code's top-left corner; it may run off the picture
  };
  const Row rows[] = {{2, false, 30, 40}, {3, false, 0, 0},  {5, true, 101, 57},
                      {8, false, 40, 20}, {8, true, 20, 40}, {6, false, 200, 150}};
  constexpr int kW = 320, kH = 240;
  for (const Row& r : rows) {
    SCOPED_TRACE("module " + std::to_string(r.module) + (r.inverted ? " inverted" : ""));
    const Picture code = native::EncodeQr("R12_HTZ7J42T", r.module);
    const std::uint8_t ground = r.inverted ? 0 : 255;
    std::vector<std::uint8_t> bw(kW * kH, ground);
    for (int y = 0; y < code.height && r.y + y < kH; ++y)
      for (int x = 0; x < code.width && r.x + x < kW; ++x) {
        const bool dark = code.rgba[(static_cast<std::size_t>(y) * code.width + x) * 4] == 0;
        bw[static_cast<std::size_t>(r.y + y) * kW + r.x + x] = dark != r.inverted ? 0 : 255;
      }
    // The corner marks' middles: 3.5 modules in from the code's corners, past a quiet zone of 4.
    const int near = r.module * 15 / 2, far = code.width - near;
    std::vector<std::pair<int, int>> expected;
    for (const auto& [mx, my] : {std::pair{near, near}, std::pair{far, near}, std::pair{near, far}})
      if (r.x + mx + 4 * r.module < kW && r.y + my + 4 * r.module < kH)
        expected.push_back({r.x + mx, r.y + my});
    const std::vector<scan::qr_frame::Mark> marks = scan::qr_frame::FindMarks(bw.data(), kW, kH);
    ASSERT_EQ(marks.size(), expected.size());
    for (const auto& [ex, ey] : expected) {
      const auto found = std::find_if(marks.begin(), marks.end(), [&](const scan::qr_frame::Mark& m) {
        return std::abs(m.x - ex) <= r.module && std::abs(m.y - ey) <= r.module;
      });
      ASSERT_NE(found, marks.end()) << "no mark at " << ex << "," << ey;
      EXPECT_EQ(found->inverted, r.inverted);
      EXPECT_NEAR(found->module, r.module, r.module / 4.0);
    }
  }
}

TEST(QrFrames, ACodeIsReadFromItsCornerMarksWhereTheLibraryGivesUp) {
  // A clean code, 6 pixels a module at (40, 30), with parts painted white as a
  // glare spot would wash them out; drawn at a slant, its far edge shorter.
  constexpr int kW = 320, kH = 260, kModule = 6, kLeft = 40, kTop = 30;
  const std::string payload = "R12_HTZ7J42T";
  const Picture code = native::EncodeQr(payload, 1);
  const int n = code.width;  // modules with the quiet zone
  auto dark = [&](int mx, int my) {
    return mx >= 0 && my >= 0 && mx < n && my < n &&
           code.rgba[(static_cast<std::size_t>(my) * n + static_cast<std::size_t>(mx)) * 4] == 0;
  };
  struct Row {
    const char* name;
    double keystone;               // the top edge's length against the bottom's
    int washX, washY, washRadius;  // in modules from the code's top-left, including the quiet zone
  };
  const Row rows[] = {{"a mark's middle row washed out", 1.0, 22, 7, 1},
                      {"a mark wholly washed out", 1.0, 22, 7, 4},
                      {"at a slant, a mark's side washed out", 0.9, 18, 8, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::uint8_t> bw(kW * kH, 255);
    const double side = n * kModule;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Back from the picture to the code: rows nearer the top are narrower.
        const double v = (y - kTop) / side;
        if (v < 0 || v >= 1) continue;
        const double width = side * (r.keystone + (1 - r.keystone) * v);
        const double u = (x - kLeft - (side - width) / 2) / width;
        if (u < 0 || u >= 1) continue;
        const int mx = static_cast<int>(u * n), my = static_cast<int>(v * n);
        const bool washed = std::abs(mx - r.washX) <= r.washRadius && std::abs(my - r.washY) <= r.washRadius;
        if (dark(mx, my) && !washed) bw[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] = 0;
      }
    ASSERT_FALSE(native::ZXingQr().Read({bw.data(), kW, kH}, {.asItIs = true}).has_value())
        << "the library reads it itself: the case shows nothing";
    EXPECT_EQ(scan::qr_frame::ReadFromMarks(bw.data(), kW, kH, native::ZXingQr()), payload);
  }
  // No marks, no code: a blank picture and one of stripes.
  std::vector<std::uint8_t> blank(kW * kH, 255), stripes(kW * kH);
  for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % kW / 5) % 2 ? 0 : 255;
  EXPECT_FALSE(scan::qr_frame::ReadFromMarks(blank.data(), kW, kH, native::ZXingQr()).has_value());
  EXPECT_FALSE(scan::qr_frame::ReadFromMarks(stripes.data(), kW, kH, native::ZXingQr()).has_value());
}

TEST(QrFrames, CodesAtAStrongSlantAreReadFromTheirMarksOutlines) {
  // The corpus's codes seen at a slant (the far edge a half to three quarters of
  // the near one, turned every way): read module by module from the whole
  // frame's black and white, where the three marks' middles alone put the fourth
  // corner modules away from where it lies.
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
    for (unsigned index = 0; index < 12; ++index) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " perspective " + std::to_string(index));
      const scan_corpus::Sample sample = scan_corpus::MakeSample("perspective", index, w, h);
      const Picture& frame = CorpusFrames("perspective", index, w, h)[0];
      std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)),
          bw(grey.size());
      scan::qr_frame::GreyRow(frame.rgba.data(), w * h, grey.data());
      scan::qr_frame::BlockScratch blocks;
      scan::qr_frame::BlackAndWhite(grey.data(), w, h, bw.data(), blocks);
      EXPECT_EQ(scan::qr_frame::ReadFromMarks(bw.data(), w, h, native::ZXingQr()), sample.payloads[0]);
    }
  }
}

TEST(QrFrames, AGreyFrameReadsAsItsRgbaFrame) {
  // A video frame's luma is the decoder's grey: the same frame either way gives
  // the same reads, pass by pass, with the cycle and the means kept alike.
  for (const char* category : {"nominal", "small", "inverted", "perspective", "low_light"}) {
    for (unsigned index = 0; index < 2; ++index) {
      SCOPED_TRACE(std::string(category) + " " + std::to_string(index));
      QrFrameDecoder fromRgba{native::ZXingQr()}, fromGrey{native::ZXingQr()};
      for (int n = 0; n < 2 * kCycle; ++n) {
        const Picture& frame = CorpusFrames(category, index, 1280, 720)[static_cast<std::size_t>(n % kCycle)];
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(frame.width) *
                                       static_cast<std::size_t>(frame.height));
        scan::qr_frame::GreyRow(frame.rgba.data(), frame.width * frame.height, grey.data());
        EXPECT_EQ(fromRgba.NextFrame(frame),
                  fromGrey.NextFrame(scan::QrPicture{grey.data(), frame.width, frame.height, 1}))
            << "frame " << n;
      }
    }
  }
  // Grey or RGBA, a frame is read whole: neither may be empty.
  QrFrameDecoder decoder{native::ZXingQr()};
  EXPECT_THROW(decoder.NextFrame(scan::QrPicture{nullptr, 640, 480, 1}), std::invalid_argument);
  const std::uint8_t pixel[4] = {};
  EXPECT_THROW(decoder.NextFrame(scan::QrPicture{pixel, 1, 1, 3}), std::invalid_argument);
  EXPECT_THROW(decoder.Thorough(scan::QrPicture{pixel, 0, 1, 1}), std::invalid_argument);
}

TEST(QrFrames, VideoLumaIsSpreadOverTheWholeRange) {
  // Video's limited range, 16 black to 235 white, onto 0 to 255 as x * 255 / 219,
  // within a grey value; beyond the range, black and white. Odd lengths take the
  // loop's tail too.
  for (const std::size_t count : {std::size_t{256}, std::size_t{256 + 7}, std::size_t{5}}) {
    std::vector<std::uint8_t> luma(count);
    for (std::size_t i = 0; i < count; ++i) luma[i] = static_cast<std::uint8_t>(i * 97 % 256);
    const std::vector<std::uint8_t> before = luma;
    scan::qr_frame::SpreadLuma(luma.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const double exact = std::clamp((before[i] - 16) * 255.0 / 219.0, 0.0, 255.0);
      EXPECT_NEAR(luma[i], exact, 1.0) << "luma " << int(before[i]);
    }
  }
  const std::uint8_t ends[] = {0, 16, 235, 255};
  std::uint8_t spread[4];
  std::copy(std::begin(ends), std::end(ends), spread);
  scan::qr_frame::SpreadLuma(spread, 4);
  EXPECT_EQ(std::vector<int>(spread, spread + 4), (std::vector<int>{0, 0, 255, 255}));
}

TEST(QrFrames, TheThoroughAttemptReadsAnInvertedCode) {
  const scan_corpus::Sample sample = scan_corpus::MakeSample("inverted", 1, 640, 480);
  QrFrameDecoder decoder{native::ZXingQr()};
  EXPECT_EQ(decoder.Thorough(CorpusFrames("inverted", 1, 640, 480)[0]), sample.payloads[0]);
}

TEST(QrFrames, NoisyTexturedFramesWithoutACodeNeverRead) {
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
    for (unsigned index = 0; index < 3; ++index) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " wall " + std::to_string(index));
      const auto& frames = CorpusFrames("no_code", index, w, h);
      QrFrameDecoder decoder{native::ZXingQr()};
      // Two cycles, so that every pass sees the mean over many frames too.
      for (unsigned i = 0; i < 2 * QrFrameDecoder::kCycle; ++i)
        EXPECT_FALSE(decoder.NextFrame(frames[i % frames.size()]).has_value());
      EXPECT_FALSE(decoder.Thorough(frames[0]).has_value());
    }
  }
}

TEST(QrFrames, AFrameThatCannotBeReadIsAnError) {
  Picture broken;
  broken.width = 640;
  broken.height = 480;
  broken.rgba.assign(640 * 480 * 4 - 4, 0);
  for (const Picture& frame : {broken, Picture{}}) {
    QrFrameDecoder decoder{native::ZXingQr()};
    for (unsigned i = 0; i < QrFrameDecoder::kCycle; ++i)
      EXPECT_THROW(decoder.NextFrame(frame), std::invalid_argument);
    EXPECT_THROW(decoder.Thorough(frame), std::invalid_argument);
  }
}

TEST(QrFrames, TheThoroughAttemptReadsWhatTheDefaultsRead) {
  for (const Placed& c : {Placed{1280, 720, 2, kClean, 700, 400}, Placed{640, 480, 12, kSoft, 100, 60}}) {
    const Picture frame = CameraFrame(c.w, c.h, "R7_Q2W8E4R6", c.module, c.look, c.x, c.y);
    QrFrameDecoder decoder{native::ZXingQr()};
    EXPECT_EQ(decoder.Thorough(frame), "R7_Q2W8E4R6");
  }
}
