// HTTP on libcurl's multi interface: one thread, transfers moved on once per frame.
#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Native.h"

namespace platform {
namespace {

// libcurl's cookie engine, shared by every transfer of one facility, kept in a
// file of libcurl's own line format. The file is ours to write: a session cookie
// is a sign-in, so it is written private to the user and synced before it
// replaces the old one.
class CookieJar {
 public:
  // When setup fails, both handles are released and a null share_ marks the jar as off: Attach()
  // then lets transfers run without shared cookies and Save() does nothing.
  explicit CookieJar(std::string file) : file_(std::move(file)) {
    share_ = curl_share_init();
    lister_ = curl_easy_init();
    // No lock callbacks are set on the share, so every transfer joined to it has to run on the
    // same thread.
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

  // Joins a transfer to the shared cookies; false when libcurl refuses.
  bool Attach(CURL* easy) const {
    if (!share_) return true;
    return curl_easy_setopt(easy, CURLOPT_SHARE, share_) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "") == CURLE_OK;
  }

  // Writes the file when the cookies differ from what it holds.
  void Save() {
    if (!share_ || file_.empty()) return;
    std::string text = Current();
    if (text == saved_) return;
    // saved_ moves on only after a successful write, so a failed one is tried again at the next
    // Save().
    if (WriteFile(text)) saved_ = std::move(text);
  }

 private:
  // The easy handle goes first, because libcurl refuses to clean up a share that a handle still
  // uses. Clearing both pointers lets the destructor run this again after a failed constructor.
  void Release() {
    if (lister_) curl_easy_cleanup(lister_);
    if (share_) curl_share_cleanup(share_);
    lister_ = nullptr;
    share_ = nullptr;
  }

  void Load() {
    if (file_.empty()) return;
    std::ifstream in(file_);
    if (!in) return;  // the first launch
    std::string line;
    while (std::getline(in, line)) {
      // A leading # marks a comment, except in the prefix #HttpOnly_, which libcurl puts before
      // the domain of an HttpOnly cookie. Skipping those lines too would lose such cookies at each
      // launch.
      if (line.empty() || (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0)) continue;
      if (curl_easy_setopt(lister_, CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK)
        Log("HTTP: a cookie line of " + file_ + " not read");
    }
    // Taken from Current() and not from the file's text, so that comment lines or another order of
    // cookies in the file do not count as a change.
    saved_ = Current();
  }

  // The live cookies, one line each; those already expired are left out, so a
  // cookie ended with Max-Age=0 leaves the file.
  std::string Current() const {
    curl_slist* list = nullptr;
    // On failure the last saved text is returned, so Save() sees no difference and leaves the file
    // alone.
    if (curl_easy_getinfo(lister_, CURLINFO_COOKIELIST, &list) != CURLE_OK) return saved_;
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string out;
    for (curl_slist* p = list; p; p = p->next) {
      const std::string line = p->data;
      // domain, subdomains, path, secure, expiry, name, value
      std::istringstream fields(line);
      std::string field;
      // The empty body is intended: after five reads, field holds the fifth column, the expiry.
      for (int i = 0; i < 5 && std::getline(fields, field, '\t'); ++i) {
      }
      const long long expiry = std::strtoll(field.c_str(), nullptr, 10);
      // Expiry 0 is a session cookie and is kept. With now at 1000, an expiry of 1000 is dropped
      // and 1001 is kept.
      if (expiry != 0 && expiry <= now) continue;
      out += line;
      out += '\n';
    }
    curl_slist_free_all(list);
    return out;
  }

  // Writes a temporary file beside the target and renames it over the old one, so a failure before
  // the rename leaves the old cookies in place. Returns true only once the new file has its final
  // name.
  bool WriteFile(const std::string& text) const {
    const std::string temp = file_ + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Failed("cannot write " + temp);
    // The mode given to open() counts only when the file is created; this also narrows a .new file
    // left over from an earlier run.
    bool ok = ::fchmod(fd, 0600) == 0;
    // write() may take only part of the text, so done advances by what was taken. An interrupted
    // call is repeated, and a result of 0 counts as failure, which keeps the loop from spinning.
    for (std::size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close() stands first in the expression so that the descriptor is closed even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file_.c_str()) != 0) {
      // Logged before the unlink, which could overwrite errno.
      Failed("cannot write " + file_);
      ::unlink(temp.c_str());
      return false;
    }
    // The rename itself is durable once the folder is synced.
    const std::string dir = std::filesystem::path(file_).parent_path().string();
    // A bare file name has no parent path, so the current folder is synced. The new file is
    // already in place here, so a failure to open the folder does not change the result.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    return true;
  }

  static bool Failed(const std::string& what) {
    Log("HTTP: cookies: " + what + ": " + std::strerror(errno));
    return false;
  }

