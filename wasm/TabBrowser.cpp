// The browser's part of the page's surroundings: new tabs that cannot reach back
// into the app's page, and the language's way of writing numbers.
#include "engine/Log.h"
#include "wasm/WebBridge.h"
#include "wasm/Facilities.h"

namespace wasm {
using namespace engine;
namespace {

class WebBrowser final : public Browser {
 public:
  void OpenURL(const std::string& url) override {
    opened_.push_back(url);
    if (url.empty()) return;
    if (!IsWebAddress(url)) {
      Log("Browser: not a web address, not opened");
      return;
    }
    hunt_open_tab(url.c_str());
  }
};

}  // namespace

std::unique_ptr<Browser> MakeWebBrowser() { return std::make_unique<WebBrowser>(); }

char WebDecimalSeparator() {
  const int c = hunt_decimal_separator();
  return c > 0 && c < 128 ? static_cast<char>(c) : '.';
}

}  // namespace wasm
