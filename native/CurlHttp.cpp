// HTTP on libcurl's multi interface: one thread, transfers moved on once per frame.
#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "native/Facilities.h"

namespace native {
using namespace engine;
namespace {

// libcurl's cookie engine, shared by every transfer of one facility, kept in a
// file of libcurl's own line format. The file is ours to write: a session cookie
// is a sign-in, so it is written private to the user and synced before it
// replaces the old one.
class CookieJar {
 public:
  explicit CookieJar(std::string file) : file_(std::move(file)) {
    share_ = curl_share_init();
    lister_ = curl_easy_init();
    if (!share_ || !lister_ ||
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK ||
        curl_easy_setopt(lister_, CURLOPT_SHARE, share_) != CURLE_OK) {
      Log("HTTP: no cookie engine; cookies are not kept");
      Release();
      return;
    }
    Load();
  }
  ~CookieJar() { Release(); }
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Joins a transfer to the shared cookies (an empty file name turns the engine on).
  CURLcode Attach(CURL* easy) const {
    if (!share_) return CURLE_OK;
    const CURLcode rc = curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    return rc != CURLE_OK ? rc : curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }

  // The live cookies a request to `url` would carry: its host (or a parent domain
  // the cookie was set for), a path the cookie covers, https for a Secure one.
  std::vector<HttpCookie> For(const std::string& url) const {
    std::vector<HttpCookie> out;
    std::string scheme, host, path;
    if (!share_ || !SplitUrl(url, scheme, host, path)) return out;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(lister_, CURLINFO_COOKIELIST, &list) != CURLE_OK) return out;
    const long long now = static_cast<long long>(std::time(nullptr));
    for (curl_slist* p = list; p; p = p->next) {
      // domain, subdomains, path, secure, expiry, name, value
      std::vector<std::string> f;
      std::istringstream fields(p->data);
      for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
      if (f.size() == 6) f.emplace_back();  // an empty value
      if (f.size() != 7) continue;
      HttpCookie c;
      std::string domain = f[0];
      if (domain.rfind("#HttpOnly_", 0) == 0) {
        c.httpOnly = true;
        domain.erase(0, 10);
      }
      if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
      std::transform(domain.begin(), domain.end(), domain.begin(), [](unsigned char ch) { return std::tolower(ch); });
      const bool subdomains = f[1] == "TRUE";
      const bool hostMatch =
          host == domain || (subdomains && host.size() > domain.size() &&
                             host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                             host[host.size() - domain.size() - 1] == '.');
      c.path = f[2].empty() ? "/" : f[2];
      const bool pathMatch = path == c.path || (path.rfind(c.path, 0) == 0 &&
                                                (c.path.back() == '/' || path[c.path.size()] == '/'));
      c.secure = f[3] == "TRUE";
      c.expires = std::strtoll(f[4].c_str(), nullptr, 10);
      if (!hostMatch || !pathMatch || (c.secure && scheme != "https") || (c.expires != 0 && c.expires <= now))
        continue;
      c.name = f[5];
      c.value = f[6];
      out.push_back(std::move(c));
    }
    curl_slist_free_all(list);
    return out;
  }

  // Writes the file when the cookies differ from what it holds.
  void Save() {
    if (!share_ || file_.empty()) return;
    std::string text = Current();
    if (text == saved_) return;
    if (WriteFile(text)) saved_ = std::move(text);
  }

 private:
  void Release() {
    if (lister_) curl_easy_cleanup(lister_);
    // Refused while a transfer still holds the share; it is then left to the process.
    if (share_ && curl_share_cleanup(share_) != CURLSHE_OK) Log("HTTP: cookies still in use at exit");
    lister_ = nullptr;
    share_ = nullptr;
  }

  void Load() {
    if (file_.empty()) return;
    std::ifstream in(file_);
    if (!in) return;  // the first launch
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0)) continue;
      if (curl_easy_setopt(lister_, CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK)
        Log("HTTP: a cookie line of " + file_ + " not read");
    }
    saved_ = Current();
  }

  // The live cookies, one line each; those already expired are left out, so a
  // cookie ended with Max-Age=0 leaves the file.
  std::string Current() const {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(lister_, CURLINFO_COOKIELIST, &list) != CURLE_OK) return saved_;
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string out;
    for (curl_slist* p = list; p; p = p->next) {
      const std::string line = p->data;
      // domain, subdomains, path, secure, expiry, name, value
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 5 && std::getline(fields, field, '\t'); ++i) {
      }
      const long long expiry = std::strtoll(field.c_str(), nullptr, 10);
      if (expiry != 0 && expiry <= now) continue;
      out += line;
      out += '\n';
    }
    curl_slist_free_all(list);
    return out;
  }

  bool WriteFile(const std::string& text) const {
    const std::string temp = file_ + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Failed("cannot write " + temp);
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file_.c_str()) != 0) {
      Failed("cannot write " + file_);
      ::unlink(temp.c_str());
      return false;
    }
    // The rename itself is durable once the folder is synced.
    const std::string dir = std::filesystem::path(file_).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    return true;
  }

  // Scheme and host in lower case, and the path ("/" when none) of an absolute URL.
  static bool SplitUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string& to) {
      char* v = nullptr;
      if (ok && curl_url_get(u, which, &v, 0) == CURLUE_OK && v)
        to = v;
      else
        ok = false;
      curl_free(v);
    };
    part(CURLUPART_SCHEME, scheme);
    part(CURLUPART_HOST, host);
    part(CURLUPART_PATH, path);
    curl_url_cleanup(u);
    for (std::string* s : {&scheme, &host})
      std::transform(s->begin(), s->end(), s->begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (path.empty()) path = "/";
    return ok;
  }

  static bool Failed(const std::string& what) {
    Log("HTTP: cookies: " + what + ": " + std::strerror(errno));
    return false;
  }

  std::string file_;
  CURLSH* share_ = nullptr;
  CURL* lister_ = nullptr;  // never transfers; reads and loads the shared cookies
  std::string saved_;
};

