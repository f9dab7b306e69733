#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Picture.h"
#include "scan/QrLibrary.h"

namespace native {

// One decoding attempt with default settings; nullopt when no QR code is found.
// Throws std::invalid_argument for a picture that cannot be read (empty, or
// pixels that do not match its size): a failed attempt, not a miss.
std::optional<std::string> DecodeQr(const engine::Picture& rgba);

// ZXing-cpp behind the frame steps' reading interface. ZXing-cpp 1.4 has no
// inverted reading of its own: `tryInvert` reads a turned-over copy when the
// picture itself reads nothing.
const scan::QrLibrary& ZXingQr();

// Renders `text` as a QR code picture (black on white, `scale` pixels a module,
// a quiet zone of four modules), for tests and printed riddle sheets. Throws
// std::invalid_argument for an empty text, a scale below 1 or a text too long.
engine::Picture EncodeQr(const std::string& text, int scale = 8);

}  // namespace native
