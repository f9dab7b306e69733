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
// A block whose darkest and lightest pixels are this close holds no edge, at
// the least; on a noisy picture the noise sets the bar (see BlackAndWhite).
constexpr int kFlatRange = 24;
constexpr int kMostFlatRange = 72;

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

// Black (0) at or below the threshold, white above; `flip` 255 turns that over.
HUNT_PIXEL_LOOP void ThresholdRow(const std::uint8_t* __restrict grey,
                                  const std::uint8_t* __restrict threshold, int width, std::uint8_t flip,
                                  std::uint8_t* __restrict out) {
  constexpr int kChunk = 32;
  int x = 0;
  for (; x + kChunk <= width; x += kChunk)
    for (int k = 0; k < kChunk; ++k)
      out[x + k] = static_cast<std::uint8_t>((grey[x + k] <= threshold[x + k] ? 0 : 255) ^ flip);
  for (; x < width; ++x) out[x] = static_cast<std::uint8_t>((grey[x] <= threshold[x] ? 0 : 255) ^ flip);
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

HUNT_PIXEL_LOOP void MeanOfTriples(const std::uint8_t* __restrict grey, int count,
                                   std::uint8_t* __restrict third) {
  // 171 / 512 is a third to within a grey value over the whole range.
  for (int i = 0; i < count; ++i)
    third[i] =
        static_cast<std::uint8_t>(((grey[3 * i] + grey[3 * i + 1] + grey[3 * i + 2]) * 171 + 256) >> 9);
}

namespace {

inline int FollowOne(const std::uint8_t* grey, int i, int jump, std::uint16_t* mean, std::uint8_t* smooth) {
  const int target = grey[i] << 4;
  const int diff = target - mean[i];
  const bool moved = diff > jump || diff < -jump;
  const int next = moved ? target : mean[i] + (diff >> 2);
  mean[i] = static_cast<std::uint16_t>(next);
  smooth[i] = static_cast<std::uint8_t>((next + 8) >> 4);
  return moved;
}

}  // namespace

#if defined(__SSE2__)
// Written out: the compiler leaves the count of jumps scalar, and the whole loop with it.
int FollowMean(const std::uint8_t* grey, int count, int still, std::uint16_t* mean, std::uint8_t* smooth) {
  const int jump = still << 4;
  const __m128i zero = _mm_setzero_si128();
  const __m128i above = _mm_set1_epi16(static_cast<short>(jump));
  const __m128i below = _mm_set1_epi16(static_cast<short>(-jump));
  const __m128i half = _mm_set1_epi16(8);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i jumps = zero;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i target = _mm_slli_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(grey + i)), zero), 4);
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mean + i));
    const __m128i diff = _mm_sub_epi16(target, m);
    const __m128i moved = _mm_or_si128(_mm_cmpgt_epi16(diff, above), _mm_cmplt_epi16(diff, below));
    const __m128i follow = _mm_add_epi16(m, _mm_srai_epi16(diff, 2));
    const __m128i next = _mm_or_si128(_mm_and_si128(moved, target), _mm_andnot_si128(moved, follow));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mean + i), next);
    const __m128i whole = _mm_srli_epi16(_mm_add_epi16(next, half), 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(smooth + i), _mm_packus_epi16(whole, whole));
    jumps = _mm_sub_epi32(jumps, _mm_madd_epi16(moved, ones));
  }
  alignas(16) std::int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), jumps);
  int total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < count; ++i) total += FollowOne(grey, i, jump, mean, smooth);
  return total;
}
#else
int FollowMean(const std::uint8_t* grey, int count, int still, std::uint16_t* mean, std::uint8_t* smooth) {
  int total = 0;
  for (int i = 0; i < count; ++i) total += FollowOne(grey, i, still << 4, mean, smooth);
  return total;
}
#endif

