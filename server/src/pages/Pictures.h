#pragma once
#include <string>
#include <vector>

namespace server {

// Decoded pixels, three bytes a pixel, row by row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// A riddle card: the level in large letters and the question below, as PNG; with a
// picture, the picture fills the card's upper part and the question stands under it.
std::vector<unsigned char> RenderRiddlePicture(int level, const std::string& question,
                                               const Pixels* picture = nullptr);
// The payload as a printable QR code (PNG), `scale` pixels per module.
std::vector<unsigned char> RenderQrPng(const std::string& payload, int scale = 10);

}  // namespace server
