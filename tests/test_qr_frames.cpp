// The scanner's frame decoder on camera-like frames: whatever the library's
// default settings read in one frame, the decoder reads within a few frames
// from any point of its cycle of passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "hunt/QrFrameDecoder.h"
#include "platform/Qr.h"

using hunt::QrFrameDecoder;
using platform::Picture;

namespace {

// At most this many consecutive frames to read a code that stays in view.
constexpr int kFewFrames = 4;

struct Look {
  const char* name;
  int dark, light;
  int blurPasses;  // [1 2 1] smoothing each way
};
constexpr Look kClean{"clean", 25, 230, 0};
constexpr Look kSoft{"soft", 85, 175, 1};
constexpr Look kSofter{"softer", 95, 165, 2};

// Uneven light and sensor noise, and `payload` (when given) drawn with its
// top-left corner at (x, y).
Picture CameraFrame(int w, int h, const std::string& payload = {}, int module = 4, Look look = kClean,
                    int x = 0, int y = 0) {
  Picture f;
  f.width = w;
  f.height = h;
  f.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-10, 10);
  auto px = [&](int i, int j) {
    return f.rgba.data() +
           (static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)) * 4;
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const int base = 95 + 100 * (i + j) / (w + h);
      std::uint8_t* p = px(i, j);
      p[0] = static_cast<std::uint8_t>(std::clamp(base + 8 + noise(rng), 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(base + noise(rng), 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(base - 8 + noise(rng), 0, 255));
      p[3] = 255;
    }
  if (payload.empty()) return f;
  const Picture code = platform::EncodeQr(payload, module);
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

// How many consecutive frames the decoder needs when the code comes into view
// after `before` frames without it; 0 when it is not read within kFewFrames.
int FramesToRead(const Picture& frame, const std::string& payload, unsigned before) {
  QrFrameDecoder decoder;
  static std::map<std::pair<int, int>, Picture> empties;
  auto [it, added] = empties.try_emplace({frame.width, frame.height});
  if (added) it->second = CameraFrame(frame.width, frame.height);
  for (unsigned i = 0; i < before; ++i) EXPECT_FALSE(decoder.NextFrame(it->second).has_value());
  for (int n = 1; n <= kFewFrames; ++n)
    if (decoder.NextFrame(frame) == payload) return n;
  return 0;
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
  const bool defaultsRead = platform::DecodeQr(frame) == payload;
  // A clean code must be readable at all; a softened one only when the defaults read it.
  if (c.look.blurPasses == 0) {
    ASSERT_TRUE(defaultsRead) << "the frame itself is unreadable";
  }
  if (!defaultsRead) return;
  for (unsigned before = 0; before < QrFrameDecoder::kFullSizeEvery; ++before)
    EXPECT_NE(FramesToRead(frame, payload, before), 0) << "code in view after " << before << " frames";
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
  EXPECT_EQ(QrFrameDecoder().NextFrame(platform::EncodeQr(riddle, 1)), riddle);

  const std::string longText(600, 'R');
  for (const Placed& c : {Placed{640, 480, 3, kClean, 200, 100}, Placed{1280, 720, 2, kClean, 601, 303},
                          Placed{1280, 720, 6, kSoft, 300, 50}})
    ExpectReadFromEveryPointOfTheCycle(c, longText);

  // Binary content comes back as some text, for the scanner to find wrong.
  const Picture binary = CameraFrame(640, 480, std::string("R12\0\xff\x01", 6), 3, kClean, 100, 100);
  for (unsigned before = 0; before < QrFrameDecoder::kFullSizeEvery; ++before) {
    QrFrameDecoder decoder;
    for (unsigned i = 0; i < before; ++i) decoder.NextFrame(CameraFrame(640, 480));
    bool read = false;
    for (int n = 0; n < kFewFrames && !read; ++n) read = decoder.NextFrame(binary).has_value();
    EXPECT_TRUE(read) << "code in view after " << before << " frames";
  }
}

TEST(QrFrames, NothingIsReadWithoutACode) {
  for (const auto& [w, h] :
       {std::pair{640, 480}, std::pair{1280, 720}, std::pair{333, 91}, std::pair{30, 30}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    QrFrameDecoder decoder;
    const Picture frame = CameraFrame(w, h);
    for (unsigned i = 0; i < 2 * QrFrameDecoder::kFullSizeEvery; ++i)
      EXPECT_FALSE(decoder.NextFrame(frame).has_value());
    EXPECT_FALSE(decoder.Thorough(frame).has_value());
  }
  // Half a code is no code, in either pass.
  const Picture cut = CameraFrame(640, 480, "R12_HTZ7J42T", 6, kClean, 640 - 87, 100);
  QrFrameDecoder decoder;
  for (unsigned i = 0; i < QrFrameDecoder::kFullSizeEvery; ++i)
    EXPECT_FALSE(decoder.NextFrame(cut).has_value());
}

TEST(QrFrames, AFrameThatCannotBeReadIsAnError) {
  Picture broken;
  broken.width = 640;
  broken.height = 480;
  broken.rgba.assign(640 * 480 * 4 - 4, 0);
  for (const Picture& frame : {broken, Picture{}}) {
    QrFrameDecoder decoder;
    for (unsigned i = 0; i < QrFrameDecoder::kFullSizeEvery; ++i)
      EXPECT_THROW(decoder.NextFrame(frame), std::invalid_argument);
    EXPECT_THROW(decoder.Thorough(frame), std::invalid_argument);
  }
}

TEST(QrFrames, TheThoroughAttemptReadsWhatTheDefaultsRead) {
  for (const Placed& c : {Placed{1280, 720, 2, kClean, 700, 400}, Placed{640, 480, 12, kSoft, 100, 60}}) {
    const Picture frame = CameraFrame(c.w, c.h, "R7_Q2W8E4R6", c.module, c.look, c.x, c.y);
    QrFrameDecoder decoder;
    EXPECT_EQ(decoder.Thorough(frame), "R7_Q2W8E4R6");
  }
}
