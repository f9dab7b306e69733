#include "scan/QrFrameDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below work in chunks of a fixed length on buffers that do not overlap
// so that the compiler turns them into vector code at the project's usual
// optimisation level; written plainly they stay scalar and cost several times more.
// On x86-64 each also gets a copy for AVX2, picked when the program loads.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define SCAN_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define SCAN_PIXEL_LOOP
#endif

namespace scan {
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
SCAN_PIXEL_LOOP void ColumnStats(const std::uint8_t* __restrict top, int width,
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
SCAN_PIXEL_LOOP void FoldMinMax(const std::uint8_t* __restrict mins, const std::uint8_t* __restrict maxes,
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

SCAN_PIXEL_LOOP void FoldSums(const std::uint16_t* __restrict sums, int count,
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
SCAN_PIXEL_LOOP void ThresholdRow(const std::uint8_t* __restrict grey,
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
SCAN_PIXEL_LOOP void GreyRow(const std::uint8_t* __restrict rgba, int count, std::uint8_t* __restrict grey) {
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

// x * 255 / 219 as x + x * 42 / 256: within a grey value over the range, in 16 bits.
#if defined(__SSE2__)
void SpreadLuma(std::uint8_t* luma, std::size_t count) {
  const __m128i black = _mm_set1_epi8(16);
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(42);
  const __m128i half = _mm_set1_epi16(128);
  auto spread = [&](__m128i x) {
    return _mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, factor), half), 8));
  };
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i)), black);
    const __m128i lo = spread(_mm_unpacklo_epi8(v, zero)), hi = spread(_mm_unpackhi_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; ++i) {
    const unsigned x = luma[i] > 16 ? luma[i] - 16u : 0u;
    luma[i] = static_cast<std::uint8_t>(std::min(255u, x + ((x * 42u + 128u) >> 8)));
  }
}
#else
SCAN_PIXEL_LOOP void SpreadLuma(std::uint8_t* __restrict luma, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned x = luma[i] > 16 ? luma[i] - 16u : 0u;
    luma[i] = static_cast<std::uint8_t>(std::min(255u, x + ((x * 42u + 128u) >> 8)));
  }
}
#endif

SCAN_PIXEL_LOOP void MeanOfRows(const std::uint8_t* __restrict upper, const std::uint8_t* __restrict lower,
                                int bytes, std::uint8_t* __restrict mean) {
  constexpr int kChunk = 64;
  int i = 0;
  for (; i + kChunk <= bytes; i += kChunk)
    for (int k = 0; k < kChunk; ++k)
      mean[i + k] = static_cast<std::uint8_t>((upper[i + k] + lower[i + k] + 1) >> 1);
  for (; i < bytes; ++i) mean[i] = static_cast<std::uint8_t>((upper[i] + lower[i] + 1) >> 1);
}

SCAN_PIXEL_LOOP void MeanOfPairs(const std::uint8_t* __restrict grey, int count,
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

SCAN_PIXEL_LOOP void MeanOfTriples(const std::uint8_t* __restrict grey, int count,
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

  // Each block's threshold: the mean black point of the 5x5 blocks around it (3x3
  // close up), the window kept inside the picture.
  const int reach = how.closeUp ? 1 : 2;
  const int window = (2 * reach + 1) * (2 * reach + 1);
  for (int by = 0; by < down; ++by) {
    const int top = std::clamp(by, reach, down - 1 - reach);
    for (int bx = 0; bx < across; ++bx) {
      int sum = 0;
      for (int k = -reach; k <= reach; ++k)
        sum += s.points[static_cast<std::size_t>(top + k) * static_cast<std::size_t>(across) +
                        static_cast<std::size_t>(bx)];
      s.bandSum[static_cast<std::size_t>(bx)] = static_cast<std::uint16_t>(sum);
    }
    for (int bx = 0; bx < across; ++bx) {
      const int left = std::clamp(bx, reach, across - 1 - reach);
      int sum = 0;
      for (int k = -reach; k <= reach; ++k) sum += s.bandSum[static_cast<std::size_t>(left + k)];
      sum /= window;
      // Inverted, black is 255 - grey <= point, that is grey > 254 - point.
      const int threshold = how.inverted ? std::max(0, 254 - sum) : sum;
      std::fill_n(s.threshold.begin() + start(bx, width), kBlock, static_cast<std::uint8_t>(threshold));
    }
    const int y0 = start(by, height);
    for (int y = y0; y < y0 + kBlock; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      ThresholdRow(grey + row, s.threshold.data(), width, how.inverted ? 255 : 0, out + row);
    }
  }
}

namespace {

// Runs of a row or column in the ratio 1:1:3:1:1, each within half a module
// (the middle one within one and a half), as the library itself checks them.
inline bool MarkRatio(const int runs[5]) {
  const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  if (total < 7) return false;
  constexpr int kModules[5] = {1, 1, 3, 1, 1};
  for (int i = 0; i < 5; ++i)
    if (std::abs(14 * runs[i] - 2 * kModules[i] * total) > (kModules[i] == 3 ? 3 : 1) * total) return false;
  return true;
}

// The five runs down column `x` round row `y`, which lies in the middle run;
// the middle run's ends in `top` and `bottom`. False where a run reaches the
// picture's edge or grows past `most`.
bool ColumnRuns(const std::uint8_t* bw, int width, int height, int x, int y, int most, int runs[5], int& top,
                int& bottom) {
  auto at = [&](int row) {
    return bw[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + x] == 0;
  };
  const bool middle = at(y);
  int up = y, down = y;
  // Up: the middle run, then a run of the other colour, then one of the middle's.
  for (int k = 2; k >= 0; --k) {
    const bool colour = (k == 1) != middle;
    const int from = up;
    while (up - 1 >= 0 && at(up - 1) == colour && from - up < most) --up;
    if (up == 0 || from - up >= most) return false;
    runs[k] = from - up + 1;
    if (k == 2) top = up;
    if (k > 0) --up;
  }
  for (int k = 2; k <= 4; ++k) {
    const bool colour = (k == 3) != middle;
    const int from = down;
    while (down + 1 < height && at(down + 1) == colour && down - from < most) ++down;
    if (down == height - 1 || down - from >= most) return false;
    if (k == 2) {
      runs[2] += down - from;
      bottom = down;
    } else {
      runs[k] = down - from + 1;
    }
    if (k < 4) ++down;
  }
  return true;
}

}  // namespace

namespace {

// Calls `run(end)` at the end of each run of equal values in `row`, with the
// position just past it; the last run, cut by the row's end, is not reported.
template <typename Run>
void ForEachRunEnd(const std::uint8_t* row, int width, Run&& run) {
  int x = 0;
#if defined(__SSE2__)
  // Sixteen neighbouring pairs compared at once: most of a picture lies inside runs.
  for (; x + 17 <= width; x += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
    unsigned ends = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next))) & 0xFFFFu;
    while (ends) {
      run(x + std::countr_zero(ends) + 1);
      ends &= ends - 1;
    }
  }
