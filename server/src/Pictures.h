#pragma once
#include <string>
#include <vector>

namespace hunt {

// A riddle card: the level in large letters and the question below, as PNG.
std::vector<unsigned char> RenderRiddlePicture(int level, const std::string& question);
// The payload as a printable QR code (PNG), `scale` pixels per module.
std::vector<unsigned char> RenderQrPng(const std::string& payload, int scale = 10);

}  // namespace hunt
