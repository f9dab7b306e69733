/*
 * Round-trips text through EncodeQr and DecodeQr, then checks pictures with no whole code and
 * input the pair must refuse. Encoded pictures reach the decoder directly or pasted into a noisy
 * frame by CameraFrame, and Rotate90 can turn either kind. A miss is an empty optional while
 * malformed input throws std::invalid_argument, and the tests keep the two apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "native/ZxingQr.h"

using native::DecodeQr;
using native::EncodeQr;
using engine::Picture;

namespace {

// Rows are packed with four bytes a pixel: at width 640, (2, 1) starts at byte (640 + 2) * 4 =
// 2568. Nothing checks bounds, so callers must stay inside the picture.
std::uint8_t* Px(Picture& p, int x, int y) {
  return p.rgba.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
}
const std::uint8_t* Px(const Picture& p, int x, int y) {
  return p.rgba.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
}

// A grey, noisy frame as a camera delivers it, optionally with `code` resized by
// `scale` (nearest pixel) and dimmed to the frame's light, its top-left at (x, y).
Picture CameraFrame(int w, int h, const Picture* code = nullptr, double scale = 1, int x = 0, int y = 0) {
  Picture f;
  f.width = w;
  f.height = h;
  f.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  // The fixed seed keeps the noise the same from run to run with a given library.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      std::uint8_t* p = Px(f, i, j);
      // At 640x480 this runs from 110 to 179, so offsets and noise stay within 93 to 196 and the
      // casts cannot wrap. Much larger frames would need clamping.
      const int base = 110 + (i + j) / 16;  // an uneven light
      p[0] = static_cast<std::uint8_t>(base + noise(rng));
      p[1] = static_cast<std::uint8_t>(base + 5 + noise(rng));
      p[2] = static_cast<std::uint8_t>(base - 5 + noise(rng));
      p[3] = 255;
    }
  if (code) {
    const int cw = static_cast<int>(code->width * scale), ch = static_cast<int>(code->height * scale);
    // Only the right and bottom edges clip, so x and y must not be negative.
    for (int j = 0; j < ch && y + j < h; ++j)
      for (int i = 0; i < cw && x + i < w; ++i) {
        const std::uint8_t* s = Px(*code, std::min(code->width - 1, static_cast<int>(i / scale)),
                                   std::min(code->height - 1, static_cast<int>(j / scale)));
        std::uint8_t* d = Px(f, x + i, y + j);
        // Black lands near 30 and white near 220, give or take 6, so no clamp is needed.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(30 + s[c] * 190 / 255 + noise(rng) / 2);
      }
  }
  return f;
}

// Quarter turn clockwise, as a phone held sideways delivers its frames.
Picture Rotate90(const Picture& src) {
  Picture r;
  r.width = src.height;
  r.height = src.width;
  r.rgba.resize(src.rgba.size());
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint8_t* s = Px(src, x, y);
      // The top-left pixel goes to the top-right corner, because source rows become columns
      // counted from the right.
      std::copy(s, s + 4, Px(r, src.height - 1 - y, x));
    }
  return r;
}

}  // namespace

TEST(Qr, EncodedPictureIsBlackOnWhiteWithQuietZone) {
  const Picture pic = EncodeQr("R1_AB12CD34", 4);
  ASSERT_FALSE(pic.Empty());
  EXPECT_EQ(pic.width, pic.height);
  EXPECT_EQ(pic.width % 4, 0);
  EXPECT_EQ(pic.rgba.size(), static_cast<std::size_t>(pic.width) * pic.height * 4);
  for (int i = 0; i < 16; ++i) {  // the quiet zone is four modules of white
    EXPECT_EQ(Px(pic, i, i)[0], 255);
    EXPECT_EQ(Px(pic, pic.width - 1 - i, i)[0], 255);
  }
  EXPECT_EQ(Px(pic, 16, 16)[0], 0);  // corner of the top-left finder pattern
  EXPECT_EQ(Px(pic, 16, 16)[3], 255);
}

TEST(Qr, RoundTripOfRiddlePayloads) {
  // Lower case and the trailing space must come back untouched, with no folding or trimming.
  for (const std::string payload : {"R1_AB12CD34", "R12_AB12CD34", "r12_ab12cd34", "R12_AB12CD34 ",
                                    "L\xC3\xB6sung \xE2\x82\xAC",  // UTF-8 survives
                                    "https://hunt.example.org/zindra2_0_Vivaza/public/api/x?y=1&z=2"}) {
    const auto decoded = DecodeQr(EncodeQr(payload));
    ASSERT_TRUE(decoded.has_value()) << payload;
    EXPECT_EQ(*decoded, payload);
  }
}

TEST(Qr, CodeInCameraLikeFrames) {
  const std::string payload = "R12_AB12CD34";
  const Picture code = EncodeQr(payload, 4);
  // Four pixels a module become 3.4, 9.2 and 6.4 at the odd scales, so modules get uneven widths.
  struct Case {
    const char* what;
    Picture frame;
  } cases[] = {
      {"centred, natural size", CameraFrame(640, 480, &code, 1.0, 220, 140)},
      {"small and off-centre, odd scale", CameraFrame(640, 480, &code, 0.85, 40, 300)},
      {"large, odd scale", CameraFrame(640, 480, &code, 2.3, 150, 10)},
      {"frame turned a quarter", Rotate90(CameraFrame(640, 480, &code, 1.6, 300, 100))},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeQr(c.frame);
    ASSERT_TRUE(decoded.has_value()) << c.what;
    EXPECT_EQ(*decoded, payload) << c.what;
  }
  EXPECT_EQ(DecodeQr(Rotate90(code)).value_or(""), payload);
}

TEST(Qr, NoCodeInTheFrame) {
  EXPECT_FALSE(DecodeQr(CameraFrame(640, 480)).has_value());
  Picture white;
  white.width = 64;
  white.height = 48;
  white.rgba.assign(64 * 48 * 4, 255);
  EXPECT_FALSE(DecodeQr(white).has_value());
  // A code cut in half is no code.
  const Picture code = EncodeQr("R12_AB12CD34", 4);
  // Starting half a code's width from the right edge makes CameraFrame clip the right half, and
  // the top-right finder pattern with it.
  EXPECT_FALSE(DecodeQr(CameraFrame(640, 480, &code, 1.0, 640 - code.width / 2, 100)).has_value());
}

TEST(Qr, UnreadablePictureIsAnErrorNotAMiss) {
  Picture broken;
  broken.width = 640;
  broken.height = 480;
  // Far short of the 640 * 480 * 4 = 1228800 bytes the dimensions call for.
  broken.rgba.resize(100);
  EXPECT_THROW(DecodeQr(broken), std::invalid_argument);
  EXPECT_THROW(DecodeQr(Picture{}), std::invalid_argument);
}

TEST(Qr, EncodeRefusesWhatItCannotDraw) {
  EXPECT_THROW(EncodeQr(""), std::invalid_argument);
  EXPECT_THROW(EncodeQr("x", 0), std::invalid_argument);
  // Lower-case text needs byte mode, where the largest QR symbol holds 2953 bytes.
  EXPECT_THROW(EncodeQr(std::string(8000, 'x')), std::invalid_argument);
}