#endif
  for (; x + 1 < width; ++x)
    if (row[x] != row[x + 1]) run(x + 1);
}

}  // namespace

std::vector<Mark> FindMarks(const std::uint8_t* bw, int width, int height) {
  std::vector<Mark> marks;
  constexpr int kLargest = 60;  // runs this long and beyond are not looked at
  // Every other row: the middle of a mark is three modules high.
  for (int y = 1; y < height; y += 2) {
    const std::uint8_t* row = bw + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    // The ends of the last six runs; the first starts at the row's edge and is not whole.
    int ends[6] = {};
    int count = 0;
    ForEachRunEnd(row, width, [&](int end) {
      std::copy(ends + 1, ends + 6, ends);
      ends[5] = end;
      if (++count < 6) return;
      const int runs[5] = {ends[1] - ends[0], ends[2] - ends[1], ends[3] - ends[2], ends[4] - ends[3],
                           ends[5] - ends[4]};
      const int total = ends[5] - ends[0];
      // The middle run first: it rules out nearly every place.
      if (14 * runs[2] < 3 * total || 14 * runs[2] > 9 * total || runs[2] >= kLargest || !MarkRatio(runs))
        return;
      const int middle = ends[2] + runs[2] / 2;
      const bool dark = row[middle] == 0;
      int column[5], top = 0, bottom = 0;
      if (!ColumnRuns(bw, width, height, middle, y, kLargest, column, top, bottom) || !MarkRatio(column))
        return;
      const int columnTotal = column[0] + column[1] + column[2] + column[3] + column[4];
      if (2 * columnTotal < total || columnTotal > 2 * total) return;
      const int cy = (top + bottom) / 2;
      const double module = (total + columnTotal) / 14.0;
      // The same mark seen on an earlier row.
      auto same = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) {
        return m.inverted == !dark && std::abs(m.x - middle) <= m.module * 1.5 &&
               std::abs(m.y - cy) <= m.module * 1.5;
      });
      if (same == marks.end()) {
        marks.push_back({middle, cy, module, !dark, 1});
      } else {
        same->x = (same->x * same->rows + middle) / (same->rows + 1);
        same->module = (same->module * same->rows + module) / (same->rows + 1);
        ++same->rows;
      }
    });
  }
  return marks;
}

