/*
 * Fills the gaps in a set of facilities with desktop implementations and adapts the ZXing frame
 * decoder to the engine's QR interfaces. CompleteNativeFacilities replaces only null pointers, so
 * a caller that wants a substitute must set it beforehand. Each QR reader opened owns its own
 * decoder, while the ZXing library object behind them is shared.
 */
#include <filesystem>
#include <stdexcept>

#include "engine/Camera.h"
#include "native/Facilities.h"
#include "native/ZxingQr.h"
#include "engine/WebView.h"
#include "scan/QrFrameDecoder.h"

namespace native {
using namespace engine;
namespace {

class FrameQrReader : public QrReader {
 public:
  std::optional<std::string> NextFrame(const Picture& rgba) override { return decoder_.NextFrame(rgba); }
  std::optional<std::string> Thorough(const Picture& rgba) override { return decoder_.Thorough(rgba); }

 private:
  scan::QrFrameDecoder decoder_{ZXingQr()};
};

class FrameQrReaders : public QrReaders {
 public:
  std::unique_ptr<QrReader> Open() override { return std::make_unique<FrameQrReader>(); }
};

}  // namespace

std::unique_ptr<QrReaders> MakeFrameQrReaders() { return std::make_unique<FrameQrReaders>(); }

void CompleteNativeFacilities(Facilities& fx, const NativeChoice& choice) {
  if (!fx.prefs) {
    try {
      fx.prefs = OpenSqlitePrefs(choice.dataDir);
    } catch (const std::exception& e) {
      // The facility's name is put before the cause, and the facilities after this one stay
      // unfilled.
      throw std::runtime_error(std::string("cannot open the preference store: ") + e.what());
    }
  }
  // Set without a check, unlike the pointers: a separator the caller put in before is overwritten.
  fx.decimalSeparator = LocaleDecimalSeparator();
  if (!fx.http) {
    HttpOptions http;
    http.caBundle = choice.caBundle;
    http.cookieJar = (std::filesystem::path(choice.dataDir) / "cookies.txt").string();
    fx.http = MakeCurlHttp(http);
  }
  if (!fx.device) fx.device = MakeSystemDevice(choice.deviceIdKey);
  if (!fx.cameras) fx.cameras = std::make_unique<PictureCameras>();
  if (!fx.browser) fx.browser = choice.recordingBrowser ? MakeRecordingBrowser() : MakeDesktopBrowser();
  if (!fx.webviews) fx.webviews = MakeRecordingWebViewHost();
  if (!fx.qr) fx.qr = MakeFrameQrReaders();
}

}  // namespace native
