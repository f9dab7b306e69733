/*
 * Turns uploaded PNG or JPEG bytes into RGB pixels and draws printable labels with a level, a QR
 * code and a code to type. DecodeUpload answers with pixels or with a sentence for the user, while
 * the drawing functions throw when they fail. SheetPdf and SheetPng share one drawing routine that
 * works in A4 points; they differ in the surface it draws on, and both collect cairo's output in
 * memory.
 */
#include "console/Artwork.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <qrencode.h>

#include <cctype>
#include <memory>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// The decoder's own limit equals maxPictureSide; if only that were raised, stb_image would still
// refuse the larger pictures.
#define STBI_MAX_DIMENSIONS 6000
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace server {

// The checks run from cheap to costly: length, leading bytes, size in the header, then the full
// decoding. The first that fails gives the reason, and `pixels` is set only when all pass.
UploadCheck DecodeUpload(const std::string& bytes) {
  if (bytes.empty()) return {std::nullopt, "Choose a PNG or JPEG file."};
  if (bytes.size() > maxPictureBytes) return {std::nullopt, "The picture is larger than 3 MB."};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool png = bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
  const bool jpeg = bytes.size() > 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
  if (!png && !jpeg) return {std::nullopt, "The file is not a PNG or JPEG picture."};
  int w = 0, h = 0, channels = 0;
  // The cast cannot overflow, as the length is at most 3,145,728 bytes here.
  const int n = static_cast<int>(bytes.size());
  // The size is read from the header before any pixel is decoded.
  if (!stbi_info_from_memory(data, n, &w, &h, &channels)) return {std::nullopt, "The picture cannot be read."};
  // A small compressed file can unfold into a very large picture. This bound limits the decoded
  // copy to 6000 x 6000 x 3 = 108,000,000 bytes.
  if (w < 16 || h < 16 || w > maxPictureSide || h > maxPictureSide)
    return {std::nullopt, "The picture must be 16 to 6000 pixels wide and high."};
  // The last argument asks for three channels whatever the file has, so the buffer holds w * h * 3
  // bytes; `channels` still reports the file's own number.
  std::unique_ptr<unsigned char, void (*)(void*)> decoded(stbi_load_from_memory(data, n, &w, &h, &channels, 3),
                                                          stbi_image_free);
  if (!decoded) return {std::nullopt, "The picture is damaged and cannot be decoded."};
  Pixels p;
  p.width = w;
  p.height = h;
  p.rgb.assign(decoded.get(), decoded.get() + static_cast<size_t>(w) * h * 3);
  return {std::move(p), {}};
}

// Small and capital letters count alike. Another character counts 0 but still takes a place: "A-1"
// gives 10 x 1 + 0 x 2 + 1 x 3 = 13, so the digit is 3.
int CheckDigit(const std::string& payload) {
  long sum = 0, place = 1;
  for (char ch : payload) {
    const int c = std::toupper(static_cast<unsigned char>(ch));
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 0;
    sum += v * place++;
  }
  return static_cast<int>(sum % 10);
}

namespace {

// A4 in points.
constexpr double pageW = 595.28, pageH = 841.89;

// `y` is the baseline of the text, measured from the top of the page.
void Centred(cairo_t* cr, const std::string& text, double y, double size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  // A long hint is shortened to fit the page's width.
  std::string shown = text;
  cairo_text_extents_t e;
  cairo_text_extents(cr, shown.c_str(), &e);
  bool cut = false;
  // Leaves 40 points free on either side. Each round drops one whole UTF-8 character, its
  // continuation bytes first and then its lead byte, and measures again with the ellipsis
  // included.
  while (e.width > pageW - 80 && !shown.empty()) {
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty()) shown.pop_back();
    cut = true;
    cairo_text_extents(cr, (shown + "…").c_str(), &e);
  }
  if (cut) shown += "…";
  cairo_text_extents(cr, shown.c_str(), &e);
  // Ink may begin a little beside the drawing position; taking off x_bearing centres the visible
  // text.
  cairo_move_to(cr, (pageW - e.width) / 2 - e.x_bearing, y);
  cairo_show_text(cr, shown.c_str());
}

// One label in page units (points); the caller's surface scales it.
void DrawLabel(cairo_t* cr, const SheetEntry& e) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  Centred(cr, "Level " + std::to_string(e.level), 90, 44, true);
  if (!e.hint.empty()) Centred(cr, e.hint, 130, 16, false);

  QRcode* code = QRcode_encodeString8bit(e.payload.c_str(), 0, QR_ECLEVEL_M);
  if (!code) throw std::runtime_error("QR encoding failed");
  // Scanners need a light margin of four modules round the code. It is part of the 400 points: a
  // code 21 modules wide gets modules of 400 / 29, about 13.8 points.
  const int n = code->width, quiet = 4;
  const double side = 400, module = side / (n + 2 * quiet), left = (pageW - side) / 2, top = 160;
  cairo_save(cr);
  // Sharp module edges: a picture of the code must not smooth them into grey.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // The low bit of each byte marks a dark module. The squares gather in one path that is filled
  // once, and the path keeps its own coordinates, so the code can be freed before the fill.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1)
        cairo_rectangle(cr, left + (x + quiet) * module, top + (y + quiet) * module, module, module);
  QRcode_free(code);
  cairo_fill(cr);
  cairo_restore(cr);

  Centred(cr, "Code  " + e.answer, top + side + 50, 30, true);
  Centred(cr, "Check digit  " + std::to_string(CheckDigit(e.payload)), top + side + 90, 20, false);
  Centred(cr, "Scan the QR code with the hunt app, or type the code.", top + side + 130, 13, false);
  cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
  Centred(cr, e.eventName + " · riddle " + std::to_string(e.riddleId) + " · " + e.payload, pageH - 40, 10, false);
}

// Cairo hands its output over in pieces, so each call adds to the vector that `closure` points to.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<unsigned char> SheetPdf(const std::vector<SheetEntry>& entries) {
  std::vector<unsigned char> out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &out, pageW, pageH);
  cairo_t* cr = cairo_create(surface);
  for (const auto& e : entries) {
    DrawLabel(cr, e);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through Append, so `out` is complete, and the status
  // final, only after this call.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("the sheet could not be drawn");
  return out;
}

std::vector<unsigned char> SheetPng(const SheetEntry& entry) {
  constexpr int w = 1240, h = 1754;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  // Scales points to pixels, 1240 / 595.28 or about 2.08, so that DrawLabel can use the same
  // coordinates as for the PDF.
  cairo_scale(cr, w / pageW, h / pageH);
  DrawLabel(cr, entry);
  cairo_destroy(cr);
  std::vector<unsigned char> out;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, Append, &out);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("the label could not be drawn");
  return out;
}

}  // namespace server