namespace {

// The projective map that takes the unit square's corners (0, 0), (1, 0),
// (1, 1), (0, 1) to four points, in that order.
struct Projection {
  double a, b, c, d, e, f, g, h;
  static Projection OntoQuad(const double x[4], const double y[4]) {
    const double sx = x[0] - x[1] + x[2] - x[3], sy = y[0] - y[1] + y[2] - y[3];
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dy1 = y[1] - y[2], dy2 = y[3] - y[2];
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
    return {x[1] - x[0] + g * x[1],
            x[3] - x[0] + h * x[3],
            x[0],
            y[1] - y[0] + g * y[1],
            y[3] - y[0] + h * y[3],
            y[0],
            g,
            h};
  }
  void Map(double u, double v, double& x, double& y) const {
    const double w = g * u + h * v + 1;
    x = (a * u + b * v + c) / w;
    y = (d * u + e * v + f) / w;
  }
};

// The modules every code of side `n` (versions 1 to 6) has in the same place:
// 1 dark, 0 light, -1 for a module that carries the code's content. Drawn as
// they must be, they let the library find a code whose marks glare ate into.
int Fixed(int n, int i, int j) {
  // The corner marks with the light band round them.
  for (const auto& [cx, cy] : {std::pair{3, 3}, std::pair{n - 4, 3}, std::pair{3, n - 4}}) {
    const int ring = std::max(std::abs(i - cx), std::abs(j - cy));
    if (ring <= 4 && (i < 8 || i >= n - 8) && (j < 8 || j >= n - 8)) return ring <= 1 || ring == 3 ? 1 : 0;
  }
  // The lines of alternate modules between the marks.
  if (j == 6 || i == 6) return (i + j) % 2 == 0 ? 1 : 0;
  // The small mark near the fourth corner.
  if (n > 21) {
    const int ring = std::max(std::abs(i - (n - 7)), std::abs(j - (n - 7)));
    if (ring <= 2) return ring == 1 ? 0 : 1;
  }
  return -1;
}

// A projective map from a code's modules (0 to `n` each way from its top-left
// corner) to the picture, fitted by least squares to pairs of points: where
// the code is seen at a slant, its three marks' outlines tell where the fourth
// corner lies, which their middles alone do not.
class ModuleMap {
 public:
  struct Pair {
    double u, v, x, y;
  };
  static std::optional<ModuleMap> Fit(std::span<const Pair> pairs, double n) {
    ModuleMap m;
    m.n_ = n;
    for (const Pair& p : pairs)
      m.cx_ += p.x / static_cast<double>(pairs.size()), m.cy_ += p.y / static_cast<double>(pairs.size());
    for (const Pair& p : pairs)
      m.scale_ += std::hypot(p.x - m.cx_, p.y - m.cy_) / static_cast<double>(pairs.size());
    if (!(m.scale_ > 0)) return std::nullopt;
    // The linearised equations, normal form, solved with partial pivoting.
    double a[8][9] = {};
    for (const Pair& p : pairs) {
      const double u = p.u / n, v = p.v / n, x = (p.x - m.cx_) / m.scale_, y = (p.y - m.cy_) / m.scale_;
      const double rows[2][9] = {{u, v, 1, 0, 0, 0, -u * x, -v * x, x},
                                 {0, 0, 0, u, v, 1, -u * y, -v * y, y}};
      for (const auto& r : rows)
        for (int i = 0; i < 8; ++i)
          for (int j = 0; j < 9; ++j) a[i][j] += r[i] * r[j];
    }
    for (int c = 0; c < 8; ++c) {
      int pivot = c;
      for (int r = c + 1; r < 8; ++r)
        if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
      if (std::abs(a[pivot][c]) < 1e-12) return std::nullopt;
      std::swap(a[c], a[pivot]);
      for (int r = 0; r < 8; ++r) {
        if (r == c) continue;
        const double f = a[r][c] / a[c][c];
        for (int j = c; j < 9; ++j) a[r][j] -= f * a[c][j];
      }
    }
    for (int i = 0; i < 8; ++i) m.h_[i] = a[i][8] / a[i][i];
    return m;
  }
  // False where the point lies beyond the code's horizon.
  bool Map(double u, double v, double& x, double& y) const {
    u /= n_, v /= n_;
    const double w = h_[6] * u + h_[7] * v + 1;
    if (w <= 1e-6) return false;
    x = (h_[0] * u + h_[1] * v + h_[2]) / w * scale_ + cx_;
    y = (h_[3] * u + h_[4] * v + h_[5]) / w * scale_ + cy_;
    return true;
  }

 private:
  double h_[8] = {};
  double n_ = 1, cx_ = 0, cy_ = 0, scale_ = 0;
};

// The outer corners of a mark's dark ring, seven modules a side, as the code's
// axes (`u` across, `v` down, unit vectors) see them: (0, 0), (7, 0), (7, 7) and
// (0, 7) of the mark's modules. False where the ring is not a shape of its own
// (joined to the mark's middle or to what lies round it, or cut by the edge).
bool RingCorners(const std::uint8_t* bw, int width, int height, const Mark& m, const double u[2],
                 const double v[2], double cornerX[4], double cornerY[4]) {
  const int reach = static_cast<int>(std::ceil(6 * m.module)) + 2;
  const int left = m.x - reach, top = m.y - reach, side = 2 * reach + 1;
  if (left < 0 || top < 0 || left + side > width || top + side > height) return false;
  auto dark = [&](int x, int y) {
    return bw[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] ==
           0;
  };
  if (!dark(m.x, m.y)) return false;
  // Right of the middle: its dark run, the light ring, then the dark ring.
  int x = m.x;
  while (x < m.x + reach && dark(x, m.y)) ++x;
  while (x < m.x + reach && !dark(x, m.y)) ++x;
  if (x >= m.x + reach) return false;
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  std::vector<std::pair<int, int>> todo{{x, m.y}};
  seen[static_cast<std::size_t>(m.y - top) * static_cast<std::size_t>(side) +
       static_cast<std::size_t>(x - left)] = 1;
  constexpr int kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  double best[4] = {-1e9, -1e9, -1e9, -1e9};
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    if (px == left || py == top || px == left + side - 1 || py == top + side - 1) return false;
    for (int k = 0; k < 4; ++k) {
      const double dx = kSigns[k][0] * u[0] + kSigns[k][1] * v[0],
                   dy = kSigns[k][0] * u[1] + kSigns[k][1] * v[1];
      const double reachOut = px * dx + py * dy;
      if (reachOut > best[k]) {
        best[k] = reachOut;
        // The pixel's own corner on that side: a pixel spans half a pixel round its middle.
        cornerX[k] = px + (dx > 0.2 ? 0.5 : dx < -0.2 ? -0.5 : 0);
        cornerY[k] = py + (dy > 0.2 ? 0.5 : dy < -0.2 ? -0.5 : 0);
      }
    }
    for (const auto& [nx, ny] :
         {std::pair{px + 1, py}, std::pair{px - 1, py}, std::pair{px, py + 1}, std::pair{px, py - 1}}) {
      std::uint8_t& s = seen[static_cast<std::size_t>(ny - top) * static_cast<std::size_t>(side) +
                             static_cast<std::size_t>(nx - left)];
      if (s || !dark(nx, ny)) continue;
      s = 1;
      todo.push_back({nx, ny});
    }
  }
  // The ring goes round its middle without touching it.
  return !seen[static_cast<std::size_t>(m.y - top) * static_cast<std::size_t>(side) +
               static_cast<std::size_t>(m.x - left)];
}

}  // namespace

