/*
 * Draws riddle cards and QR codes into an RGB canvas in memory and returns them as PNG bytes. The
 * riddle card has two forms, chosen at build time: with HUNTSERVER_FONT_SANS defined, the
 * typefaces are embedded in the program and RenderCard draws a framed card with smooth text;
 * otherwise a plainer card uses the quad font. Drawing is in painter's order, later calls covering
 * earlier ones, so the order of calls in a card matters. Canvas clips to its own edges, which lets
 * the drawing code pass boxes and glyphs that reach outside.
 */
#include "pages/Pictures.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>
#ifdef HUNTSERVER_FONT_SANS
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#endif
#pragma GCC diagnostic pop

#ifdef HUNTSERVER_FONT_SANS
// The riddle cards' typefaces, built into the program so that every card is drawn alike.
asm(".section .rodata\n"
    ".balign 16\n"
    "hunt_font_sans:\n"
    ".incbin \"" HUNTSERVER_FONT_SANS
    "\"\n"
    ".balign 16\n"
    "hunt_font_serif_bold:\n"
    ".incbin \"" HUNTSERVER_FONT_SERIF_BOLD
    "\"\n"
    ".previous\n");
// C linkage keeps these names unmangled, so that they match the labels in the assembly above. The
// bytes live as long as the program, which Font depends on.
extern "C" const unsigned char hunt_font_sans[];
extern "C" const unsigned char hunt_font_serif_bold[];
#endif

namespace server {

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Pixels are stored row by row from the top, three bytes each with no padding, so pixel (x, y)
// starts at (y * w + x) * 3. Png and the drawing methods all depend on this layout. The size is
// worked out in int, so width * height * 3 has to fit in one; a 720 by 960 card takes 2,073,600
// bytes.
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
  // The right and bottom edges are exclusive, so boxes that share an edge neither overlap nor
  // leave a gap. The box is cut to the canvas first, and one that is empty or turned round draws
  // nothing.
  void Fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        auto* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
        p[0] = r, p[1] = g, p[2] = b;
      }
  }
  // Lays `c` over the pixel with coverage `a` (0 to 1).
  void Blend(int x, int y, Rgb c, float a) {
    // Callers pass raw coverage, which may be negative or above 1: Shape's values run far past
    // both ends away from an edge. Anything at or below 0 leaves the pixel alone, and the rest is
    // capped at 1.
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    a = std::min(a, 1.0f);
    auto* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
    // Moves each channel the fraction `a` of the way to the new colour: 100 under 200 at 0.25
    // becomes 125.
    p[0] = static_cast<unsigned char>(std::lround(p[0] + (c.r - p[0]) * a));
    p[1] = static_cast<unsigned char>(std::lround(p[1] + (c.g - p[1]) * a));
    p[2] = static_cast<unsigned char>(std::lround(p[2] + (c.b - p[2]) * a));
  }
  // A shape given by its signed distance (negative inside), drawn with smooth edges:
  // filled, or as a line of `stroke` pixels along its outline.
  template <class Distance>
  void Shape(int x0, int y0, int x1, int y1, Distance d, Rgb c, float stroke = 0) {
    // The box only limits which pixels are tried. It must leave room for the soft edge and half
    // the stroke outside the shape, or the outline is cut off straight.
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
        // The distance is taken at the pixel's centre. When filling, a centre on the edge gets
        // coverage 0.5, half a pixel inside gets 1 and half a pixel outside gets 0. For a stroke
        // of 6, coverage is full up to 2.5 pixels either side of the outline and gone at 3.5.
        const float dist = d(x + 0.5f, y + 0.5f);
        Blend(x, y, c, stroke > 0 ? stroke / 2 + 0.5f - std::abs(dist) : 0.5f - dist);
      }
  }
  // Text from the quad font, scaled; only ASCII shows.
  void Text(const std::string& text, float x, float y, float scale, unsigned char r, unsigned char g,
            unsigned char b) {
    std::string ascii;
    // Works byte by byte, so a character that takes two bytes in UTF-8 shows as two question
    // marks.
    for (char c : text) ascii.push_back(static_cast<unsigned char>(c) < 128 ? c : '?');
    // The buffer is sized generously per character, because each one is made of several quads of
    // 64 bytes. The extra 1000 bytes give short and empty texts room.
    std::vector<char> buffer(ascii.size() * 300 + 1000);
    int quads =
        stb_easy_font_print(0, 0, ascii.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    // A quad is four vertices of 16 bytes: three floats for the position and four bytes of colour.
    // The first vertex and the third, at byte 32, are opposite corners, which is enough to fill
    // the rectangle; the colour bytes are ignored in favour of r, g and b.
    for (int q = 0; q < quads; ++q) {
      const float* v0 = reinterpret_cast<const float*>(buffer.data() + q * 64);
      const float* v2 = reinterpret_cast<const float*>(buffer.data() + q * 64 + 32);
      Fill(static_cast<int>(std::lround(x + v0[0] * scale)), static_cast<int>(std::lround(y + v0[1] * scale)),
           static_cast<int>(std::lround(x + v2[0] * scale)), static_cast<int>(std::lround(y + v2[1] * scale)),
           r, g, b);
    }
  }
  // The encoder hands over its output through the callback, which appends to `out`, so the result
  // is right whether the data comes in one piece or several. An empty result is taken as failure
  // and thrown.
  std::vector<unsigned char> Png() const {
    std::vector<unsigned char> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          auto* o = static_cast<std::vector<unsigned char>*>(ctx);
          auto* d = static_cast<unsigned char*>(data);
          o->insert(o->end(), d, d + size);
        },
        &out, w, h, 3, rgb.data(), w * 3);
    if (out.empty()) throw std::runtime_error("PNG encoding failed");
    return out;
  }
};

