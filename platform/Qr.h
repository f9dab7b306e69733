#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Picture.h"

namespace platform {

// One decoding attempt with default settings; nullopt when no QR code is found.
// Throws std::invalid_argument for a picture that cannot be read (empty, or
// pixels that do not match its size): a failed attempt, not a miss.
std::optional<std::string> DecodeQr(const Picture& rgba);

// A grey picture: one byte a pixel, rows top to bottom without gaps.
struct GreyView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// One quick attempt: QR codes only, without the slower extra passes of DecodeQr
// (smaller copies of the picture, other kinds of code). With `blackAndWhite` the
// picture is already thresholded, 0 black and anything else white, and is read
// as it is; otherwise the decoder picks black and white itself. `everyThirdLine`
// looks for the corner marks on every third line rather than on lines spread by
// the picture's height, which finds small codes in tall pictures. Throws
// std::invalid_argument for a view without pixels.
std::optional<std::string> DecodeQrQuick(const GreyView& grey, bool blackAndWhite, bool everyThirdLine);

// Renders `text` as a QR code picture (black on white, `scale` pixels a module,
// a quiet zone of four modules), for tests and printed riddle sheets. Throws
// std::invalid_argument for an empty text, a scale below 1 or a text too long.
Picture EncodeQr(const std::string& text, int scale = 8);

}  // namespace platform