std::optional<std::string> ReadFromMarks(const std::uint8_t* bw, int width, int height,
                                         const QrLibrary& library) {
  std::vector<Mark> marks = FindMarks(bw, width, height);
  std::erase_if(marks, [](const Mark& m) { return m.inverted; });
  // The marks seen on most rows: a code has three, a busy wall may have many.
  constexpr std::size_t kMostMarks = 6;
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.rows > b.rows; });
  const auto once = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.rows < 2; });
  // A mark seen on one row only: where two are seen on more, the third at a
  // slant may show its middle's three modules on a single row of every other.
  std::vector<Mark> single(once, marks.end());
  marks.erase(once, marks.end());
  if (marks.size() > kMostMarks) marks.resize(kMostMarks);
  if (marks.size() != 2) single.clear();
  std::erase_if(single, [&](const Mark& m) {
    return std::abs(m.x - marks[0].x) > 40 * marks[0].module ||
           std::abs(m.y - marks[0].y) > 40 * marks[0].module;
  });
  if (single.size() > kMostMarks) single.resize(kMostMarks);
  auto dark = [&](double x, double y) {
    const long px = std::lround(x), py = std::lround(y);
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    return bw[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(px)] == 0;
  };
  constexpr int kScale = 4, kQuiet = 4;
  // Where the fourth corner may lie, in modules from where the other three put
  // it: the code seen at a slant has one side shorter than the others.
  constexpr int kShifts[][2] = {{0, 0},   {1, 0},  {0, 1}, {-1, 0},  {0, -1},  {1, 1},  {-1, -1},
                                {1, -1},  {-1, 1}, {2, 0}, {0, 2},   {-2, 0},  {0, -2}, {2, 2},
                                {-2, -2}, {2, 1},  {1, 2}, {-2, -1}, {-1, -2}, {2, -2}, {-2, 2}};
  struct Vote {
    double di, dj;
    int weight;
  };
  constexpr Vote kVotes[] = {{0, 0, 2}, {-0.3, 0, 1}, {0.3, 0, 1}, {0, -0.3, 1}, {0, 0.3, 1}};
  std::vector<std::uint8_t> picture;
  // The code of side `n` whose marks' middles lie at the quad's corners (top-left,
  // top-right, bottom-right, bottom-left): each module read round its middle,
  // and drawn clean for the library.
  auto readQuad = [&](const double qx[4], const double qy[4], int n) -> std::optional<std::string> {
    const double span = n - 7;
    const int side = (n + 2 * kQuiet) * kScale;
    const Projection map = Projection::OntoQuad(qx, qy);
    picture.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 255);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (const int fixed = Fixed(n, i, j); fixed >= 0) {
          if (!fixed) continue;
        } else {
          // The middle and four points round it, the middle counting twice: a
          // spot smaller than the module does not turn it.
          int votes = 0;
          for (const auto& [di, dj, weight] : kVotes) {
            double px, py;
            map.Map((i - 3 + di) / span, (j - 3 + dj) / span, px, py);
            votes += dark(px, py) ? weight : 0;
          }
          if (votes < 3) continue;
        }
        for (int r = 0; r < kScale; ++r)
          std::fill_n(picture.begin() + ((j + kQuiet) * kScale + r) * side + (i + kQuiet) * kScale, kScale,
                      0);
      }
    return library.Read({picture.data(), side, side}, {.asItIs = true});
  };
  // The fourth corner moved by `shift` modules along the sides the other three
  // span, from where the quad puts it.
  auto readShifted = [&](const double x[4], const double y[4], int n, std::span<const int[2]> shifts) {
    const double span = n - 7;
    const double sax = x[1] - x[0], say = y[1] - y[0], sdx = x[3] - x[0], sdy = y[3] - y[0];
    for (const auto& shift : shifts) {
      const double qx[4] = {x[0], x[1], x[2] + (shift[0] * sax + shift[1] * sdx) / span, x[3]};
      const double qy[4] = {y[0], y[1], y[2] + (shift[0] * say + shift[1] * sdy) / span, y[3]};
      if (auto text = readQuad(qx, qy, n)) return text;
    }
    return std::optional<std::string>{};
  };
  // A code seen at a slant: its marks' outer corners (four each, their places in
  // modules known for a code of each side) fitted by one projective map; the
  // side taken is the one whose lines of alternate modules between the marks
  // fit the picture best.
  auto readSlanted = [&](const Mark& corner, const Mark& across,
                         const Mark& down) -> std::optional<std::string> {
    const double la = std::hypot(across.x - corner.x, across.y - corner.y);
    const double ld = std::hypot(down.x - corner.x, down.y - corner.y);
    const double u[2] = {(across.x - corner.x) / la, (across.y - corner.y) / la};
    const double v[2] = {(down.x - corner.x) / ld, (down.y - corner.y) / ld};
    double cx[3][4], cy[3][4];
    const Mark* three[3] = {&corner, &across, &down};
    for (int k = 0; k < 3; ++k)
      if (!RingCorners(bw, width, height, *three[k], u, v, cx[k], cy[k])) return std::nullopt;
    constexpr int kOuter[4][2] = {{0, 0}, {7, 0}, {7, 7}, {0, 7}};
    std::optional<ModuleMap> best;
    int bestN = 0;
    double bestFit = 0;
    for (int n = 21; n <= 41; n += 4) {
      ModuleMap::Pair pairs[12];
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c)
          pairs[4 * k + c] = {kOuter[c][0] + (k == 1 ? n - 7.0 : 0.0),
                              kOuter[c][1] + (k == 2 ? n - 7.0 : 0.0), cx[k][c], cy[k][c]};
      const std::optional<ModuleMap> map = ModuleMap::Fit(pairs, n);
      if (!map) continue;
      int match = 0, count = 0;
      for (int i = 8; i <= n - 9; ++i)
        for (const bool row : {true, false}) {
          double px, py;
          if (!map->Map(row ? i + 0.5 : 6.5, row ? 6.5 : i + 0.5, px, py)) continue;
          ++count;
          match += dark(px, py) == (i % 2 == 0);
        }
      const double fit = count ? static_cast<double>(match) / (2 * (n - 16)) : 0;
      if (fit > bestFit) best = map, bestN = n, bestFit = fit;
    }
    // Half the modules of those lines fit by chance.
    if (!best || bestFit < 0.75) return std::nullopt;
    double qx[4], qy[4];
    const double far = bestN - 3.5;
    const double middles[4][2] = {{3.5, 3.5}, {far, 3.5}, {far, far}, {3.5, far}};
    for (int c = 0; c < 4; ++c)
      if (!best->Map(middles[c][0], middles[c][1], qx[c], qy[c])) return std::nullopt;
    return readShifted(qx, qy, bestN, std::span(kShifts).first(9));
  };
  // Three marks in the corners of a code, `across` turning clockwise onto `down`
  // as seen from `corner`.
  auto read = [&](const Mark& corner, const Mark& across, const Mark& down,
                  bool inferred = false) -> std::optional<std::string> {
    const double ax = across.x - corner.x, ay = across.y - corner.y;
    const double dx = down.x - corner.x, dy = down.y - corner.y;
    const double la = std::hypot(ax, ay), ld = std::hypot(dx, dy);
    if (la <= 0 || ld <= 0 || ax * dy - ay * dx <= 0) return std::nullopt;
    const double module = (corner.module + across.module + down.module) / 3;
    const double largest = std::max({corner.module, across.module, down.module});
    const double smallest = std::min({corner.module, across.module, down.module});
    // At a slant the corner mark sees the other two at up to 30 degrees from a
    // right angle, one up to twice as far and twice as large as the other.
    if (!inferred && std::abs(ax * dx + ay * dy) <= 0.5 * la * ld && la <= 2.5 * ld && ld <= 2.5 * la &&
        largest <= 2.5 * smallest)
      if (auto text = readSlanted(corner, across, down)) return text;
    // Seen square on, the corner mark sees the other two at a right angle, at
    // about the same distance.
    if (std::abs(ax * dx + ay * dy) > 0.2 * la * ld || la > 1.25 * ld || ld > 1.25 * la) return std::nullopt;
    if (largest > 1.5 * module || smallest < module / 1.5) return std::nullopt;
    // Modules between the marks' middles: a side of 21, 25, 29 ... less 7.
    const double between = (la + ld) / 2 / module;
    const int version = static_cast<int>(std::lround((between - 14) / 4)) + 1;
    if (version < 1 || version > 6) return std::nullopt;
    const int n = 17 + 4 * version;
    const double span = n - 7;
    // Where the marks' middles lie: as seen, and moved to where the marks'
    // rings, a module apart, fit the picture best (a mark that glare has eaten
    // into is seen off its middle; one inferred is best left where it was put).
    double mx[2][3] = {
        {static_cast<double>(corner.x), static_cast<double>(across.x), static_cast<double>(down.x)}};
    double my[2][3] = {
        {static_cast<double>(corner.y), static_cast<double>(across.y), static_cast<double>(down.y)}};
    if (!inferred) {
      const double ux = ax / span, uy = ay / span, vx = dx / span, vy = dy / span;
      for (int k = 0; k < 3; ++k) {
        int best = -1, bestOff = 0;
        mx[1][k] = mx[0][k], my[1][k] = my[0][k];
        for (int oy = -4; oy <= 4; ++oy)
          for (int ox = -4; ox <= 4; ++ox) {
            const double cx = mx[0][k] + (ox * ux + oy * vx) / 4, cy = my[0][k] + (ox * uy + oy * vy) / 4;
            int fit = 0;
            for (int j = -4; j <= 4; ++j)
              for (int i = -4; i <= 4; ++i) {
                const int ring = std::max(std::abs(i), std::abs(j));
                fit += dark(cx + i * ux + j * vx, cy + i * uy + j * vy) == (ring != 2 && ring != 4);
              }
            // The nearest of equal fits: rings a module wide fit over a band of places.
            const int off = ox * ox + oy * oy;
            if (fit > best || (fit == best && off < bestOff))
              best = fit, bestOff = off, mx[1][k] = cx, my[1][k] = cy;
          }
      }
    }
    for (int refined = 0; refined < 2; ++refined) {
      const double* x = mx[refined];
      const double* y = my[refined];
      if (refined && (inferred || (std::equal(x, x + 3, mx[0]) && std::equal(y, y + 3, my[0])))) break;
      // The fourth corner where the other three put it, as if the code were seen square on.
      const double qx[4] = {x[0], x[1], x[1] + x[2] - x[0], x[2]};
      const double qy[4] = {y[0], y[1], y[1] + y[2] - y[0], y[2]};
      // An inferred mark is a guess already: only the nearest fourth corners are tried.
      if (auto text = readShifted(qx, qy, n, std::span(kShifts).first(inferred ? 5 : std::size(kShifts))))
        return text;
    }
    return std::nullopt;
  };
  for (const Mark& corner : marks)
    for (const Mark& across : marks)
      for (const Mark& down : marks)
        if (&corner != &across && &corner != &down && &across != &down)
          if (auto text = read(corner, across, down)) return text;
  for (const Mark& third : single) {
    const Mark* three[3] = {&marks[0], &marks[1], &third};
    for (int corner = 0; corner < 3; ++corner)
      for (int turn = 1; turn <= 2; ++turn)
        if (auto text = read(*three[corner], *three[(corner + turn) % 3], *three[(corner + 3 - turn) % 3]))
          return text;
  }
  // Two marks: glare may have eaten the third. It lies a right angle round one
  // of them, or, with the two across a diagonal, at the corner between.
  if (marks.size() != 2) return std::nullopt;
  const Mark& p = marks[0];
  const Mark& q = marks[1];
  auto at = [&](double x, double y) {
    Mark m = p;
    m.x = static_cast<int>(std::lround(x)), m.y = static_cast<int>(std::lround(y));
    m.module = (p.module + q.module) / 2;
    return m;
  };
  for (const auto& [one, other] : {std::pair{&p, &q}, std::pair{&q, &p}}) {
    const double ex = other->x - one->x, ey = other->y - one->y;
    const double cx = (one->x + other->x) / 2.0, cy = (one->y + other->y) / 2.0;
    if (auto text = read(*one, *other, at(one->x - ey, one->y + ex), true)) return text;
    if (auto text = read(*one, at(one->x + ey, one->y - ex), *other, true)) return text;
    if (auto text = read(at(cx - ey / 2, cy + ex / 2), *one, *other, true)) return text;
  }
  return std::nullopt;
}

}  // namespace qr_frame

