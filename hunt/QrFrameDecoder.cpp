#include "hunt/QrFrameDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "platform/Qr.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below work in chunks of a fixed length on buffers that do not overlap
// so that the compiler turns them into vector code at the project's usual
// optimisation level; written plainly they stay scalar and cost several times more.
// On x86-64 each also gets a copy for AVX2, picked when the program loads.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define HUNT_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define HUNT_PIXEL_LOOP
#endif

namespace hunt {
namespace qr_frame {
namespace {

// One RGBA pixel read as two 16-bit halves (red-green, blue-alpha).
inline std::uint8_t Grey(std::uint16_t rg, std::uint16_t ba) {
  unsigned r, g, b;
  if constexpr (std::endian::native == std::endian::little) {
    r = rg & 255u;
    g = rg >> 8;
    b = ba & 255u;
  } else {
    r = rg >> 8;
    g = rg & 255u;
    b = ba >> 8;
  }
  // Weights of 0.30, 0.59 and 0.11 in 256ths: the sum stays within 16 bits.
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(77u * r + 150u * g + 29u * b + 128u) >> 8);
}

constexpr int kBlock = 8;
// A block whose darkest and lightest pixels are this close holds no edge.
constexpr int kFlatRange = 24;

// Darkest, lightest and summed value of each column over the block's rows.
HUNT_PIXEL_LOOP void ColumnStats(const std::uint8_t* __restrict top, int width,
                                 std::uint8_t* __restrict colMin, std::uint8_t* __restrict colMax,
                                 std::uint16_t* __restrict colSum) {
  constexpr int kChunk = 32;
  const int whole = width - width % kChunk;
  std::memcpy(colMin, top, static_cast<std::size_t>(width));
  std::memcpy(colMax, top, static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) colSum[x] = top[x];
  for (int j = 1; j < kBlock; ++j) {
    const std::uint8_t* __restrict row = top + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
    for (int x = 0; x < whole; x += kChunk)
      for (int k = 0; k < kChunk; ++k) {
        colMin[x + k] = std::min(colMin[x + k], row[x + k]);
        colMax[x + k] = std::max(colMax[x + k], row[x + k]);
        colSum[x + k] = static_cast<std::uint16_t>(colSum[x + k] + row[x + k]);
      }
    for (int x = whole; x < width; ++x) {
      colMin[x] = std::min(colMin[x], row[x]);
      colMax[x] = std::max(colMax[x], row[x]);
      colSum[x] = static_cast<std::uint16_t>(colSum[x] + row[x]);
    }
  }
}

// Each output the least and the greatest of two neighbouring inputs.
HUNT_PIXEL_LOOP void FoldMinMax(const std::uint8_t* __restrict mins, const std::uint8_t* __restrict maxes,
                                int count, std::uint8_t* __restrict foldedMins,
                                std::uint8_t* __restrict foldedMaxes) {
  constexpr int kChunk = 16;
  // Two neighbouring bytes read as one 16-bit value: which is which does not matter here.
  auto fold = [&](int i) {
    std::uint16_t lo, hi;
    std::memcpy(&lo, mins + 2 * i, sizeof lo);
    std::memcpy(&hi, maxes + 2 * i, sizeof hi);
    foldedMins[i] = static_cast<std::uint8_t>(std::min<unsigned>(lo & 255u, lo >> 8));
    foldedMaxes[i] = static_cast<std::uint8_t>(std::max<unsigned>(hi & 255u, hi >> 8));
  };
  int i = 0;
  for (; i + kChunk <= count; i += kChunk)
    for (int k = 0; k < kChunk; ++k) fold(i + k);
  for (; i < count; ++i) fold(i);
}

HUNT_PIXEL_LOOP void FoldSums(const std::uint16_t* __restrict sums, int count,
                              std::uint16_t* __restrict folded) {
  constexpr int kChunk = 16;
  auto fold = [&](int i) {
    std::uint32_t pair;
    std::memcpy(&pair, sums + 2 * i, sizeof pair);
    folded[i] = static_cast<std::uint16_t>((pair & 0xFFFFu) + (pair >> 16));
  };
  int i = 0;
  for (; i + kChunk <= count; i += kChunk)
    for (int k = 0; k < kChunk; ++k) fold(i + k);
  for (; i < count; ++i) fold(i);
}

HUNT_PIXEL_LOOP void ThresholdRow(const std::uint8_t* __restrict grey,
                                  const std::uint8_t* __restrict threshold, int width,
                                  std::uint8_t* __restrict out) {
  constexpr int kChunk = 32;
  int x = 0;
  for (; x + kChunk <= width; x += kChunk)
    for (int k = 0; k < kChunk; ++k) out[x + k] = grey[x + k] <= threshold[x + k] ? 0 : 255;
  for (; x < width; ++x) out[x] = grey[x] <= threshold[x] ? 0 : 255;
}

}  // namespace

#if defined(__SSE2__)
// The compiler's own vector code for GreyRow spends most of its time sorting
// the channels apart; the pairwise multiply-add does that for free.
void GreyRow(const std::uint8_t* rgba, int count, std::uint8_t* grey) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i redBlue = _mm_set1_epi32((29 << 16) | 77);
  const __m128i green = _mm_set1_epi32(150);
  const __m128i half = _mm_set1_epi32(128);
  // Four RGBA pixels to four grey values in 32-bit lanes.
  auto four = [&](const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i rb = _mm_madd_epi16(_mm_and_si128(v, lowBytes), redBlue);
    const __m128i g = _mm_madd_epi16(_mm_srli_epi16(v, 8), green);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(rb, g), half), 8);
  };
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* p = rgba + static_cast<std::size_t>(i) * 4;
    const __m128i lo = _mm_packs_epi32(four(p), four(p + 16));
    const __m128i hi = _mm_packs_epi32(four(p + 32), four(p + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; ++i) {
    std::uint16_t px[2];
    std::memcpy(px, rgba + static_cast<std::size_t>(i) * 4, sizeof px);
    grey[i] = Grey(px[0], px[1]);
  }
}
#else
HUNT_PIXEL_LOOP void GreyRow(const std::uint8_t* __restrict rgba, int count, std::uint8_t* __restrict grey) {
  constexpr int kChunk = 16;
  int i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    std::uint16_t px[2 * kChunk];
    std::memcpy(px, rgba + static_cast<std::size_t>(i) * 4, sizeof px);
    for (int k = 0; k < kChunk; ++k) grey[i + k] = Grey(px[2 * k], px[2 * k + 1]);
  }
  for (; i < count; ++i) {
    std::uint16_t px[2];
    std::memcpy(px, rgba + static_cast<std::size_t>(i) * 4, sizeof px);
    grey[i] = Grey(px[0], px[1]);
  }
}
#endif

