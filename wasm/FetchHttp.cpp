// HTTP on the browser's fetch. The transfers run in the page's event loop and
// keep their state on the JavaScript side; Poll collects what finished, so no
// script callback ever calls into the module (library_web.js).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "wasm/WebBridge.h"
#include "wasm/Facilities.h"

namespace wasm {
using namespace engine;
namespace {

class WebHttp;

// Form fields as a browser's form would send them: everything but the
// unreserved characters percent-encoded, as libcurl's escape does.
std::string Escape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class WebRequest final : public HttpTransfer {
 public:
  WebRequest(WebHttp* owner, std::string url, bool picture)
      : HttpTransfer(std::move(url), picture), owner_(owner) {}
  ~WebRequest() override;

  void SendWebRequest() override;
  void Abort() override;

  // Reads the page's side of the transfer; true once it is done.
  bool Collect();
  void Detach() { owner_ = nullptr; }

 private:
  WebHttp* owner_;
  int id_ = 0;
};

class WebHttp final : public Http {
 public:
  explicit WebHttp(WebHttpOptions options) : options_(std::move(options)) {}
  ~WebHttp() override {
    for (WebRequest* r : active_) r->Detach();
  }

  HttpRequestPtr Get(const std::string& url) override {
    return std::make_unique<WebRequest>(this, url, false);
  }
  HttpRequestPtr Post(const std::string& url, const WWWForm& form) override {
    auto r = std::make_unique<WebRequest>(this, url, false);
    std::string body;
    for (const auto& [name, value] : form.fields()) {
      if (!body.empty()) body += '&';
      body += Escape(name) + '=' + Escape(value);
    }
    r->SetPost(std::move(body));
    return r;
  }
  HttpRequestPtr GetTexture(const std::string& url) override {
    return std::make_unique<WebRequest>(this, url, true);
  }

  void Poll() override {
    std::vector<WebRequest*> finished;
    for (WebRequest* r : active_)
      if (r->Collect()) finished.push_back(r);
    for (WebRequest* r : finished) Remove(r);
  }
  int InFlight() const override { return static_cast<int>(active_.size()); }
  // A page cannot block: the transfers move on while the driver's wait hook yields to the event loop.
  void Wait(int) override {}
  // The browser keeps the session and sends it itself (the leaderboard frame too);
  // an HttpOnly cookie is not the page's to read.
  std::vector<HttpCookie> CookiesFor(const std::string&) const override { return {}; }

  void Add(WebRequest* r) { active_.push_back(r); }
  void Remove(WebRequest* r) { std::erase(active_, r); }
  const WebHttpOptions& options() const { return options_; }

 private:
  WebHttpOptions options_;
  std::vector<WebRequest*> active_;
};

WebRequest::~WebRequest() {
  if (!done_ && sent_) hunt_fetch_abort(id_);
  if (owner_) owner_->Remove(this);
}

void WebRequest::SendWebRequest() {
  if (sent_ || !owner_) return;
  sent_ = true;
  id_ = hunt_fetch_start(url_.c_str(), postBody_.c_str(), post_ ? 1 : 0, picture_ ? 1 : 0,
                         static_cast<double>(owner_->options().maxBodyBytes), owner_->options().stallSeconds);
  owner_->Add(this);
}

bool WebRequest::Collect() {
  if (done_) return true;
  int info[6] = {};
  double progress[2] = {};
  hunt_fetch_state(id_, info, progress);
  if (progress[1] > 0) progress_ = std::clamp(static_cast<float>(progress[0] / progress[1]), 0.0f, 1.0f);
  if (!info[0]) return false;
  if (info[1]) {
    char* why = hunt_fetch_error(id_);
    hunt_fetch_take(id_, nullptr, nullptr);
    Fail(why ? why : "network error");
    std::free(why);
    return true;
  }
  done_ = true;
  status_ = info[2];
  body_.resize(static_cast<std::size_t>(info[3]));
  std::shared_ptr<Picture> pic;
  if (info[4] > 0 && info[5] > 0) {
    pic = std::make_shared<Picture>();
    pic->width = info[4];
    pic->height = info[5];
    pic->rgba.resize(static_cast<std::size_t>(pic->width) * static_cast<std::size_t>(pic->height) * 4);
  }
  hunt_fetch_take(id_, body_.data(), pic ? pic->rgba.data() : nullptr);
  texture_ = std::move(pic);
  return true;
}

void WebRequest::Abort() {
  if (done_ || !sent_) return;
  hunt_fetch_abort(id_);
  if (owner_) owner_->Remove(this);
  Fail("Request aborted");
}

}  // namespace

std::unique_ptr<Http> MakeWebHttp(const WebHttpOptions& options) {
  return std::make_unique<WebHttp>(options);
}

}  // namespace wasm
