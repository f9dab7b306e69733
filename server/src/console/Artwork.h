#pragma once
// What the console draws and reads for riddles: uploaded pictures checked by decoding them,
// and the printable sheet of QR codes (PDF pages and PNGs, drawn with cairo).
#include "pages/Pictures.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

constexpr size_t maxPictureBytes = 3 * 1024 * 1024;
constexpr int maxPictureSide = 6000;

// The picture decoded (PNG or JPEG only), or why it is refused.
struct UploadCheck {
  std::optional<Pixels> pixels;
  std::string problem;
};
UploadCheck DecodeUpload(const std::string& bytes);

// The digit a helper reads out to confirm a code: the sum of each character's value
// (0-9, then A-Z as 10-35) times its place from 1, modulo 10.
int CheckDigit(const std::string& payload);

struct SheetEntry {
  int level = 0;
  long long riddleId = 0;
  std::string payload, answer, hint, eventName;
};

// One A4 page a riddle.
std::vector<unsigned char> SheetPdf(const std::vector<SheetEntry>& entries);
// One riddle's label as a PNG, 1240 by 1754 pixels (A4 at 150 dpi).
std::vector<unsigned char> SheetPng(const SheetEntry& entry);

}  // namespace server