HUNT_PIXEL_LOOP void MeanOfRows(const std::uint8_t* __restrict upper, const std::uint8_t* __restrict lower,
                                int bytes, std::uint8_t* __restrict mean) {
  constexpr int kChunk = 64;
  int i = 0;
  for (; i + kChunk <= bytes; i += kChunk)
    for (int k = 0; k < kChunk; ++k)
      mean[i + k] = static_cast<std::uint8_t>((upper[i + k] + lower[i + k] + 1) >> 1);
  for (; i < bytes; ++i) mean[i] = static_cast<std::uint8_t>((upper[i] + lower[i] + 1) >> 1);
}

HUNT_PIXEL_LOOP void MeanOfPairs(const std::uint8_t* __restrict grey, int count,
                                 std::uint8_t* __restrict half) {
  constexpr int kChunk = 16;
  // Two neighbouring pixels read as one 16-bit value: the sum of its bytes does
  // not depend on their order.
  auto mean = [](std::uint16_t pair) {
    return static_cast<std::uint8_t>(((pair & 255u) + (pair >> 8) + 1u) >> 1);
  };
  int i = 0;
  for (; i + kChunk <= count; i += kChunk) {
    std::uint16_t pairs[kChunk];
    std::memcpy(pairs, grey + 2 * i, sizeof pairs);
    for (int k = 0; k < kChunk; ++k) half[i + k] = mean(pairs[k]);
  }
  for (; i < count; ++i) {
    std::uint16_t pair;
    std::memcpy(&pair, grey + 2 * i, sizeof pair);
    half[i] = mean(pair);
  }
}