namespace {

void CheckFrame(const QrPicture& frame) {
  if (!frame.pixels || frame.width <= 0 || frame.height <= 0)
    throw std::invalid_argument("QrFrameDecoder: empty frame");
  if (frame.channels != 1 && frame.channels != 4)
    throw std::invalid_argument("QrFrameDecoder: a frame is grey or RGBA");
}

QrPicture ViewOf(const engine::Picture& rgba) {
  if (rgba.Empty()) throw std::invalid_argument("QrFrameDecoder: empty frame");
  const auto pixels = static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height);
  if (rgba.rgba.size() != pixels * 4)
    throw std::invalid_argument("QrFrameDecoder: pixel data does not match the frame size");
  return {rgba.rgba.data(), rgba.width, rgba.height, 4};
}

}  // namespace

namespace {

// One pass of the cycle: the whole frame at full size as it is, the reduced
// mean of the whole frame, or the middle of the frame (where a player holds
// the code) at full size as its mean. The whole frame comes at least every
// kFewFrames frames, so that a code that just came into view anywhere is read
// within a few frames; the means take a few frames to follow a faint code into
// view, and read it better once they have. The full-size pass costs several of
// the others. Where corner marks were seen, the part round them is read at full
// size as its mean every frame, and takes the middle's place.
enum class Region { kWhole, kReduced, kMiddle };
struct Pass {
  Region region;
  qr_frame::Threshold threshold;
};
constexpr Pass kPasses[QrFrameDecoder::kCycle] = {
    {Region::kWhole, {false, 0}},  {Region::kMiddle, {false, 0}},  {Region::kReduced, {false, 0}},
    {Region::kMiddle, {false, 2}}, {Region::kReduced, {false, 0}}, {Region::kMiddle, {true, 0}},
    {Region::kReduced, {true, 0}}, {Region::kMiddle, {false, -2}},
};
// The part round the marks is read with each of these in turn: the plain
// threshold and a lower one for blurred codes, thresholds from nearer blocks and
// higher ones for glare and wear.
constexpr qr_frame::Threshold kPartThresholds[4] = {
    {false, 0, false}, {false, 2, true}, {false, -2, false}, {false, 4, true}};

// A mean pixel that moves by more than this between frames follows the picture at once.
constexpr int kStill = 24;
// When more than one pixel in this many moves, the view has changed.
constexpr std::size_t kMovedShare = 16;
// Marks not seen in this many looks (a cycle's worth) no longer hold the part that is read.
constexpr unsigned kForget = 4;

// The reduced passes read frames as large as the scanner asks for (640x480) as
// they are, larger ones reduced by two, the largest by three, and the middle is
// as many pixels: about the same work whatever the camera delivers.
int Reduction(const QrPicture& rgba) {
  const int side = std::min(rgba.width, rgba.height);
  return side > 800 ? 3 : side > 480 ? 2 : 1;
}

}  // namespace

