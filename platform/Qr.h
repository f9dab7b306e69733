#pragma once
#include <optional>
#include <string>

#include "platform/Picture.h"

namespace platform {

// One decoding attempt with default settings; nullopt when no QR code is found.
// Throws std::invalid_argument for a picture that cannot be read (empty, or
// pixels that do not match its size): a failed attempt, not a miss.
std::optional<std::string> DecodeQr(const Picture& rgba);

// Renders `text` as a QR code picture (black on white, `scale` pixels a module,
// a quiet zone of four modules), for tests and printed riddle sheets. Throws
// std::invalid_argument for an empty text, a scale below 1 or a text too long.
Picture EncodeQr(const std::string& text, int scale = 8);

}  // namespace platform
