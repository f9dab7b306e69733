#include "frontend/QtBrowser.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "platform/Log.h"

namespace front {
namespace {

class QtBrowser : public platform::Browser {
 public:
  void OpenURL(const std::string& url) override {
    opened_.push_back(url);
    if (url.empty()) return;
    // Handed over as one address, as given; no shell sees it. Only web pages go out:
    // the address may come from the service, and a file or another scheme would have
    // the desktop open or run something other than a page.
    const QUrl address(QString::fromStdString(url));
    const bool controls = std::any_of(
        url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (controls || !address.isValid() || (address.scheme() != "http" && address.scheme() != "https") ||
        address.host().isEmpty()) {
      platform::Log("Browser: not a web address, not opened");
      return;
    }
    if (!QDesktopServices::openUrl(address)) platform::Log("Browser: the desktop could not open the address");
  }
};

}  // namespace

std::unique_ptr<platform::Browser> MakeQtBrowser() { return std::make_unique<QtBrowser>(); }

}  // namespace front