  std::string file_;
  CURLSH* share_ = nullptr;
  CURL* lister_ = nullptr;  // never transfers; reads and loads the shared cookies
  // What Current() gave at the last load or successful write; Save() compares against it.
  std::string saved_;
};

class CurlHttp;

// One transfer, owned by the caller while CurlHttp keeps only a raw pointer to it.
// SendWebRequest() sets up the easy handle and gives it to the owner, libcurl's callbacks fill
// body_ and progress_, and Finish() settles the result. libcurl holds pointers to this object, its
// error buffer and its post body, so it must stay at one address while the transfer runs.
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
  // A finished request reports 1 even when it failed or was aborted.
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

// Drives the transfers through one multi handle. active_ lists the requests now in that handle;
// one leaves it when it finishes, is aborted or is destroyed.
class CurlHttp final : public Http {
 public:
  // options_ is declared before cookies_ because Init() reads it here. Init() also runs libcurl's
  // global setup before the cookie jar makes its first handles.
  explicit CurlHttp(HttpOptions options) : options_(std::move(options)), cookies_(Init(options_)) {
    multi_ = curl_multi_init();
  }
  ~CurlHttp() override {
    // The caller may destroy a request in flight after this object is gone; with its owner
    // cleared, its destructor makes no call back here.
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
  // Only waits for activity, at most ms milliseconds; the transfers move on at the next Poll().
  // With nothing in flight it returns at once.
  void Wait(int ms) override {
    if (active_.empty()) return;
    curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
  }

  // Starts the transfer without waiting for the next Poll(). Collect() also runs here, so this
  // request or another one may already be done on return.
  void Add(CurlRequest* r) {
    active_.push_back(r);
    curl_multi_add_handle(multi_, r->easy);
    int running = 0;
    curl_multi_perform(multi_, &running);
    Collect();
  }
  // Does nothing for a request not in the list, so it can be called for one that was never sent or
  // has already finished.
  void Remove(CurlRequest* r) {
    auto it = std::find(active_.begin(), active_.end(), r);
    if (it == active_.end()) return;
    active_.erase(it);
    curl_multi_remove_handle(multi_, r->easy);
  }
  const HttpOptions& options() const { return options_; }
  const CookieJar& cookies() const { return cookies_; }

 private:
  static std::string Init(const HttpOptions& options) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return options.cookieJar;
  }
  // Builds a form-encoded body. Spaces become %20, not a plus sign: a field "a b" with value "1&2"
  // gives a%20b=1%262.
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
      // Copied out now, because the message is no longer valid once its handle leaves the multi
      // handle in Remove().
      CURLcode code = m->data.result;
      if (r) {
        Remove(r);
        r->Finish(code);
      }
      // Runs after each finished transfer, failed ones included, so a cookie set by a reply is
      // written without waiting for shutdown.
      cookies_.Save();
    }
  }

  HttpOptions options_;
  CookieJar cookies_;
  CURLM* multi_;
  std::vector<CurlRequest*> active_;
};

CurlRequest::~CurlRequest() {
  // The handle has to leave the multi handle before it is cleaned up.
  if (owner_) owner_->Remove(this);
  if (easy) curl_easy_cleanup(easy);
}

void CurlRequest::Detach() { owner_ = nullptr; }

size_t CurlRequest::OnData(char* data, size_t size, size_t n, void* self) {
  auto* r = static_cast<CurlRequest*>(self);
  // Compares with the room left, held at zero so the unsigned subtraction cannot wrap. With a
  // limit of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 ends the transfer.
  if (size * n > r->maxBody_ - std::min(r->maxBody_, r->body_.size())) {
    r->tooLarge_ = true;
    return 0;  // ends the transfer with a write error
  }
  r->body_.append(data, size * n);
  return size * n;
}

int CurlRequest::OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* r = static_cast<CurlRequest*>(self);
  // The total is 0 while the length is unknown, and progress then keeps its last value. 512 of
  // 2048 bytes gives 0.25.
  if (dltotal > 0)
    r->progress_ = std::clamp(static_cast<float>(dlnow) / static_cast<float>(dltotal), 0.0f, 1.0f);
  return 0;
}

void CurlRequest::SendWebRequest() {
  // A request can be sent only once; a second call changes nothing.
  if (sent_ || !owner_) return;
  sent_ = true;
  easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  // Lets Collect() find the request again from the bare handle.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlRequest::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // libcurl calls the progress function only when this is switched off.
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
  owner_->cookies().Attach(easy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, owner_->options().connectTimeoutSeconds);
  // Ends a transfer that stays below one byte a second for stallSeconds. No limit is set on the
  // total time, so a slow download that keeps moving may go on.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, owner_->options().stallSeconds);
  maxBody_ = owner_->options().maxBodyBytes;
  // Stops a reply whose announced length is over the limit; OnData() catches one that announces
  // none.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
  if (!owner_->options().caBundle.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, owner_->options().caBundle.c_str());
  if (post_) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy this text, so postBody_ must stay unchanged until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody_.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody_.size()));
  }
  owner_->Add(this);
}

// Called from Collect() once the handle has left the multi handle. An HTTP error such as 404 is
// not a network error: its status and body are kept. A failed transfer gives status 0 and no body,
// even if part of it had arrived.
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

// Affects only a request that is sent and unfinished. Once removed from the multi handle it gets
// no Finish(), so the final state is set here.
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