void BlackAndWhite(const std::uint8_t* grey, int width, int height, std::uint8_t* out, BlockScratch& s) {
  if (width < kMinSide || height < kMinSide) throw std::invalid_argument("BlackAndWhite: picture too small");
  const int across = (width + kBlock - 1) / kBlock;
  const int down = (height + kBlock - 1) / kBlock;
  const auto w = static_cast<std::size_t>(width);
  for (int level = 0; level < 4; ++level) {
    s.mins[level].resize(w >> level);
    s.maxes[level].resize(w >> level);
    s.sums[level].resize(w >> level);
  }
  s.threshold.resize(w);
  s.bandSum.resize(static_cast<std::size_t>(across));
  s.points.resize(static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
  // A last block that does not fit is moved back to end at the picture's edge.
  auto start = [](int block, int size) { return std::min(block * kBlock, size - kBlock); };
  const int whole = width / kBlock;

  // The black point of each block: its mean, or for a flat block half its darkest
  // value unless its neighbours above and to the left say darker.
  for (int by = 0; by < down; ++by) {
    ColumnStats(grey + static_cast<std::size_t>(start(by, height)) * w, width, s.mins[0].data(),
                s.maxes[0].data(), s.sums[0].data());
    for (int level = 1; level < 4; ++level) {
      FoldMinMax(s.mins[level - 1].data(), s.maxes[level - 1].data(), width >> level, s.mins[level].data(),
                 s.maxes[level].data());
      FoldSums(s.sums[level - 1].data(), width >> level, s.sums[level].data());
    }
    std::uint8_t* points = s.points.data() + static_cast<std::size_t>(by) * static_cast<std::size_t>(across);
    for (int bx = 0; bx < across; ++bx) {
      int mn, mx, sum;
      if (bx < whole) {
        mn = s.mins[3][static_cast<std::size_t>(bx)];
        mx = s.maxes[3][static_cast<std::size_t>(bx)];
        sum = s.sums[3][static_cast<std::size_t>(bx)];
      } else {
        mn = 255, mx = 0, sum = 0;
        for (std::size_t x = w - kBlock; x < w; ++x) {
          mn = std::min<int>(mn, s.mins[0][x]);
          mx = std::max<int>(mx, s.maxes[0][x]);
          sum += s.sums[0][x];
        }
      }
      int point = sum / (kBlock * kBlock);
      if (mx - mn <= kFlatRange) {
        point = mn / 2;
        if (by > 0 && bx > 0) {
          const int around = (points[bx - across] + 2 * points[bx - 1] + points[bx - across - 1]) / 4;
          if (mn < around) point = around;
        }
      }
      points[bx] = static_cast<std::uint8_t>(point);
    }
  }

  // Each block's threshold: the mean black point of the 5x5 blocks around it,
  // the window kept inside the picture.
  for (int by = 0; by < down; ++by) {
    const int top = std::clamp(by, 2, down - 3);
    for (int bx = 0; bx < across; ++bx) {
      int sum = 0;
      for (int k = -2; k <= 2; ++k)
        sum += s.points[static_cast<std::size_t>(top + k) * static_cast<std::size_t>(across) +
                        static_cast<std::size_t>(bx)];
      s.bandSum[static_cast<std::size_t>(bx)] = static_cast<std::uint16_t>(sum);
    }
    for (int bx = 0; bx < across; ++bx) {
      const int left = std::clamp(bx, 2, across - 3);
      int sum = 0;
      for (int k = -2; k <= 2; ++k) sum += s.bandSum[static_cast<std::size_t>(left + k)];
      std::fill_n(s.threshold.begin() + start(bx, width), kBlock, static_cast<std::uint8_t>(sum / 25));
    }
    const int y0 = start(by, height);
    for (int y = y0; y < y0 + kBlock; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      ThresholdRow(grey + row, s.threshold.data(), width, out + row);
    }
  }
}

}  // namespace qr_frame