// The picture scaled to fit the box (its whole, centred), sampled bilinearly.
void DrawPicture(Canvas& c, const Pixels& p, int x0, int y0, int x1, int y1) {
  // The smaller of the two ratios keeps the whole picture inside the box. A 1200 by 600 picture in
  // the box 60,130 to 660,520 gets min(0.5, 0.65) = 0.5, so it is drawn 600 by 300 with its top at
  // 130 + 90 / 2 = 175. The picture must be at least one pixel each way; the space left around it
  // keeps what was drawn before.
  const float scale = std::min(static_cast<float>(x1 - x0) / p.width, static_cast<float>(y1 - y0) / p.height);
  // A very long, thin picture could round down to no height or width at all, so at least one pixel
  // is kept.
  const int w = std::max(1, static_cast<int>(p.width * scale)), h = std::max(1, static_cast<int>(p.height * scale));
  const int left = x0 + (x1 - x0 - w) / 2, top = y0 + (y1 - y0 - h) / 2;
  // Sampling reaches one pixel past the picture at its edges; clamping repeats the border pixel
  // there instead of reading outside the data.
  auto at = [&](int x, int y, int k) {
    x = std::clamp(x, 0, p.width - 1), y = std::clamp(y, 0, p.height - 1);
    return static_cast<float>(p.rgb[static_cast<size_t>((y * p.width + x) * 3 + k)]);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Maps the centre of the target pixel back to the picture, where whole numbers are pixel
      // centres. At scale 0.5, target 0 lands on 0.5, halfway between source pixels 0 and 1.
      // Without the two halves the picture would shift slightly.
      const float sx = (x + 0.5f) / scale - 0.5f, sy = (y + 0.5f) / scale - 0.5f;
      // When enlarging, the first positions are negative, and a plain cast would round them
      // towards zero. With floor, -0.25 gives pixel -1 and fraction 0.75, so the fractions stay
      // between 0 and 1.
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      const float fx = sx - ix, fy = sy - iy;
      unsigned char v[3];
      for (int k = 0; k < 3; ++k) {
        const float top_ = at(ix, iy, k) + (at(ix + 1, iy, k) - at(ix, iy, k)) * fx;
        const float bottom = at(ix, iy + 1, k) + (at(ix + 1, iy + 1, k) - at(ix, iy + 1, k)) * fx;
        v[k] = static_cast<unsigned char>(std::lround(std::clamp(top_ + (bottom - top_) * fy, 0.0f, 255.0f)));
      }
      c.Fill(left + x, top + y, left + x + 1, top + y + 1, v[0], v[1], v[2]);
    }
}

// The words of `text` in lines, broken between words where `fits` says a line
// would be too long (a word too long for any line stands alone).
template <typename Fits>
std::vector<std::string> BreakLines(const std::string& text, Fits&& fits) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flush = [&] {
    if (word.empty()) return;
    std::string candidate = line.empty() ? word : line + " " + word;
    // The check is skipped for the first word of a line, since there is nothing to break before
    // it. That is how an overlong word ends up alone rather than after an empty line.
    if (!line.empty() && !fits(candidate)) {
      lines.push_back(line);
      line = word;
    } else {
      line = std::move(candidate);
    }
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n')
      flush();
    else
      word.push_back(c);
  }
  // The last word has no space after it, so it has to be flushed here before the open line is
  // stored.
  flush();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

