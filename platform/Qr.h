#pragma once
#include <optional>
#include <string>

#include "platform/Picture.h"

namespace platform {

// One decoding attempt with default settings; nullopt when no QR code is found.
std::optional<std::string> DecodeQr(const Picture& rgba);

// Renders `text` as a QR code picture (black on white, `scale` pixels a module,
// a quiet zone of four modules), for tests and printed riddle sheets.
Picture EncodeQr(const std::string& text, int scale = 8);

}  // namespace platform
