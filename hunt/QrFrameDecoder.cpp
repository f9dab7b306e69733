#include "hunt/QrFrameDecoder.h"

#include "platform/Qr.h"

namespace hunt {

std::optional<std::string> QrFrameDecoder::NextFrame(const platform::Picture& rgba) {
  ++frame_;
  return platform::DecodeQr(rgba);
}

std::optional<std::string> QrFrameDecoder::Thorough(const platform::Picture& rgba) { return platform::DecodeQr(rgba); }

}  // namespace hunt