#ifndef HUNTSERVER_FONT_SANS
// The width is counted in bytes, which suits the quad font because Text draws one character for
// each byte.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  return BreakLines(text, [&](const std::string& line) { return line.size() <= width; });
}
#endif

#ifdef HUNTSERVER_FONT_SANS

// The code points of a UTF-8 text; a broken sequence reads as U+FFFD.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The number of bytes to follow, read from the top bits of the first byte; -1 marks a byte
    // that cannot start a sequence. For the bytes C3 A9 this gives 1, and the loop below builds 3
    // * 64 + 0x29 = 0xE9.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text
    // counts as broken.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      ok = (n >> 6) == 2;
      cp = (cp << 6) | (n & 0x3f);
    }
    out.push_back(ok ? cp : U'\uFFFD');
    // After a broken sequence only one byte is skipped, so a good character right after it is
    // still read. One damaged character may therefore give several U+FFFD.
    i += ok ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

// Measures and draws UTF-8 text at a size given in pixels per em. The font data is not copied: it
// has to outlive the object.
class Font {
 public:
  explicit Font(const unsigned char* data) {
    if (!stbtt_InitFont(&info_, data, stbtt_GetFontOffsetForIndex(data, 0)))
      throw std::runtime_error("the built-in riddle card font cannot be read");
  }
  // Adds up advances and kerning exactly as Draw moves its pen. The two must stay in step, or
  // centred text drifts off centre and lines run wider than Lines allowed.
  float Width(std::string_view text, float px) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&info_, px);
    float x = 0;
    const auto cps = CodePoints(text);
    for (size_t i = 0; i < cps.size(); ++i) {
      int advance = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&info_, static_cast<int>(cps[i]), &advance, &lsb);
      x += advance * scale;
      if (i + 1 < cps.size())
        x += stbtt_GetCodepointKernAdvance(&info_, static_cast<int>(cps[i]), static_cast<int>(cps[i + 1])) *
             scale;
    }
    return x;
  }
  // Anti-aliased, placed to the sub-pixel, from its left end at the baseline.
  void Draw(Canvas& c, std::string_view text, float x, float baseline, float px, Rgb colour) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&info_, px);
    const auto cps = CodePoints(text);
    std::vector<unsigned char> glyph;
    for (size_t i = 0; i < cps.size(); ++i) {
      const int cp = static_cast<int>(cps[i]);
      // The fraction of the pen's position is drawn into the glyph itself and its whole part is
      // added as an offset below. Rounding each glyph to a full pixel would make the spacing
      // uneven. The baseline is rounded, so all glyphs of a line sit on the same row.
      const float shift = x - std::floor(x);
      int x0, y0, x1, y1;
      stbtt_GetCodepointBitmapBoxSubpixel(&info_, cp, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
      const int gw = x1 - x0, gh = y1 - y0;
      // A space has no bitmap, yet still has to move the pen, so only the drawing is skipped.
      if (gw > 0 && gh > 0) {
        glyph.assign(static_cast<size_t>(gw * gh), 0);
        stbtt_MakeCodepointBitmapSubpixel(&info_, glyph.data(), gw, gh, gw, scale, scale, shift, 0, cp);
        const int ox = static_cast<int>(std::floor(x)) + x0,
                  oy = static_cast<int>(std::lround(baseline)) + y0;
        for (int gy = 0; gy < gh; ++gy)
          for (int gx = 0; gx < gw; ++gx)
            c.Blend(ox + gx, oy + gy, colour, glyph[static_cast<size_t>(gy * gw + gx)] / 255.0f);
      }
      int advance = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&info_, cp, &advance, &lsb);
      x += advance * scale;
      if (i + 1 < cps.size())
        x += stbtt_GetCodepointKernAdvance(&info_, cp, static_cast<int>(cps[i + 1])) * scale;
    }
  }
  void Centred(Canvas& c, std::string_view text, float centre, float baseline, float px, Rgb colour) const {
    Draw(c, text, centre - Width(text, px) / 2, baseline, px, colour);
  }
  // Lines no wider than `width` pixels, broken between words (a word wider than that stands alone).
  std::vector<std::string> Lines(const std::string& text, float px, float width) const {
    return BreakLines(text, [&](const std::string& line) { return Width(line, px) <= width; });
  }

 private:
  stbtt_fontinfo info_{};
};

