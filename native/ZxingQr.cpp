/*
 * Reads QR codes with ZXing and draws them with libqrencode. DecodeQr makes a single attempt on an
 * engine picture, while the library object serves the frame decoder, which picks the effort of
 * each attempt through its options. Both reading paths hand ZXing a view of the caller's pixels
 * without copying them, so sizes are checked first. Only an inverted retry works on a copy.
 */
#include "native/ZxingQr.h"

#include <qrencode.h>

// Decoded text as UTF-8.
#define ZX_USE_UTF8

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace native {
using namespace engine;

std::optional<std::string> DecodeQr(const Picture& rgba) {
  if (rgba.Empty()) throw std::invalid_argument("DecodeQr: empty picture");
  const auto pixels = static_cast<std::size_t>(rgba.width) * static_cast<std::size_t>(rgba.height);
  if (rgba.rgba.size() != pixels * 4)
    throw std::invalid_argument("DecodeQr: pixel data does not match the picture size");

  // RGBX makes ZXing skip the fourth byte, so transparency plays no part in reading.
  ZXing::ImageView view(rgba.rgba.data(), rgba.width, rgba.height, ZXing::ImageFormat::RGBX);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  return result.text();
}

namespace {

// Holds no state, so one shared instance can serve every reader.
class ZXingLibrary : public scan::QrLibrary {
 public:
  std::optional<std::string> Read(const scan::QrPicture& picture, const scan::QrReadOptions& options) const override {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 ||
        (picture.channels != 1 && picture.channels != 4))
      throw std::invalid_argument("ZXingQr: no pixels");
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(options.tryHarder)
        .setTryRotate(options.tryRotate)
        .setTryDownscale(options.tryDownscale);
    // Thresholding 0 against the rest keeps black as it came.
    if (options.asItIs) hints.setBinarizer(ZXing::Binarizer::BoolCast);
    const auto format = picture.channels == 4 ? ZXing::ImageFormat::RGBX : ZXing::ImageFormat::Lum;
    ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(picture.pixels, picture.width, picture.height, format), hints);
    if (result.isValid()) return result.text();
    if (!options.tryInvert) return std::nullopt;
    // Reached only after the picture itself gave nothing, so the copy and the second read cost
    // time on misses alone.
    const std::size_t bytes = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                              static_cast<std::size_t>(picture.channels);
    std::vector<std::uint8_t> turned(picture.pixels, picture.pixels + bytes);
    // Each colour byte is mirrored, 0 to 255 and 200 to 55. With four channels, bytes 3, 7, 11 and
    // so on are the unused ones and stay as they are.
    for (std::size_t i = 0; i < bytes; ++i)
      if (picture.channels == 1 || i % 4 != 3) turned[i] = static_cast<std::uint8_t>(255 - turned[i]);
    result = ZXing::ReadBarcode(ZXing::ImageView(turned.data(), picture.width, picture.height, format), hints);
    if (!result.isValid()) return std::nullopt;
    return result.text();
  }
};

}  // namespace

// Built at the first call and kept until the program ends, so holding the reference is fine.
const scan::QrLibrary& ZXingQr() {
  static const ZXingLibrary library;
  return library;
}

Picture EncodeQr(const std::string& text, int scale) {
  if (scale < 1) throw std::invalid_argument("EncodeQr: scale must be at least 1");
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw std::invalid_argument("EncodeQr: nothing to encode");

  // The bytes are encoded as given, with their length, so zero bytes are allowed. The unique_ptr
  // frees the code on every way out.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) throw std::invalid_argument("EncodeQr: text does not fit in a QR code");

  constexpr int kQuiet = 4;
  // The smallest full QR code has 21 modules a side: with the margins that is 29, and at scale 8
  // the picture is 232 pixels wide.
  const int modules = code->width + 2 * kQuiet;
  Picture pic;
  pic.width = pic.height = modules * scale;
  // Everything starts white and opaque, so only dark modules need drawing and alpha is left alone.
  pic.rgba.assign(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 4, 255);
  for (int my = 0; my < code->width; ++my) {
    for (int mx = 0; mx < code->width; ++mx) {
      // libqrencode keeps the colour in the lowest bit of each module's byte, 1 for dark; the
      // other bits describe the module's role.
      if (!(code->data[my * code->width + mx] & 1)) continue;
      // At scale 8 module 0 covers pixels 32 to 39, just past the quiet zone.
      for (int y = (my + kQuiet) * scale; y < (my + kQuiet + 1) * scale; ++y) {
        std::uint8_t* row = pic.rgba.data() + (static_cast<std::size_t>(y) * pic.width) * 4;
        for (int x = (mx + kQuiet) * scale; x < (mx + kQuiet + 1) * scale; ++x) {
          row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
        }
      }
    }
  }
  return pic;
}

}  // namespace native