class CurlHttp;

// A transfer's easy handle, made when it is sent. Every libcurl result is
// checked: a transfer that cannot start ends at once as a network error with
// the library's message, so no screen waits for it.
class CurlRequest final : public HttpTransfer {
 public:
  CurlRequest(CurlHttp* owner, std::string url, bool picture)
      : HttpTransfer(std::move(url), picture), owner_(owner) {}
  ~CurlRequest() override;
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  void SendWebRequest() override;
  void Abort() override;

  // A request that is to fail as soon as it is sent.
  void SetStartError(std::string error) { startError_ = std::move(error); }
  CURL* easy() const { return easy_; }
  void Finish(CURLcode code);
  // The facility is going away: the handle leaves its cookies, the transfer ends.
  void Detach();

 private:
  static size_t OnData(char* data, size_t size, size_t n, void* self);
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);
  CURLcode Configure();

  CurlHttp* owner_;
  CURL* easy_ = nullptr;
  std::string startError_;
  bool tooLarge_ = false;
  bool outOfMemory_ = false;
  std::size_t maxBody_ = 0;
  char errbuf_[CURL_ERROR_SIZE] = {};
};

class CurlHttp final : public Http {
 public:
  explicit CurlHttp(HttpOptions options)
      : options_(std::move(options)), startError_(GlobalInit()), cookies_(options_.cookieJar) {
    if (startError_.empty()) {
      multi_ = curl_multi_init();
      if (!multi_) startError_ = "libcurl could not start: out of memory";
    }
    if (!startError_.empty()) Log("HTTP: " + startError_);
  }
  ~CurlHttp() override {
    // Easy handles leave the multi handle before it goes.
    for (CurlRequest* r : active_) {
      curl_multi_remove_handle(multi_, r->easy());
      r->Detach();
    }
    active_.clear();
    if (multi_) curl_multi_cleanup(multi_);
  }
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  HttpRequestPtr Get(const std::string& url) override {
    return std::make_unique<CurlRequest>(this, url, false);
  }
  HttpRequestPtr Post(const std::string& url, const WWWForm& form) override {
    auto r = std::make_unique<CurlRequest>(this, url, false);
    std::string body;
    if (Encode(form, body))
      r->SetPost(std::move(body));
    else
      r->SetStartError("cannot encode the form: out of memory");
    return r;
  }
  HttpRequestPtr GetTexture(const std::string& url) override {
    return std::make_unique<CurlRequest>(this, url, true);
  }

  void Poll() override {
    if (active_.empty()) return;
    Perform();
  }
  int InFlight() const override { return static_cast<int>(active_.size()); }
  std::vector<HttpCookie> CookiesFor(const std::string& url) const override { return cookies_.For(url); }
  void Wait(int ms) override {
    if (active_.empty()) return;
    // A failed wait only shortens the settling pause; the next Poll reports any fault.
    curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
  }

  // Puts a configured handle into the multi handle and moves it on once (which may
  // finish it at once). An error means it was not added.
  CURLMcode Add(CurlRequest* r) {
    active_.reserve(active_.size() + 1);  // so the push below cannot throw after the add
    const CURLMcode mc = curl_multi_add_handle(multi_, r->easy());
    if (mc != CURLM_OK) return mc;
    active_.push_back(r);
    Perform();
    return CURLM_OK;
  }
  void Remove(CurlRequest* r) {
    auto it = std::find(active_.begin(), active_.end(), r);
    if (it == active_.end()) return;
    active_.erase(it);
    if (const CURLMcode mc = curl_multi_remove_handle(multi_, r->easy()); mc != CURLM_OK)
      Log(std::string("HTTP: ") + curl_multi_strerror(mc));
  }
  const HttpOptions& options() const { return options_; }
  const std::string& startError() const { return startError_; }
  const CookieJar& cookies() const { return cookies_; }

