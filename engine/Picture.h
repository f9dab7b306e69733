#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A decoded picture: RGBA, one byte per channel, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
};

using PicturePtr = std::shared_ptr<const Picture>;

// Decodes PNG/JPEG bytes; returns null for anything that is not a picture.
PicturePtr DecodePicture(const std::string& bytes);
PicturePtr LoadPictureFile(const std::string& path);

}  // namespace engine
