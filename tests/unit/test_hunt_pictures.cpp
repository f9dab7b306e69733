// PNG files of real QR codes for the scanner tests and the scripted service.
#include <fstream>
#include <string>

#include "engine/Picture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace hunt_test {

// The encoder delivers its output through a callback, which appends each piece to the string
// passed as context. The picture must hold four bytes per pixel in rows without padding, so a
// width of 640 gives a stride of 2560.
std::string PngBytes(const engine::Picture& picture) {
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
      },
      &out, picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4);
  return out;
}

// The temporary stream closes at the end of its statement, so the file is complete when the path
// is returned.
std::string WritePng(const engine::Picture& picture, const std::string& path) {
  std::ofstream(path, std::ios::binary) << PngBytes(picture);
  return path;
}

}  // namespace hunt_test
