#pragma once
// Reads a QR code from camera frames. Continuous scanning decodes every
// displayed frame, so a frame must cost far less than a frame's time; a single
// attempt (the scan button) may take longer and tries everything at once.
//
// Most frames are read from a half-size grey copy, which is cheap and enough for
// codes of four or five pixels a module and up; every kFullSizeEvery-th frame,
// the first one included, is read at full size, so that smaller codes are read
// too, within that many frames.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Picture.h"

namespace hunt {

// The steps of a frame, open for the benchmarks.
namespace qr_frame {

// Grey values (0 black .. 255 white) of `count` RGBA pixels.
void GreyRow(const std::uint8_t* rgba, int count, std::uint8_t* grey);
// Byte by byte rounded mean of two rows.
void MeanOfRows(const std::uint8_t* upper, const std::uint8_t* lower, int bytes, std::uint8_t* mean);
// `count` grey pixels, each the mean of two neighbours of a row 2 * `count` wide.
void MeanOfPairs(const std::uint8_t* grey, int count, std::uint8_t* half);

struct BlockScratch {
  // Per column over a band of rows, then folded to 2, 4 and 8 columns.
  std::vector<std::uint8_t> mins[4], maxes[4];
  std::vector<std::uint16_t> sums[4];
  std::vector<std::uint8_t> points, threshold;
  std::vector<std::uint16_t> bandSum;
};
// Black (0) or white (255) for each grey pixel, by a threshold of its 8x8 block
// taken from the 5x5 blocks around it; a flat block follows its neighbours, so a
// plain wall stays white. Needs at least kMinSide pixels each way.
constexpr int kMinSide = 40;
void BlackAndWhite(const std::uint8_t* grey, int width, int height, std::uint8_t* out, BlockScratch& scratch);

}  // namespace qr_frame

class QrFrameDecoder {
 public:
  static constexpr unsigned kFullSizeEvery = 4;
  // The frames of one round of passes.
  static constexpr unsigned kCycle = kFullSizeEvery;

  // One frame of continuous scanning. Throws for a frame that cannot be read.
  std::optional<std::string> NextFrame(const platform::Picture& rgba);
  // One thorough attempt on a single frame. Throws for a frame that cannot be read.
  std::optional<std::string> Thorough(const platform::Picture& rgba);

 private:
  std::optional<std::string> FullSize(const platform::Picture& rgba);
  std::optional<std::string> HalfSize(const platform::Picture& rgba);
  std::optional<std::string> Read(int width, int height, bool fullSize);

  unsigned frame_ = 0;
  // Kept from frame to frame: fresh buffers each frame cost more than the grey pass.
  std::vector<std::uint8_t> grey_, blackWhite_, rows_;
  qr_frame::BlockScratch blocks_;
};

}  // namespace hunt