// The colours of the built-in riddle cards (scripts/gen-riddle-pictures).
constexpr Rgb kInk{0x2b, 0x1d, 0x0e}, kBrown{0x7a, 0x4a, 0x1e}, kSaffron{0xe0, 0x89, 0x2b},
    kPaper{0xff, 0xf8, 0xe6};

// Signed distance to a box with corners of radius `r`, for Canvas::Shape. The box is shrunk by
// `r`, the distance to that is taken, and `r` is subtracted again. For 22,22 to 697,937 with
// radius 26, the middle of the left side gives 26 - 26 = 0, on the outline, and the centre gives
// -311.5 - 26 = -337.5.
float RoundedBox(float x, float y, float x0, float y0, float x1, float y1, float r) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
  const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Draws from back to front: paper, frames, corner diamonds, heading, then the picture or
// medallion, the question and the closing hint. `picture` may be null. Positions are fixed pixels
// for a 720 by 960 card, so changing W or H means moving everything else too.
std::vector<unsigned char> RenderCard(int level, const std::string& question, const Pixels* picture) {
  // Set up on the first card and kept for later ones. If reading a font throws, the next call
  // tries again.
  static const Font sans(hunt_font_sans), serif(hunt_font_serif_bold);
  constexpr int W = 720, H = 960;
  Canvas c(W, H, 0, 0, 0);
  // Paper shading from top to bottom, as the built-in cards have it.
  for (int y = 0; y < H; ++y) {
    const float t = static_cast<float>(y) / (H - 1);
    c.Fill(0, y, W, y + 1, static_cast<unsigned char>(std::lround(0xfb + (0xef - 0xfb) * t)),
           static_cast<unsigned char>(std::lround(0xf3 + (0xdc - 0xf3) * t)),
           static_cast<unsigned char>(std::lround(0xde + (0xb0 - 0xde) * t)));
  }
  c.Shape(
      0, 0, W, H, [](float x, float y) { return RoundedBox(x, y, 22, 22, 697, 937, 26); }, kBrown, 6);
  c.Shape(
      0, 0, W, H, [](float x, float y) { return RoundedBox(x, y, 38, 38, 681, 921, 18); }, kBrown, 2);
  for (const auto& [cx, cy] : {std::pair{38.0f, 38.0f}, {681.0f, 38.0f}, {38.0f, 922.0f}, {681.0f, 922.0f}}) {
    // The sum of the two offsets grows faster than the true distance to a slanted edge, by the
    // root of 2. Dividing by 1.414 corrects that, so the soft edge and outline have the same width
    // as on the other shapes.
    auto diamond = [cx, cy](float x, float y) { return (std::abs(x - cx) + std::abs(y - cy) - 14) / 1.414f; };
    c.Shape(static_cast<int>(cx) - 16, static_cast<int>(cy) - 16, static_cast<int>(cx) + 17,
            static_cast<int>(cy) + 17, diamond, kSaffron);
    c.Shape(static_cast<int>(cx) - 16, static_cast<int>(cy) - 16, static_cast<int>(cx) + 17,
            static_cast<int>(cy) + 17, diamond, kBrown, 2);
  }
  serif.Centred(c, "Level " + std::to_string(level), W / 2.0f, 106, 48, kBrown);

  if (picture) {
    DrawPicture(c, *picture, 60, 130, 660, 520);
  } else {
    // The medallion carries the level's number where a built-in card has its drawing.
    auto medallion = [](float x, float y) { return std::hypot(x - 360, y - 238) - 102; };
    // The box reaches at least 110 pixels from the centre at 360,238, beyond the radius of 102 and
    // its outline, which fades out at 104.
    c.Shape(250, 128, 471, 349, medallion, kPaper);
    c.Shape(250, 128, 471, 349, medallion, kBrown, 3);
    c.Shape(
        250, 128, 471, 349, [](float x, float y) { return std::hypot(x - 360, y - 238) - 92; }, kSaffron, 2);
    serif.Centred(c, std::to_string(level), W / 2.0f, 238 + 42, 118, kBrown);

    // A rule in two parts, from 150 to 310 and from 410 to 570, with a gap for the small diamond
    // drawn next. The distance 99 simply means far outside, so nothing is painted there. Row 368
    // is covered fully and the rows above and below by half, which makes the line two pixels
    // thick.
    c.Shape(
        140, 360, 580, 377,
        [](float x, float y) {
          const float line = std::abs(y - 368.5f) - 1;
          return x < 150 || x > 570 || (x > 310 && x < 410) ? 99.0f : line;
        },
        kBrown);
    c.Shape(
        345, 353, 376, 384,
        [](float x, float y) { return (std::abs(x - 360) + std::abs(y - 368) - 10) / 1.414f; }, kSaffron);
  }

  // The question, as large as fits the card's middle (600 by 440 pixels, or what the picture
  // leaves), centred line by line.
  const float boxTop = picture ? 536 : 396, boxHeight = picture ? 300 : 440;
  float px = picture ? 34 : 42;
  std::vector<std::string> lines;
  // Tries sizes downwards until the lines fit the height, breaking the text anew each time because
  // smaller letters fit more words. At 42 a line takes 57.14 pixels, so seven fit into 440. If
  // even 19 is too large, the loop ends at 18 with the lines broken for 19, which are no wider at
  // the smaller size.
  for (; px > 18; px -= 1) {
    lines = sans.Lines(question, px, 600);
    if (lines.size() * (px * 1.17f + 8) <= boxHeight) break;
  }
  const float step = px * 1.17f + 8;
  // Centres the block of lines in the box, then moves down from its top to the first baseline.
  // Three lines at 42 give 396 + (440 - 171.42) / 2 + 39.06, about 569.
  float baseline = boxTop + (boxHeight - lines.size() * step) / 2 + px * 0.93f;
  for (const std::string& line : lines) {
    if (baseline > boxTop + boxHeight) break;
    sans.Centred(c, line, W / 2.0f, baseline, px, kInk);
    baseline += step;
  }
  sans.Centred(c, "Scan the QR code you find there,", W / 2.0f, 850, 25, kBrown);
  sans.Centred(c, "or type the code printed under it.", W / 2.0f, 882, 25, kBrown);
  return c.Png();
}

