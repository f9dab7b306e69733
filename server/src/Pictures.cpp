/*
 * Draws pictures in memory and hands them back as PNG bytes. Both public functions start from a
 * Canvas filled with its background, paint filled rectangles on it and finish with Png(). Text
 * goes the same way, because the font yields quads, so the clipping in Fill covers all painting
 * after the constructor. A failed QR or PNG encoding comes out as std::runtime_error.
 */
#include "Pictures.h"

#include <qrencode.h>

#include <cmath>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace hunt {

namespace {

struct Canvas {
  int w, h;
  std::vector<unsigned char> rgb;
  Canvas(int width, int height, unsigned char r, unsigned char g, unsigned char b)
      : w(width), h(height), rgb(static_cast<size_t>(width * height * 3)) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = r;
      rgb[i + 1] = g;
      rgb[i + 2] = b;
    }
  }
  void Fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
    // The right and bottom edges are exclusive. Clipping keeps the index below within rgb, so text
    // that runs off the canvas is cut, and a rectangle wholly outside paints nothing.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        auto* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
        p[0] = r, p[1] = g, p[2] = b;
      }
  }
  // Text from the quad font, scaled; only ASCII shows.
  void Text(const std::string& text, float x, float y, float scale, unsigned char r, unsigned char g,
            unsigned char b) {
    std::string ascii;
    for (char c : text) ascii.push_back(static_cast<unsigned char>(c) < 128 ? c : '?');
    // The font stops adding quads when the buffer is full, so a smaller one would cut long text
    // short.
    std::vector<char> buffer(ascii.size() * 300 + 1000);
    int quads =
        stb_easy_font_print(0, 0, ascii.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    for (int q = 0; q < quads; ++q) {
      // A quad is four 16-byte vertices; vertex 0 is one corner and vertex 2, at byte 32, the
      // opposite one.
      const float* v0 = reinterpret_cast<const float*>(buffer.data() + q * 64);
      const float* v2 = reinterpret_cast<const float*>(buffer.data() + q * 64 + 32);
      Fill(static_cast<int>(std::lround(x + v0[0] * scale)), static_cast<int>(std::lround(y + v0[1] * scale)),
           static_cast<int>(std::lround(x + v2[0] * scale)), static_cast<int>(std::lround(y + v2[1] * scale)),
           r, g, b);
    }
  }
  std::vector<unsigned char> Png() const {
    std::vector<unsigned char> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          auto* o = static_cast<std::vector<unsigned char>*>(ctx);
          auto* d = static_cast<unsigned char*>(data);
          o->insert(o->end(), d, d + size);
        },
        &out, w, h, 3, rgb.data(), w * 3);
    // The encoder's return value is not read; no output at all is the sign of failure.
    if (out.empty()) throw std::runtime_error("PNG encoding failed");
    return out;
  }
};

std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line, word;
  // Moves the finished word to the line, counting bytes. At width 30 a line of 24 takes a word of
  // 5 (24 + 1 + 5 = 30), but a word of 6 starts a new line. A word longer than the width stays
  // whole on its own line.
  auto flush = [&] {
    if (word.empty()) return;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n')
      flush();
    else
      word.push_back(c);
  }
  // The last word has no blank after it to flush it.
  flush();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<unsigned char> RenderRiddlePicture(int level, const std::string& question) {
  Canvas c(800, 600, 250, 244, 228);
  c.Fill(0, 0, 800, 110, 40, 60, 110);
  c.Fill(16, 126, 784, 584, 255, 252, 242);
  c.Text("LEVEL " + std::to_string(level), 40, 22, 6.0f, 255, 214, 90);
  float y = 160;
  for (auto& line : Wrap(question, 30)) {
    // Nine lines fit, at y = 160 to 528; the tenth would be at 574, so the rest of a long question
    // is left out.
    if (y > 540) break;
    c.Text(line, 48, y, 3.5f, 30, 30, 40);
    y += 46;
  }
  return c.Png();
}

std::vector<unsigned char> RenderQrPng(const std::string& payload, int scale) {
  // Version 0 lets the library pick the smallest symbol that holds the payload, which ends at its
  // first zero byte.
  QRcode* code = QRcode_encodeString8bit(payload.c_str(), 0, QR_ECLEVEL_M);
  if (!code) throw std::runtime_error("QR encoding failed");
  // Quiet zone in modules on each side, which scanners need: 21 modules at scale 10 make (21 + 8)
  // * 10 = 290 pixels.
  const int border = 4;
  int n = code->width;
  Canvas c((n + 2 * border) * scale, (n + 2 * border) * scale, 255, 255, 255);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1)
        c.Fill((x + border) * scale, (y + border) * scale, (x + border + 1) * scale, (y + border + 1) * scale,
               0, 0, 0);
  QRcode_free(code);
  return c.Png();
}

}  // namespace hunt
