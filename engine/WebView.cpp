#include "engine/WebView.h"

namespace engine {
namespace {

class RecordingWebView : public WebView {
 public:
  explicit RecordingWebView(std::shared_ptr<WebViewRecord> record) : record_(std::move(record)) {}
  // The callbacks point into the controller that made the view: drop them with it,
  // so nothing can fire into a destroyed controller.
  ~RecordingWebView() override {
    record_->open = false;
    record_->callbacks = {};
  }

  void Init(WebViewCallbacks callbacks, WebViewOptions options) override {
    record_->callbacks = std::move(callbacks);
    record_->transparent = options.transparent;
    record_->zoom = options.zoom;
  }
  void SetMargins(int left, int top, int right, int bottom) override {
    record_->margins = {left, top, right, bottom};
  }
  void SetTextZoom(int percent) override { record_->textZoom = percent; }
  void SetVisibility(bool visible) override { record_->visible = visible; }
  void LoadURL(const std::string& url) override { record_->url = url; }
  void EvaluateJS(const std::string& script) override { record_->scripts.push_back(script); }

 private:
  std::shared_ptr<WebViewRecord> record_;
};

}  // namespace

std::unique_ptr<WebViewHost> MakeRecordingWebViewHost() {
  return std::make_unique<RecordedViewHost<RecordingWebView>>();
}

}  // namespace engine