std::optional<std::string> QrFrameDecoder::NextFrame(const engine::Picture& rgba) {
  return NextFrame(ViewOf(rgba));
}

std::optional<std::string> QrFrameDecoder::Thorough(const engine::Picture& rgba) {
  return Thorough(ViewOf(rgba));
}

std::optional<std::string> QrFrameDecoder::NextFrame(const QrPicture& rgba) {
  CheckFrame(rgba);
  const unsigned at = frame_++ % kCycle;
  const Pass& pass = kPasses[at];
  const int step = Reduction(rgba);
  const int width = rgba.width / step, height = rgba.height / step;
  if (width < qr_frame::kMinSide || height < qr_frame::kMinSide) {
    FullSize(rgba);
    return Read(grey_, rgba.width, rgba.height, true, pass.threshold, fullBlocks_);
  }
  if (focus_) {
    Cut(rgba, *focus_, part_);
    Follow(part_, *focus_, partMean_);
    qr_frame::Threshold how = kPartThresholds[at % 4];
    how.inverted = focus_->inverted;
    if (auto text = Read(part_, focus_->width, focus_->height, false, how, partBlocks_)) return text;
    if (auto text = qr_frame::ReadFromMarks(blackWhite_.data(), focus_->width, focus_->height, *library_))
      return text;
    if (close_) {
      Cut(rgba, *close_, part_);
      Follow(part_, *close_, closeMean_);
      if (auto text = Read(part_, close_->width, close_->height, false, how, closeBlocks_)) return text;
    }
  }
  if (pass.region == Region::kMiddle && step > 1) {
    if (focus_) return std::nullopt;
    const Box middle{(rgba.width - width) / 2, (rgba.height - height) / 2, width, height, false};
    Cut(rgba, middle, part_);
    Follow(part_, middle, partMean_);
    return Read(part_, width, height, false, pass.threshold, partBlocks_);
  }
  // The reduced mean, where the marks are looked for.
  if (pass.region == Region::kWhole) FullSize(rgba);
  Reduced(rgba, step, pass.region == Region::kWhole, reduced_);
  Follow(reduced_, {0, 0, width, height, false}, reducedMean_);
  // Frames as small as the reduced ones have the middle as large as the whole:
  // the two means are one, followed every frame.
  if (pass.region == Region::kMiddle) {
    if (focus_) return std::nullopt;
    return Read(reduced_, width, height, false, pass.threshold, partBlocks_);
  }
  reducedWhite_.resize(reduced_.size());
  qr_frame::BlackAndWhite(reduced_.data(), width, height, reducedWhite_.data(), reducedBlocks_);
  Locate(width, height, step, rgba);
  if (pass.region == Region::kWhole)
    return Read(grey_, rgba.width, rgba.height, true, pass.threshold, fullBlocks_);
  if (!pass.threshold.inverted)
    return library_->Read({reducedWhite_.data(), width, height}, {.asItIs = true});
  return Read(reduced_, width, height, false, pass.threshold, reducedBlocks_);
}

