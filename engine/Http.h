#pragma once
// HTTP facility: requests run in the background and are polled once per frame.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Picture.h"

namespace engine {

// Text fields of a form post, in the order they were added.
class WWWForm {
 public:
  void AddField(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
  }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  // Starts the transfer. A failure that shows at once (a request the library
  // cannot start, a host that does not resolve, a refused connection) ends the
  // request as a network error before it returns.
  virtual void SendWebRequest() = 0;
  virtual bool isDone() const = 0;
  virtual bool isNetworkError() const = 0;
  virtual std::string error() const = 0;
  virtual long responseCode() const = 0;
  virtual float downloadProgress() const = 0;
  virtual const std::string& text() const = 0;
  // The decoded picture of a picture download; null otherwise or when undecodable.
  virtual PicturePtr texture() const = 0;
  virtual void Abort() = 0;
  const std::string& url() const { return url_; }

 protected:
  std::string url_;
};

// What a facility's transfer keeps: how it was asked for and, once done, what
// came back; the facility moves it on.
class HttpTransfer : public HttpRequest {
 public:
  bool isDone() const override { return done_; }
  bool isNetworkError() const override { return networkError_; }
  std::string error() const override { return error_; }
  long responseCode() const override { return status_; }
  float downloadProgress() const override { return done_ ? 1.0f : progress_; }
  const std::string& text() const override { return body_; }
  PicturePtr texture() const override { return texture_; }

  void SetPost(std::string body) {
    post_ = true;
    postBody_ = std::move(body);
  }
  // Ends the transfer as a network error: no status, no body.
  void Fail(std::string why) {
    done_ = true;
    networkError_ = true;
    error_ = std::move(why);
    status_ = 0;
    std::string().swap(body_);
  }

 protected:
  HttpTransfer(std::string url, bool picture) : picture_(picture) { url_ = std::move(url); }

  const bool picture_;
  bool post_ = false;
  std::string postBody_;
  bool sent_ = false;
  bool done_ = false;
  bool networkError_ = false;
  std::string error_;
  long status_ = 0;
  float progress_ = 0;
  std::string body_;
  PicturePtr texture_;
};

using HttpRequestPtr = std::unique_ptr<HttpRequest>;

// A cookie the facility holds for an address, as a request there would carry it.
struct HttpCookie {
  std::string name, value;
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  long long expires = 0;  // seconds since 1970; 0: it ends with the session
};

class Http {
 public:
  virtual ~Http() = default;
  virtual HttpRequestPtr Get(const std::string& url) = 0;
  virtual HttpRequestPtr Post(const std::string& url, const WWWForm& form) = 0;
  virtual HttpRequestPtr GetTexture(const std::string& url) = 0;
  // Moves every transfer on; called once per frame by the main loop.
  virtual void Poll() = 0;
  // Transfers started and not yet done.
  virtual int InFlight() const = 0;
  // Blocks up to `ms` for socket activity (used only while settling, never in a frame).
  virtual void Wait(int ms) = 0;
  // The cookies a request to `url` would carry now (a sign-in's session, for a web
  // view of the same service). Empty where the facility cannot read them.
  virtual std::vector<HttpCookie> CookiesFor(const std::string& url) const = 0;
};

}  // namespace engine
