#pragma once
// The in-app web view on Qt WebEngine, laid over the phone screen of the window.
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "engine/WebView.h"

namespace platform {
class Runtime;
}

namespace front {

struct WebViewState;

class QtWebViewHost : public platform::WebViewHost {
 public:
  // `screen` gives the phone screen's place in `parent` (widget pixels) and its scale.
  QtWebViewHost(QWidget* parent, std::function<QRectF()> screen);
  ~QtWebViewHost() override;

  void SetRuntime(platform::Runtime* rt) { rt_ = rt; }
  void SetParent(QWidget* parent) { parent_ = parent; }
  std::unique_ptr<platform::WebView> Create() override;
  std::vector<std::shared_ptr<platform::WebViewRecord>> views() const override { return records_; }

  // Places every open view again (after the window changed size).
  void Relayout();
  // True while a page loads, a script's messages are on their way, or a callback waits for its frame.
  bool Busy() const;

  // Internal to the views.
  void Post(const std::weak_ptr<platform::WebViewRecord>& record,
            std::function<void(const std::string&)> platform::WebViewCallbacks::*which, std::string text);
  QWidget* parent() const { return parent_; }
  QRectF ScreenRect() const { return screen_(); }

 private:
  QPointer<QWidget> parent_;
  std::function<QRectF()> screen_;
  platform::Runtime* rt_ = nullptr;
  std::vector<std::shared_ptr<platform::WebViewRecord>> records_;
  std::vector<std::weak_ptr<WebViewState>> states_;
  std::shared_ptr<int> waitingCallbacks_ = std::make_shared<int>(0);
};

}  // namespace front
