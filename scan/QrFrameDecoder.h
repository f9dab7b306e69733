#pragma once
// Reads a QR code from camera frames. Continuous scanning decodes every
// displayed frame, so a frame must cost far less than a frame's time; a single
// attempt (the scan button) may take longer and tries everything at once.
//
// Continuous scanning runs a cycle of kCycle passes, one a frame. One reads the
// whole frame at full size as it is, for small codes anywhere; three read it
// reduced (halved from 1280x720) as its mean over the frames while the picture
// holds still (a phone held still halves its sensor noise in four frames), and
// look there for a code's corner marks; the others read the middle of the
// frame, where a player holds the code, at full size as its own mean. Once
// corner marks are seen, the part of the frame round them takes the middle's
// place and is read every frame, at full size as its mean, with thresholds that
// change from frame to frame; where the library cannot place the code there, it
// is read module by module from its marks. One reduced and one middle pass read
// inverted, for light codes on a dark ground; marks seen light on dark make the
// part read so.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Picture.h"
#include "scan/QrLibrary.h"

namespace scan {

// The steps of a frame, open for the benchmarks.
namespace qr_frame {

// Grey values (0 black .. 255 white) of `count` RGBA pixels.
void GreyRow(const std::uint8_t* rgba, int count, std::uint8_t* grey);
// A video's luma in its usual limited range (16 black, 235 white) spread over
// 0 to 255, as a browser's own turning of the frame into RGBA spreads it.
void SpreadLuma(std::uint8_t* luma, std::size_t count);
// Byte by byte rounded mean of two rows.
void MeanOfRows(const std::uint8_t* upper, const std::uint8_t* lower, int bytes, std::uint8_t* mean);
// `count` grey pixels, each the mean of two neighbours of a row 2 * `count` wide.
void MeanOfPairs(const std::uint8_t* grey, int count, std::uint8_t* half);
// `count` grey pixels, each the mean of three neighbours of a row 3 * `count` wide.
void MeanOfTriples(const std::uint8_t* grey, int count, std::uint8_t* third);

// Each mean pixel follows its grey pixel by a quarter of the difference, in 16ths;
// a difference beyond `still` is the picture moving, and the mean jumps to it.
// `smooth` gets the means in whole grey values. Returns the number of jumps.
int FollowMean(const std::uint8_t* grey, int count, int still, std::uint16_t* mean, std::uint8_t* smooth);

struct BlockScratch {
  // Per column over a band of rows, then folded to 2, 4 and 8 columns.
  std::vector<std::uint8_t> mins[4], maxes[4];
  std::vector<std::uint16_t> sums[4];
  std::vector<std::uint8_t> points, threshold;
  std::vector<std::uint16_t> bandSum;
  // Below this spread a block holds only noise; measured on each picture for the next.
  int flatRange = 24;
};
struct Threshold {
  bool inverted = false;  // light modules on a dark ground read as dark on light
  int bias = 0;           // in 16ths of a block's spread, added to its threshold
  bool closeUp = false;   // thresholds from nearer blocks: light that changes within a few modules
};
// Black (0) or white (255) for each grey pixel, by a threshold of its 8x8 block
// taken from the 5x5 blocks around it (3x3 `closeUp`); a flat block follows its
// neighbours, so a plain wall stays white. Needs at least kMinSide pixels each way.
constexpr int kMinSide = 40;
void BlackAndWhite(const std::uint8_t* grey, int width, int height, std::uint8_t* out, BlockScratch& scratch,
                   Threshold how = {});

// A corner mark seen in a black-and-white picture: its middle, the size of its
// modules in pixels, whether it is light on dark, and on how many rows it was seen.
struct Mark {
  int x = 0, y = 0;
  double module = 0;
  bool inverted = false;
  int rows = 0;
};
// Corner marks: runs of dark, light, dark, light, dark (or the other way round)
// in the ratio 1:1:3:1:1 along a row, and the same down the middle run's column.
std::vector<Mark> FindMarks(const std::uint8_t* blackWhite, int width, int height);
// The code whose three corner marks a black-and-white picture shows, read
// module by module where the marks say the modules lie: the library's own
// search gives up on a code whose marks a glare spot has eaten into.
std::optional<std::string> ReadFromMarks(const std::uint8_t* blackWhite, int width, int height,
                                         const QrLibrary& library);

}  // namespace qr_frame

class QrFrameDecoder {
 public:
  // The frames of one round of passes: every kind of pass comes once a round,
  // and an ordinary code is read within kFewFrames from any point of it.
  static constexpr unsigned kCycle = 8;
  static constexpr unsigned kFewFrames = 4;

  // The library reads the pictures the steps propose; it outlives the decoder.
  explicit QrFrameDecoder(const QrLibrary& library) : library_(&library) {}

  // One frame of continuous scanning. Throws for a frame that cannot be read.
  std::optional<std::string> NextFrame(const engine::Picture& rgba);
  // One thorough attempt on a single frame, as it is and inverted. Throws for a
  // frame that cannot be read.
  std::optional<std::string> Thorough(const engine::Picture& rgba);
  // The same on a frame in memory of its own: RGBA, or grey (a video frame's
  // luma plane, which needs no turning into grey).
  std::optional<std::string> NextFrame(const QrPicture& frame);
  std::optional<std::string> Thorough(const QrPicture& frame);

 private:
  // A part of the frame, in its pixels.
  struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    bool inverted = false;  // the marks seen there are light on dark
    bool operator==(const Box&) const = default;
  };
  struct Mean {
    std::vector<std::uint16_t> sum;  // in 16ths of a grey value
    Box box;
  };

  void FullSize(const QrPicture& frame);
  // The grey frame reduced by `step` each way, into `out`; `fromGrey` takes it
  // from the frame's grey picture already made.
  void Reduced(const QrPicture& frame, int step, bool fromGrey, std::vector<std::uint8_t>& out);
  // The grey `box` of the frame at full size, into `out`.
  void Cut(const QrPicture& frame, const Box& box, std::vector<std::uint8_t>& out);
  // `count` grey pixels of the frame from pixel `first` on.
  static void GreyOf(const QrPicture& frame, std::size_t first, int count, std::uint8_t* grey);
  // `grey` becomes its mean over the frames, kept in `mean`.
  void Follow(std::vector<std::uint8_t>& grey, const Box& box, Mean& mean);
  // Where the reduced mean shows corner marks, in the frame's pixels.
  void Locate(int width, int height, int step, const QrPicture& frame);
  std::optional<std::string> Read(const std::vector<std::uint8_t>& grey, int width, int height, bool fullSize,
                                  qr_frame::Threshold how, qr_frame::BlockScratch& blocks);

  const QrLibrary* library_;
  unsigned frame_ = 0;
  // Kept from frame to frame: fresh buffers each frame cost more than the grey pass.
  std::vector<std::uint8_t> grey_, smooth_, blackWhite_, rows_, reduced_, reducedWhite_, part_;
  Mean partMean_, closeMean_, reducedMean_;
  // Where the marks were last seen, and for how many frames since they were not.
  std::optional<Box> focus_;
  // The part held close round the marks themselves (7 of the best mark's modules
  // past them, or 22 with fewer than three), read only when `focus_` does not read:
  // in a dim, noisy frame the wider part's black and white may meet the code
  // differently.
  std::optional<Box> close_;
  unsigned unseen_ = 0;
  // Each region sees its own noise.
  qr_frame::BlockScratch fullBlocks_, reducedBlocks_, partBlocks_, closeBlocks_;
};

}  // namespace scan
