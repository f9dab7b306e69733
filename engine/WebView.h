#pragma once
// The in-app web view laid over the screen. The front end hosts the real one;
// headless runs keep a recorder whose callbacks the automation driver fires.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct WebViewCallbacks {
  std::function<void(const std::string&)> cb;       // message from the page
  std::function<void(const std::string&)> err;      // load error
  std::function<void(const std::string&)> httpErr;  // HTTP error status
  std::function<void(const std::string&)> started;  // page load started
  std::function<void(const std::string&)> hooked;   // navigation hooked
  std::function<void(const std::string&)> ld;       // page loaded
};

struct WebViewOptions {
  bool transparent = false;
  bool zoom = false;
  std::string ua;
  int androidForceDarkMode = 0;
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void Init(WebViewCallbacks callbacks, WebViewOptions options) = 0;
  virtual void SetMargins(int left, int top, int right, int bottom) = 0;
  virtual void SetTextZoom(int percent) = 0;
  virtual void SetVisibility(bool visible) = 0;
  virtual void LoadURL(const std::string& url) = 0;
  virtual void EvaluateJS(const std::string& script) = 0;
};

// What a web view is and has done, as the automation driver reports it.
struct WebViewRecord {
  bool open = true;
  bool visible = false;
  std::string url;
  std::array<int, 4> margins{0, 0, 0, 0};
  int textZoom = 100;
  bool transparent = false;
  bool zoom = false;
  std::vector<std::string> scripts;
  WebViewCallbacks callbacks;
};

// Creates web views. Every view ever created stays listed (closed ones with open = false).
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  virtual std::unique_ptr<WebView> Create() = 0;
  virtual std::vector<std::shared_ptr<WebViewRecord>> views() const = 0;
};

// A host whose views are of kind `View`, each made with the record the host keeps.
template <typename View>
class RecordedViewHost : public WebViewHost {
 public:
  std::unique_ptr<WebView> Create() override {
    auto record = views_.emplace_back(std::make_shared<WebViewRecord>());
    return std::make_unique<View>(std::move(record));
  }
  std::vector<std::shared_ptr<WebViewRecord>> views() const override { return views_; }

 private:
  std::vector<std::shared_ptr<WebViewRecord>> views_;
};

// Records calls only; callbacks are fired by whoever drives it.
std::unique_ptr<WebViewHost> MakeRecordingWebViewHost();

}  // namespace engine
