/*
 * Implements the HTTP, preferences, device and QR interfaces without network, disk or camera. The
 * HTTP object gives its one status and body to every request it makes, and a request shows them
 * only once it has been sent or aborted. Preferences live in a map owned by their object, and the
 * QR readers find nothing. Callers reach the classes through the factories at the end, since the
 * classes themselves sit in an unnamed namespace.
 */
#include "engine/doubles/Doubles.h"

#include <map>
#include <utility>

namespace doubles {
using namespace engine;
namespace {

// Ends when sent: a network error when `status` is 0, else a reply of `body`.
class CannedRequest : public HttpRequest {
 public:
  CannedRequest(const std::string& url, long status, const std::string& body) : status_(status), body_(body) {
    // The URL is a member of the base class, so it cannot go in the initializer list.
    url_ = url;
  }
  void SendWebRequest() override { done_ = true; }
  bool isDone() const override { return done_; }
  // Until the request has ended, a status of 0 means unfinished rather than failed.
  bool isNetworkError() const override { return done_ && status_ == 0; }
  std::string error() const override { return isNetworkError() ? "offline" : ""; }
  long responseCode() const override { return done_ ? status_ : 0; }
  float downloadProgress() const override { return done_ ? 1.0f : 0.0f; }
  // This returns a reference, so the empty text shown before the end has to be a member that lives
  // as long as the request.
  const std::string& text() const override { return done_ ? body_ : none_; }
  PicturePtr texture() const override { return nullptr; }
  void Abort() override { done_ = true; }

 private:
  long status_;
  std::string body_, none_;
  bool done_ = false;
};

class CannedHttp : public Http {
 public:
  CannedHttp(long status, std::string body) : status_(status), body_(std::move(body)) {}
  HttpRequestPtr Get(const std::string& url) override { return Make(url); }
  HttpRequestPtr Post(const std::string& url, const WWWForm&) override { return Make(url); }
  HttpRequestPtr GetTexture(const std::string& url) override { return Make(url); }
  // Requests end inside their own SendWebRequest, so there is nothing to pump, count or wait for.
  void Poll() override {}
  int InFlight() const override { return 0; }
  void Wait(int) override {}
  // Canned replies set no cookies.
  std::vector<HttpCookie> CookiesFor(const std::string&) const override { return {}; }

 private:
  // Each request takes its own copy of the body and so can outlive this object.
  HttpRequestPtr Make(const std::string& url) { return std::make_unique<CannedRequest>(url, status_, body_); }
  long status_;
  std::string body_;
};

class MemoryPrefs : public Prefs {
 public:
  bool HasKey(const std::string& key) const override { return values_.count(key) > 0; }
  int GetInt(const std::string& key) const override { return ValueOf<int>(values_, key); }
  std::string GetString(const std::string& key) const override { return ValueOf<std::string>(values_, key); }
  void SetInt(const std::string& key, int value) override { values_[key] = value; }
  void SetString(const std::string& key, const std::string& value) override { values_[key] = value; }
  std::map<std::string, Value> All() const override { return values_; }

 private:
  // One map serves both types: setting a string under a key that held an int replaces the int.
  std::map<std::string, Value> values_;
};

class FixedDevice : public MeasuredDevice {
 public:
  using MeasuredDevice::MeasuredDevice;

 private:
  bool Measured() const override { return true; }
};

class BlindQrReader : public QrReader {
 public:
  std::optional<std::string> NextFrame(const Picture&) override { return std::nullopt; }
  std::optional<std::string> Thorough(const Picture&) override { return std::nullopt; }
};

class BlindQrReaders : public QrReaders {
 public:
  std::unique_ptr<QrReader> Open() override { return std::make_unique<BlindQrReader>(); }
};

}  // namespace

std::unique_ptr<Http> MakeCannedHttp(long status, std::string body) {
  return std::make_unique<CannedHttp>(status, std::move(body));
}
std::unique_ptr<Prefs> MakeMemoryPrefs() { return std::make_unique<MemoryPrefs>(); }
std::unique_ptr<Device> MakeFixedDevice(std::string id) {
  return std::make_unique<FixedDevice>(std::move(id));
}
std::unique_ptr<QrReaders> MakeBlindQrReaders() { return std::make_unique<BlindQrReaders>(); }

}  // namespace doubles