 private:
  static std::string GlobalInit() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    return code == CURLE_OK ? std::string()
                            : std::string("libcurl could not start: ") + curl_easy_strerror(code);
  }
  static bool Encode(const WWWForm& form, std::string& out) {
    for (const auto& [name, value] : form.fields()) {
      if (!out.empty()) out += '&';
      if (!Escape(name, out)) return false;
      out += '=';
      if (!Escape(value, out)) return false;
    }
    return true;
  }
  static bool Escape(const std::string& s, std::string& out) {
    if (s.empty()) return true;
    char* e = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
    if (!e) return false;
    out += e;
    curl_free(e);
    return true;
  }
  void Perform() {
    int running = 0;
    if (const CURLMcode mc = curl_multi_perform(multi_, &running); mc != CURLM_OK) {
      // The multi handle is unusable: every transfer in it ends.
      const std::string error = curl_multi_strerror(mc);
      while (!active_.empty()) {
        CurlRequest* r = active_.back();
        Remove(r);
        r->Fail(error);
      }
      return;
    }
    Collect();
  }
  void Collect() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = std::find_if(active_.begin(), active_.end(),
                             [m](CurlRequest* r) { return r->easy() == m->easy_handle; });
      if (it == active_.end()) continue;
      CurlRequest* r = *it;
      const CURLcode code = m->data.result;
      Remove(r);
      r->Finish(code);
      cookies_.Save();
    }
  }

  HttpOptions options_;
  std::string startError_;
  CookieJar cookies_;
  CURLM* multi_ = nullptr;
  std::vector<CurlRequest*> active_;
};

CurlRequest::~CurlRequest() {
  if (owner_) owner_->Remove(this);
  if (easy_) curl_easy_cleanup(easy_);
}

void CurlRequest::Detach() {
  owner_ = nullptr;
  if (easy_) curl_easy_setopt(easy_, CURLOPT_SHARE, nullptr);
  if (sent_ && !done_) Fail("the HTTP facility was closed");
}

// Runs inside libcurl: nothing may throw out of it.
size_t CurlRequest::OnData(char* data, size_t size, size_t n, void* self) {
  auto* r = static_cast<CurlRequest*>(self);
  if (size * n > r->maxBody_ - std::min(r->maxBody_, r->body_.size())) {
    r->tooLarge_ = true;
    return 0;  // ends the transfer with a write error
  }
  try {
    r->body_.append(data, size * n);
  } catch (...) {
    r->outOfMemory_ = true;
    return 0;
  }
  return size * n;
}

int CurlRequest::OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* r = static_cast<CurlRequest*>(self);
  if (dltotal > 0)
    r->progress_ = std::clamp(static_cast<float>(dlnow) / static_cast<float>(dltotal), 0.0f, 1.0f);
  return 0;
}

// Sets every option; the first that libcurl refuses is returned.
CURLcode CurlRequest::Configure() {
  const HttpOptions& o = owner_->options();
  maxBody_ = o.maxBodyBytes;
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, option, value);
  };
  set(CURLOPT_ERRORBUFFER, errbuf_);
  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_WRITEFUNCTION, &CurlRequest::OnData);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &CurlRequest::OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
  if (!o.caBundle.empty()) set(CURLOPT_CAINFO, o.caBundle.c_str());
  if (post_) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
    set(CURLOPT_POSTFIELDS, postBody_.c_str());
  }
  if (rc == CURLE_OK) rc = owner_->cookies().Attach(easy_);
  return rc;
}

void CurlRequest::SendWebRequest() {
  if (sent_) return;
  sent_ = true;
  if (!owner_) return Fail("the HTTP facility was closed");
  if (!owner_->startError().empty()) return Fail(owner_->startError());
  if (!startError_.empty()) return Fail(startError_);
  easy_ = curl_easy_init();
  if (!easy_) return Fail("cannot start the transfer: out of memory");
  if (const CURLcode rc = Configure(); rc != CURLE_OK)
    return Fail(std::string("cannot start the transfer: ") + curl_easy_strerror(rc));
  if (const CURLMcode mc = owner_->Add(this); mc != CURLM_OK)
    return Fail(std::string("cannot start the transfer: ") + curl_multi_strerror(mc));
}

void CurlRequest::Finish(CURLcode code) {
  if (code == CURLE_OK) code = curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
  if (code != CURLE_OK) {
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED)
      Fail("reply larger than " + std::to_string(maxBody_) + " bytes");
    else if (outOfMemory_)
      Fail("out of memory reading the reply");
    else
      Fail(errbuf_[0] ? errbuf_ : curl_easy_strerror(code));
    return;
  }
  done_ = true;
  if (picture_ && status_ == 200) texture_ = DecodePicture(body_);
}

void CurlRequest::Abort() {
  if (done_ || !sent_) return;
  if (owner_) owner_->Remove(this);
  Fail("Request aborted");
}

}  // namespace

std::unique_ptr<Http> MakeCurlHttp(const HttpOptions& options) { return std::make_unique<CurlHttp>(options); }

}  // namespace native
