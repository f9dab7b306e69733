#pragma once
// The in-app web view on Qt WebEngine, laid over the phone screen of the window.
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/WebView.h"

class QUrl;
class QWebEngineProfile;

namespace engine {
class Runtime;
}

namespace window {

struct WebViewState;

class QtWebViewHost : public engine::WebViewHost {
 public:
  // `screen` gives the phone screen's place in `parent` (widget pixels) and its scale.
  QtWebViewHost(QWidget* parent, std::function<QRectF()> screen);
  ~QtWebViewHost() override;

  void SetRuntime(engine::Runtime* rt) { rt_ = rt; }
  void SetParent(QWidget* parent) { parent_ = parent; }
  // The service's origin (scheme, host, port): a page loaded from it carries the
  // app's session; a page of any other origin gets no cookie of the app.
  void SetSessionOrigin(const std::string& origin);
  std::unique_ptr<engine::WebView> Create() override;
  std::vector<std::shared_ptr<engine::WebViewRecord>> views() const override { return records_; }

  // Places every open view again (after the window changed size).
  void Relayout();
  // True while a page loads, a script's messages are on their way, or a callback waits for its frame.
  bool Busy() const;

  // Internal to the views.
  void Post(const std::weak_ptr<engine::WebViewRecord>& record,
            std::function<void(const std::string&)> engine::WebViewCallbacks::*which, std::string text);
  QWidget* parent() const { return parent_; }
  // Puts the cookies the app's HTTP facility holds for `url` into the engine's store,
  // HttpOnly and for that host alone, when `url` is of the service's origin; those
  // handed over before and gone since (a log out) leave the store. Returns the names set.
  std::set<std::string> CarrySession(QWebEngineProfile* profile, const QUrl& url);
  QRectF ScreenRect() const { return screen_(); }

 private:
  QPointer<QWidget> parent_;
  std::function<QRectF()> screen_;
  engine::Runtime* rt_ = nullptr;
  std::vector<std::shared_ptr<engine::WebViewRecord>> records_;
  std::vector<std::weak_ptr<WebViewState>> states_;
  std::string sessionOrigin_;
  std::set<std::pair<std::string, std::string>> handedOver_;  // name, path
  std::shared_ptr<int> waitingCallbacks_ = std::make_shared<int>(0);
};

}  // namespace window