std::optional<std::string> QrFrameDecoder::Thorough(const QrPicture& rgba) {
  CheckFrame(rgba);
  return library_->Read(rgba,
                        {.tryHarder = true, .tryInvert = true, .tryRotate = true, .tryDownscale = true});
}

void QrFrameDecoder::FullSize(const QrPicture& rgba) {
  Cut(rgba, {0, 0, rgba.width, rgba.height, false}, grey_);
}

void QrFrameDecoder::Cut(const QrPicture& frame, const Box& box, std::vector<std::uint8_t>& out) {
  const auto w = static_cast<std::size_t>(frame.width);
  out.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height));
  for (int y = 0; y < box.height; ++y)
    GreyOf(frame, static_cast<std::size_t>(box.top + y) * w + static_cast<std::size_t>(box.left), box.width,
           out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width));
}

void QrFrameDecoder::GreyOf(const QrPicture& frame, std::size_t first, int count, std::uint8_t* grey) {
  if (frame.channels == 1) {
    std::memcpy(grey, frame.pixels + first, static_cast<std::size_t>(count));
  } else {
    qr_frame::GreyRow(frame.pixels + first * 4, count, grey);
  }
}

void QrFrameDecoder::Reduced(const QrPicture& frame, int step, bool fromGrey,
                             std::vector<std::uint8_t>& out) {
  const auto w = static_cast<std::size_t>(frame.width);
  const int width = frame.width / step, height = frame.height / step;
  // One row of each pair (or three): reading the frame costs more than anything after it.
  rows_.resize(w);
  out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const std::size_t first = static_cast<std::size_t>(step * y) * w;
    // A grey frame's rows are read where they lie.
    const std::uint8_t* grey = fromGrey ? grey_.data() + first : frame.pixels + first;
    if (!fromGrey && frame.channels == 4) {
      grey = rows_.data();
      qr_frame::GreyRow(frame.pixels + first * 4, width * step, rows_.data());
    }
    if (step == 1) {
      std::memcpy(row, grey, static_cast<std::size_t>(width));
    } else if (step == 2) {
      qr_frame::MeanOfPairs(grey, width, row);
    } else {
      qr_frame::MeanOfTriples(grey, width, row);
    }
  }
}

void QrFrameDecoder::Follow(std::vector<std::uint8_t>& grey, const Box& box, Mean& mean) {
  const std::size_t count = grey.size();
  smooth_.resize(count);
  // The mean starts again when it is of another part of the frame, or when so
  // much of the picture moved that the rest is not worth keeping: it would leave
  // a faint ghost of the last view over the new one.
  if (mean.box == box && mean.sum.size() == count) {
    const int jumps =
        qr_frame::FollowMean(grey.data(), static_cast<int>(count), kStill, mean.sum.data(), smooth_.data());
    if (static_cast<std::size_t>(jumps) <= count / kMovedShare) {
      grey.swap(smooth_);
      return;
    }
  }
  mean.sum.resize(count);
  for (std::size_t i = 0; i < count; ++i) mean.sum[i] = static_cast<std::uint16_t>(grey[i] << 4);
  mean.box = box;
}