namespace {

void CheckFrame(const platform::Picture& rgba) {
  if (rgba.Empty()) throw std::invalid_argument("QrFrameDecoder: empty frame");
  const auto pixels = static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height);
  if (rgba.rgba.size() != pixels * 4)
    throw std::invalid_argument("QrFrameDecoder: pixel data does not match the frame size");
}

}  // namespace

std::optional<std::string> QrFrameDecoder::NextFrame(const platform::Picture& rgba) {
  CheckFrame(rgba);
  const bool tooSmallToHalve = rgba.width / 2 < qr_frame::kMinSide || rgba.height / 2 < qr_frame::kMinSide;
  const bool full = frame_++ % kFullSizeEvery == 0 || tooSmallToHalve;
  return full ? FullSize(rgba) : HalfSize(rgba);
}

std::optional<std::string> QrFrameDecoder::Thorough(const platform::Picture& rgba) {
  return platform::DecodeQr(rgba);
}

std::optional<std::string> QrFrameDecoder::FullSize(const platform::Picture& rgba) {
  const auto w = static_cast<std::size_t>(rgba.width);
  grey_.resize(w * static_cast<std::size_t>(rgba.height));
  for (int y = 0; y < rgba.height; ++y)
    qr_frame::GreyRow(rgba.rgba.data() + static_cast<std::size_t>(y) * w * 4, rgba.width,
                      grey_.data() + static_cast<std::size_t>(y) * w);
  return Read(rgba.width, rgba.height, true);
}

std::optional<std::string> QrFrameDecoder::HalfSize(const platform::Picture& rgba) {
  const auto w = static_cast<std::size_t>(rgba.width);
  const int halfWidth = rgba.width / 2, halfHeight = rgba.height / 2;
  // Two rows of colours made one first leave half the pixels to turn grey.
  rows_.resize(w * 5);
  std::uint8_t* mean = rows_.data();
  std::uint8_t* grey = mean + w * 4;
  grey_.resize(static_cast<std::size_t>(halfWidth) * static_cast<std::size_t>(halfHeight));
  for (int y = 0; y < halfHeight; ++y) {
    const std::uint8_t* upper = rgba.rgba.data() + static_cast<std::size_t>(2 * y) * w * 4;
    qr_frame::MeanOfRows(upper, upper + w * 4, rgba.width * 4, mean);
    qr_frame::GreyRow(mean, rgba.width, grey);
    qr_frame::MeanOfPairs(grey, halfWidth,
                          grey_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(halfWidth));
  }
  return Read(halfWidth, halfHeight, false);
}

std::optional<std::string> QrFrameDecoder::Read(int width, int height, bool fullSize) {
  // The full-size pass is there for small codes: in a tall frame the library's
  // own spacing of lines steps over their corner marks.
  if (width < qr_frame::kMinSide || height < qr_frame::kMinSide)
    return platform::DecodeQrQuick({grey_.data(), width, height}, false, fullSize);
  blackWhite_.resize(grey_.size());
  qr_frame::BlackAndWhite(grey_.data(), width, height, blackWhite_.data(), blocks_);
  return platform::DecodeQrQuick({blackWhite_.data(), width, height}, true, fullSize);
}

}  // namespace hunt