#endif

}  // namespace

// The caller gets PNG bytes in either build, but the cards differ in size: 720 by 960 with the
// typefaces and 800 by 600 without. `picture` may be null; when given, it takes up part of the
// space and leaves less for the question.
std::vector<unsigned char> RenderRiddlePicture(int level, const std::string& question, const Pixels* picture) {
#ifdef HUNTSERVER_FONT_SANS
  return RenderCard(level, question, picture);
#else
  // Without the typefaces at build time: a plain card in the quad font.
  Canvas c(800, 600, 250, 244, 228);
  c.Fill(0, 0, 800, 110, 40, 60, 110);
  c.Fill(16, 126, 784, 584, 255, 252, 242);
  c.Text("LEVEL " + std::to_string(level), 40, 22, 6.0f, 255, 214, 90);
  float y = 160;
  if (picture) {
    DrawPicture(c, *picture, 16, 126, 784, 400);
    y = 420;
  }
  for (auto& line : Wrap(question, 30)) {
    // Stops before the text leaves the light panel, dropping the remaining lines. Starting at 160,
    // nine lines fit, the last at 528; below a picture, starting at 420, only three do.
    if (y > 540) break;
    c.Text(line, 48, y, 3.5f, 30, 30, 40);
    y += 46;
  }
  return c.Png();
#endif
}

// `scale` is the side of one module in pixels and has to be positive. The payload is passed as a C
// string, so it ends at the first zero byte. Version 0 lets the library choose the smallest symbol
// that holds the data at error correction level M; a payload too long for any symbol gives null
// and is thrown as an error.
std::vector<unsigned char> RenderQrPng(const std::string& payload, int scale) {
  QRcode* code = QRcode_encodeString8bit(payload.c_str(), 0, QR_ECLEVEL_M);
  if (!code) throw std::runtime_error("QR encoding failed");
  // The quiet zone of four light modules on each side, which scanners need to find the symbol. A
  // symbol of 21 modules at scale 8 becomes (21 + 8) * 8 = 232 pixels square.
  const int border = 4;
  int n = code->width;
  Canvas c((n + 2 * border) * scale, (n + 2 * border) * scale, 255, 255, 255);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1)
        c.Fill((x + border) * scale, (y + border) * scale, (x + border + 1) * scale, (y + border + 1) * scale,
               0, 0, 0);
  // The symbol belongs to this function and is released only after its last module has been read;
  // the canvas holds its own pixels.
  QRcode_free(code);
  return c.Png();
}

}  // namespace server
