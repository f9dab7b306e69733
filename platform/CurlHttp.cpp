// HTTP on libcurl's multi interface: one thread, transfers moved on once per frame.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Http.h"

namespace platform {
namespace {

class CurlHttp;

class CurlRequest final : public HttpRequest {
 public:
  CurlRequest(CurlHttp* owner, std::string url, bool picture) : owner_(owner), picture_(picture) {
    url_ = std::move(url);
  }
  ~CurlRequest() override;

  void SendWebRequest() override;
  bool isDone() const override { return done_; }
  bool isNetworkError() const override { return networkError_; }
  std::string error() const override { return error_; }
  long responseCode() const override { return status_; }
  float downloadProgress() const override { return done_ ? 1.0f : progress_; }
  const std::string& text() const override { return body_; }
  PicturePtr texture() const override { return texture_; }
  void Abort() override;

  void SetPost(std::string body) {
    post_ = true;
    postBody_ = std::move(body);
  }
  void Finish(CURLcode code);
  void Detach();

  CURL* easy = nullptr;
  float progress_ = 0;

 private:
  static size_t OnData(char* data, size_t size, size_t n, void* self);
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);

  CurlHttp* owner_;
  bool picture_;
  bool post_ = false;
  std::string postBody_;
  bool sent_ = false;
  bool done_ = false;
  bool networkError_ = false;
  bool tooLarge_ = false;
  std::size_t maxBody_ = 0;
  std::string error_;
  long status_ = 0;
  std::string body_;
  PicturePtr texture_;
  char errbuf_[CURL_ERROR_SIZE] = {};
};

class CurlHttp final : public Http {
 public:
  explicit CurlHttp(HttpOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
  }
  ~CurlHttp() override {
    for (CurlRequest* r : active_) r->Detach();
    curl_multi_cleanup(multi_);
  }

  HttpRequestPtr Get(const std::string& url) override {
    return std::make_unique<CurlRequest>(this, url, false);
  }
  HttpRequestPtr Post(const std::string& url, const WWWForm& form) override {
    auto r = std::make_unique<CurlRequest>(this, url, false);
    r->SetPost(Encode(form));
    return r;
  }
  HttpRequestPtr GetTexture(const std::string& url) override {
    return std::make_unique<CurlRequest>(this, url, true);
  }

  void Poll() override {
    if (active_.empty()) return;
    int running = 0;
    curl_multi_perform(multi_, &running);
    Collect();
  }
  int InFlight() const override { return static_cast<int>(active_.size()); }
  void Wait(int ms) override {
    if (active_.empty()) return;
    curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
  }

  void Add(CurlRequest* r) {
    active_.push_back(r);
    curl_multi_add_handle(multi_, r->easy);
    int running = 0;
    curl_multi_perform(multi_, &running);
    Collect();
  }
  void Remove(CurlRequest* r) {
    auto it = std::find(active_.begin(), active_.end(), r);
    if (it == active_.end()) return;
    active_.erase(it);
    curl_multi_remove_handle(multi_, r->easy);
  }
  const HttpOptions& options() const { return options_; }

 private:
  static std::string Encode(const WWWForm& form) {
    std::string out;
    for (const auto& [name, value] : form.fields()) {
      if (!out.empty()) out += '&';
      out += Escape(name);
      out += '=';
      out += Escape(value);
    }
    return out;
  }
  static std::string Escape(const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  }
  void Collect() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CurlRequest* r = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &r);
      CURLcode code = m->data.result;
      if (r) {
        Remove(r);
        r->Finish(code);
      }
    }
  }

  HttpOptions options_;
  CURLM* multi_;
  std::vector<CurlRequest*> active_;
};

CurlRequest::~CurlRequest() {
  if (owner_) owner_->Remove(this);
  if (easy) curl_easy_cleanup(easy);
}

void CurlRequest::Detach() { owner_ = nullptr; }

size_t CurlRequest::OnData(char* data, size_t size, size_t n, void* self) {
  auto* r = static_cast<CurlRequest*>(self);
  if (size * n > r->maxBody_ - std::min(r->maxBody_, r->body_.size())) {
    r->tooLarge_ = true;
    return 0;  // ends the transfer with a write error
  }
  r->body_.append(data, size * n);
  return size * n;
}

int CurlRequest::OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* r = static_cast<CurlRequest*>(self);
  if (dltotal > 0)
    r->progress_ = std::clamp(static_cast<float>(dlnow) / static_cast<float>(dltotal), 0.0f, 1.0f);
  return 0;
}

void CurlRequest::SendWebRequest() {
  if (sent_ || !owner_) return;
  sent_ = true;
  easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlRequest::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlRequest::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, owner_->options().connectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, owner_->options().stallSeconds);
  maxBody_ = owner_->options().maxBodyBytes;
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
  if (!owner_->options().caBundle.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, owner_->options().caBundle.c_str());
  if (post_) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody_.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody_.size()));
  }
  owner_->Add(this);
}

void CurlRequest::Finish(CURLcode code) {
  done_ = true;
  if (code != CURLE_OK) {
    networkError_ = true;
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED)
      error_ = "reply larger than " + std::to_string(maxBody_) + " bytes";
    else
      error_ = errbuf_[0] ? errbuf_ : curl_easy_strerror(code);
    status_ = 0;
    std::string().swap(body_);
    return;
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status_);
  if (picture_ && status_ == 200) texture_ = DecodePicture(body_);
}

void CurlRequest::Abort() {
  if (done_ || !sent_) return;
  if (owner_) owner_->Remove(this);
  done_ = true;
  networkError_ = true;
  error_ = "Request aborted";
  status_ = 0;
  body_.clear();
}

}  // namespace

std::unique_ptr<Http> MakeCurlHttp(const HttpOptions& options) { return std::make_unique<CurlHttp>(options); }

}  // namespace platform
