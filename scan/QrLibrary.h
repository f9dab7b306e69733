#pragma once
// What the frame steps need of a QR library: read the code in one picture they
// propose. Natively it is ZXing-cpp; in the page's worker, ZXing-cpp built to
// WebAssembly (zxing-wasm). Both get the same pictures with the same options.
#include <cstdint>
#include <optional>
#include <string>

namespace scan {

// A picture handed to the library: rows top to bottom without gaps, one byte a
// pixel (grey, 0 black) or four (RGBA).
struct QrPicture {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int channels = 1;
};

struct QrReadOptions {
  // The picture is black and white already (0 black, anything else white) and is
  // read as it is; otherwise the library picks black and white itself.
  bool asItIs = false;
  // Corner marks looked for on every third line rather than on lines spread by
  // the picture's height: small codes in tall pictures.
  bool tryHarder = false;
  // Also read the picture turned over (light modules on a dark ground).
  bool tryInvert = false;
  bool tryRotate = false;
  // Also read smaller copies of the picture.
  bool tryDownscale = false;
};

class QrLibrary {
 public:
  virtual ~QrLibrary() = default;
  // The text of the QR code the picture shows, nullopt when none is read. Throws
  // std::invalid_argument for a picture without pixels.
  virtual std::optional<std::string> Read(const QrPicture& picture, const QrReadOptions& options) const = 0;
};

}  // namespace scan