void QrFrameDecoder::Locate(int width, int height, int step, const QrPicture& rgba) {
  const std::vector<qr_frame::Mark> marks = qr_frame::FindMarks(reducedWhite_.data(), width, height);
  // The code round the mark seen on most rows: the marks of its kind and size
  // near it, and round them as far as a code of their modules may reach.
  const qr_frame::Mark* best = nullptr;
  for (const qr_frame::Mark& m : marks)
    if (m.rows >= 2 && (!best || m.rows > best->rows)) best = &m;
  if (!best) {
    if (++unseen_ > kForget) focus_.reset(), close_.reset();
    return;
  }
  unseen_ = 0;
  const double module = best->module;
  double x0 = best->x, x1 = best->x, y0 = best->y, y1 = best->y, largest = module;
  std::vector<const qr_frame::Mark*> near;
  for (const qr_frame::Mark& m : marks) {
    if (m.inverted != best->inverted || m.module < module / 2 || m.module > module * 2) continue;
    if (std::abs(m.x - best->x) > 40 * module || std::abs(m.y - best->y) > 40 * module) continue;
    // A mark seen on one row only may be the nearer end of a code at a slant, its
    // modules larger than those the best mark shows.
    largest = std::max(largest, m.module);
    if (m.rows < 2) continue;
    x0 = std::min<double>(x0, m.x), x1 = std::max<double>(x1, m.x);
    y0 = std::min<double>(y0, m.y), y1 = std::max<double>(y1, m.y);
    near.push_back(&m);
  }
  // Three marks are the code's corners, and the fourth lies across the longest
  // side from the mark between the other two: turned, it reaches past the three;
  // at a slant, its modules may be larger. With fewer, the code may lie on any side.
  const double cx0 = x0, cx1 = x1, cy0 = y0, cy1 = y1;
  if (near.size() == 3) {
    auto apart = [](const qr_frame::Mark* a, const qr_frame::Mark* b) {
      return std::hypot(a->x - b->x, a->y - b->y);
    };
    int corner = 0;
    for (int k = 1; k < 3; ++k)
      if (apart(near[(k + 1) % 3], near[(k + 2) % 3]) > apart(near[(corner + 1) % 3], near[(corner + 2) % 3]))
        corner = k;
    const double fx = near[(corner + 1) % 3]->x + near[(corner + 2) % 3]->x - near[corner]->x;
    const double fy = near[(corner + 1) % 3]->y + near[(corner + 2) % 3]->y - near[corner]->y;
    x0 = std::min(x0, fx), x1 = std::max(x1, fx), y0 = std::min(y0, fy), y1 = std::max(y1, fy);
  }
  auto clampTo = [](double v, int size) { return std::clamp(static_cast<int>(v), 0, size); };
  auto round = [&](double left, double top, double right, double bottom, double margin) {
    Box box;
    box.left = clampTo((left - margin) * step, rgba.width);
    box.top = clampTo((top - margin) * step, rgba.height);
    box.width = clampTo((right + margin + 1) * step, rgba.width) - box.left;
    box.height = clampTo((bottom + margin + 1) * step, rgba.height) - box.top;
    box.inverted = best->inverted;
    return box;
  };
  const Box found = round(x0, y0, x1, y1, (near.size() >= 3 ? 7 : 32) * largest);
  if (found.width < qr_frame::kMinSide || found.height < qr_frame::kMinSide) return;
  const Box close = round(cx0, cy0, cx1, cy1, (near.size() >= 3 ? 7 : 22) * module);
  // A part already read that holds most of the new one is kept, with its mean.
  if (focus_ && focus_->inverted == found.inverted) {
    const int ix =
        std::min(focus_->left + focus_->width, found.left + found.width) - std::max(focus_->left, found.left);
    const int iy =
        std::min(focus_->top + focus_->height, found.top + found.height) - std::max(focus_->top, found.top);
    if (ix > 0 && iy > 0 &&
        static_cast<long long>(ix) * iy * 5 >= static_cast<long long>(found.width) * found.height * 4)
      return;
  }
  focus_ = found;
  if (close != found && close.width >= qr_frame::kMinSide && close.height >= qr_frame::kMinSide)
    close_ = close;
  else
    close_.reset();
}

std::optional<std::string> QrFrameDecoder::Read(const std::vector<std::uint8_t>& grey, int width, int height,
                                                bool fullSize, qr_frame::Threshold how,
                                                qr_frame::BlockScratch& blocks) {
  // The full-size pass is there for small codes: in a tall frame the library's
  // own spacing of lines (3/388 of the height) steps over their corner marks,
  // whose middles are six pixels high at two pixels a module.
  const bool everyThirdLine = fullSize && height * 3 / 388 > 5;
  if (width < qr_frame::kMinSide || height < qr_frame::kMinSide) {
    if (!how.inverted) return library_->Read({grey.data(), width, height}, {.tryHarder = everyThirdLine});
    smooth_.resize(grey.size());
    for (std::size_t i = 0; i < grey.size(); ++i) smooth_[i] = static_cast<std::uint8_t>(255 - grey[i]);
    return library_->Read({smooth_.data(), width, height}, {.tryHarder = everyThirdLine});
  }
  blackWhite_.resize(grey.size());
  qr_frame::BlackAndWhite(grey.data(), width, height, blackWhite_.data(), blocks, how);
  return library_->Read({blackWhite_.data(), width, height}, {.asItIs = true, .tryHarder = everyThirdLine});
}

}  // namespace scan
