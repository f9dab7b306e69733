/*
 * Turns image bytes, from memory or a file, into shared RGBA pixels by means of stb_image, whose
 * implementation is compiled in here. A failure at any stage gives null.
 */
#include "engine/Picture.h"

#include <climits>
#include <cstdio>
#include <iterator>

// Pictures come from the web service too; refuse sizes whose pixels would not fit in memory.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace engine {

PicturePtr DecodePicture(const std::string& bytes) {
  // stb_image takes the length as an int, so a larger size could not be passed on.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) return nullptr;
  auto pic = std::make_shared<Picture>();
  pic->width = w;
  pic->height = h;
  // The final 4 in the load call asks for four channels whatever the source has: 100 by 50 gives
  // 20000 bytes.
  pic->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return pic;
}

PicturePtr LoadPictureFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return nullptr;
  std::string bytes;
  char buf[8192];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
  // fread returns 0 both at the end and on an error; only ferror, asked before fclose, tells them
  // apart.
  const bool bad = std::ferror(in) != 0;
  std::fclose(in);
  if (bad) return nullptr;
  return DecodePicture(bytes);
}

}  // namespace engine