void BlackAndWhite(const std::uint8_t* grey, int width, int height, std::uint8_t* out, BlockScratch& s,
                   Threshold how) {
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
  // value unless its neighbours above and to the left say darker. Read inverted,
  // the same on the grey values turned over (255 - v), so that a dark wall round
  // a light code stays white too.
  const int flatRange = s.flatRange;
  int spreads[256] = {};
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
      if (how.inverted) {
        const int darkest = 255 - mx;
        mx = 255 - mn;
        mn = darkest;
        sum = 255 * kBlock * kBlock - sum;
      }
      ++spreads[mx - mn];
      int point = sum / (kBlock * kBlock);
      if (mx - mn <= flatRange) {
        point = mn / 2;
        if (by > 0 && bx > 0) {
          const int around = (points[bx - across] + 2 * points[bx - 1] + points[bx - across - 1]) / 4;
          if (mn < around) point = around;
        }
      } else {
        point = std::clamp(point + how.bias * (mx - mn) / 16, mn, mx);
      }
      points[bx] = static_cast<std::uint8_t>(point);
    }
  }
  // Noise alone spreads a block's values by a similar amount everywhere; an edge
  // by more. A quarter of the blocks are taken to hold no edge.
  const int blocks = across * down;
  int seen = 0, quarter = 0;
  while (quarter < 255 && (seen += spreads[quarter]) < blocks / 4) ++quarter;
  s.flatRange = std::clamp(quarter + quarter / 4 + 4, kFlatRange, kMostFlatRange);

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
      // Inverted, black is 255 - grey <= point, that is grey > 254 - point.
      const int threshold = how.inverted ? std::max(0, 254 - sum / 25) : sum / 25;
      std::fill_n(s.threshold.begin() + start(bx, width), kBlock, static_cast<std::uint8_t>(threshold));
    }
    const int y0 = start(by, height);
    for (int y = y0; y < y0 + kBlock; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      ThresholdRow(grey + row, s.threshold.data(), width, how.inverted ? 255 : 0, out + row);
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

namespace {

// One pass of the cycle: the whole frame at full size, the whole frame
// reduced, or its middle at full size averaged over the frames while the
// picture holds still, where a player holds the code. The whole frame as it is
// comes at least every kFewFrames frames, so that a code that just came into
// view anywhere is read as soon as one frame shows it; the mean takes a few
// frames to follow a faint code into view, and reads it better once it has.
// The full-size pass costs several of the others.
enum class Region { kWhole, kReduced, kMiddle };
struct Pass {
  Region region;
  qr_frame::Threshold threshold;
};
constexpr Pass kPasses[QrFrameDecoder::kCycle] = {
    {Region::kWhole, {false, 0}},  {Region::kMiddle, {false, 0}},  {Region::kMiddle, {true, 0}},
    {Region::kMiddle, {false, 2}}, {Region::kReduced, {false, 0}}, {Region::kMiddle, {false, 0}},
    {Region::kReduced, {true, 0}}, {Region::kMiddle, {false, -2}},
};

// A mean pixel that moves by more than this between frames follows the picture at once.
constexpr int kStill = 24;
// When more than one pixel in this many moves, the view has changed.
constexpr std::size_t kMovedShare = 16;

// The reduced passes read frames as large as the scanner asks for (640x480) as
// they are, larger ones reduced by two, the largest by three, and the middle is
// as many pixels: about the same work whatever the camera delivers.
int Reduction(const platform::Picture& rgba) {
  const int side = std::min(rgba.width, rgba.height);
  return side > 800 ? 3 : side > 480 ? 2 : 1;
}

platform::Picture Inverted(const platform::Picture& rgba) {
  platform::Picture out = rgba;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) out.rgba[i + c] = static_cast<std::uint8_t>(255 - out.rgba[i + c]);
  return out;
}

}  // namespace

std::optional<std::string> QrFrameDecoder::NextFrame(const platform::Picture& rgba) {
  CheckFrame(rgba);
  const Pass& pass = kPasses[frame_++ % kCycle];
  const int step = Reduction(rgba);
  const int width = rgba.width / step, height = rgba.height / step;
  if (pass.region == Region::kWhole || width < qr_frame::kMinSide || height < qr_frame::kMinSide) {
    FullSize(rgba);
    return Read(rgba.width, rgba.height, true, pass.threshold, fullBlocks_);
  }
  if (pass.region == Region::kReduced) {
    Reduced(rgba, step);
    return Read(width, height, false, pass.threshold, reducedBlocks_);
  }
  Middle(rgba, width, height);
  return Read(width, height, false, pass.threshold, middleBlocks_);
}

