#include <emscripten.h>

#include <map>
#include <string>

#include "wasm/MediaBridge.h"
#include "wasm/Media.h"

namespace wasm {
using namespace engine;
namespace {

// The views by their page id, for the page events that come in.
std::map<int, std::weak_ptr<WebViewRecord>>& Live() {
  static std::map<int, std::weak_ptr<WebViewRecord>> live;
  return live;
}

// An iframe over the phone screen; what it is told is also kept in its record.
class FrameWebView : public WebView {
 public:
  explicit FrameWebView(std::shared_ptr<WebViewRecord> record)
      : record_(std::move(record)), id_(hunt_webview_create()) {
    Live()[id_] = record_;
  }
  // The callbacks point into the controller that made the view: drop them with it,
  // so nothing can fire into a destroyed controller.
  ~FrameWebView() override {
    hunt_webview_destroy(id_);
    Live().erase(id_);
    record_->open = false;
    record_->callbacks = {};
  }
  FrameWebView(const FrameWebView&) = delete;
  FrameWebView& operator=(const FrameWebView&) = delete;

  void Init(WebViewCallbacks callbacks, WebViewOptions options) override {
    record_->callbacks = std::move(callbacks);
    record_->transparent = options.transparent;
    record_->zoom = options.zoom;
    Place();
  }
  void SetMargins(int left, int top, int right, int bottom) override {
    record_->margins = {left, top, right, bottom};
    Place();
  }
  void SetTextZoom(int percent) override {
    record_->textZoom = percent;
    Place();
  }
  void SetVisibility(bool visible) override {
    record_->visible = visible;
    Place();
  }
  void LoadURL(const std::string& url) override {
    record_->url = url;
    hunt_webview_load(id_, url.c_str());
  }
  void EvaluateJS(const std::string& script) override {
    record_->scripts.push_back(script);
    hunt_webview_eval(id_, script.c_str());
  }

 private:
  void Place() {
    const auto& m = record_->margins;
    hunt_webview_set(id_, m[0], m[1], m[2], m[3], record_->visible ? 1 : 0, record_->textZoom,
                     record_->transparent ? 1 : 0);
  }

  std::shared_ptr<WebViewRecord> record_;
  int id_;
};

}  // namespace

std::unique_ptr<WebViewHost> MakeWebViewHost() { return std::make_unique<RecordedViewHost<FrameWebView>>(); }

}  // namespace wasm

// A page event of a view (library_media.js), between frames.
extern "C" EMSCRIPTEN_KEEPALIVE void hunt_webview_event(int id, int kind, const char* text) {
  auto found = wasm::Live().find(id);
  if (found == wasm::Live().end()) return;
  const auto record = found->second.lock();
  if (!record) return;
  // A copy: a callback may close the view, which drops the record's callbacks.
  const engine::WebViewCallbacks cb = record->callbacks;
  const std::string t = text ? text : "";
  const std::function<void(const std::string&)>* pick = nullptr;
  switch (kind) {
    case 0:
      pick = &cb.cb;
      break;
    case 1:
      pick = &cb.err;
      break;
    case 2:
      pick = &cb.httpErr;
      break;
    case 3:
      pick = &cb.started;
      break;
    case 4:
      pick = &cb.ld;
      break;
    default:
      return;
  }
  if (*pick) (*pick)(t);
}
