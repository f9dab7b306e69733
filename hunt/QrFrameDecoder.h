#pragma once
// Reads a QR code from camera frames. Continuous scanning decodes every
// displayed frame, so a frame must cost far less than a frame's time; a single
// attempt (the scan button) may take longer and tries everything at once.
#include <optional>
#include <string>

#include "platform/Picture.h"

namespace hunt {

class QrFrameDecoder {
 public:
  // One frame of continuous scanning. Throws for a frame that cannot be read.
  std::optional<std::string> NextFrame(const platform::Picture& rgba);
  // One thorough attempt on a single frame. Throws for a frame that cannot be read.
  std::optional<std::string> Thorough(const platform::Picture& rgba);

 private:
  unsigned frame_ = 0;
};

}  // namespace hunt