std::optional<std::string> QrFrameDecoder::Thorough(const platform::Picture& rgba) {
  if (auto text = platform::DecodeQr(rgba)) return text;
  return platform::DecodeQr(Inverted(rgba));
}

void QrFrameDecoder::FullSize(const platform::Picture& rgba) {
  const auto w = static_cast<std::size_t>(rgba.width);
  grey_.resize(w * static_cast<std::size_t>(rgba.height));
  for (int y = 0; y < rgba.height; ++y)
    qr_frame::GreyRow(rgba.rgba.data() + static_cast<std::size_t>(y) * w * 4, rgba.width,
                      grey_.data() + static_cast<std::size_t>(y) * w);
}

void QrFrameDecoder::Reduced(const platform::Picture& rgba, int step) {
  const auto w = static_cast<std::size_t>(rgba.width);
  const int width = rgba.width / step, height = rgba.height / step;
  // One row of each pair (or three): reading the frame costs more than anything after it.
  rows_.resize(w);
  std::uint8_t* grey = rows_.data();
  grey_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = grey_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    qr_frame::GreyRow(rgba.rgba.data() + static_cast<std::size_t>(step * y) * w * 4, width * step, grey);
    if (step == 1) {
      std::memcpy(out, grey, static_cast<std::size_t>(width));
    } else if (step == 2) {
      qr_frame::MeanOfPairs(grey, width, out);
    } else {
      qr_frame::MeanOfTriples(grey, width, out);
    }
  }
}

void QrFrameDecoder::Middle(const platform::Picture& rgba, int width, int height) {
  const auto w = static_cast<std::size_t>(rgba.width);
  const int left = (rgba.width - width) / 2, top = (rgba.height - height) / 2;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  grey_.resize(count);
  for (int y = 0; y < height; ++y)
    qr_frame::GreyRow(
        rgba.rgba.data() + (static_cast<std::size_t>(top + y) * w + static_cast<std::size_t>(left)) * 4,
        width, grey_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  smooth_.resize(count);
  // The mean over frames starts again when the frame's size changes, or when so
  // much of the picture moved that the rest is not worth keeping: it would leave
  // a faint ghost of the last view over the new one.
  if (meanWidth_ == width && meanHeight_ == height) {
    const int jumps =
        qr_frame::FollowMean(grey_.data(), static_cast<int>(count), kStill, mean_.data(), smooth_.data());
    if (static_cast<std::size_t>(jumps) <= count / kMovedShare) {
      grey_.swap(smooth_);
      return;
    }
  }
  mean_.resize(count);
  for (std::size_t i = 0; i < count; ++i) mean_[i] = static_cast<std::uint16_t>(grey_[i] << 4);
  meanWidth_ = width, meanHeight_ = height;
}

std::optional<std::string> QrFrameDecoder::Read(int width, int height, bool fullSize, qr_frame::Threshold how,
                                                qr_frame::BlockScratch& blocks) {
  // The full-size pass is there for small codes: in a tall frame the library's
  // own spacing of lines (3/388 of the height) steps over their corner marks,
  // whose middles are six pixels high at two pixels a module.
  const bool everyThirdLine = fullSize && height * 3 / 388 > 5;
  if (width < qr_frame::kMinSide || height < qr_frame::kMinSide) {
    if (how.inverted)
      for (std::uint8_t& v : grey_) v = static_cast<std::uint8_t>(255 - v);
    return platform::DecodeQrQuick({grey_.data(), width, height}, false, everyThirdLine);
  }
  blackWhite_.resize(grey_.size());
  qr_frame::BlackAndWhite(grey_.data(), width, height, blackWhite_.data(), blocks, how);
  return platform::DecodeQrQuick({blackWhite_.data(), width, height}, true, everyThirdLine);
}

}  // namespace hunt
