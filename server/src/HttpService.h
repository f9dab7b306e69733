#pragma once
#include "Clock.h"
#include "HuntStore.h"
#include "RateLimiter.h"
#include "StaticFiles.h"

#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace hunt {

inline const std::string sessionCookie = "hunt_session";

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                // 0: any free port
  std::string certFile, keyFile;  // both set: HTTPS
  int rateLimit = 600;            // requests per client address and path per window; 0: off
  double rateWindow = 60;         // seconds
  std::string publicUrl;          // origin for absolute addresses; default: from the Host header
  int buildVersion = 3;
  std::string organiserContact;
  size_t maxBody = 64 * 1024;
  size_t maxField = 4096;
  int threads = 0;  // 0: 64 workers
  bool accessLog = false;
  std::string webRoot;                    // the built web client, served under /play/; empty: none
  std::vector<std::string> allowOrigins;  // page origins whose scripts may call the API
};

class HuntServer {
 public:
  HuntServer(HuntStore& store, const Clock& clock, ServerOptions options);
  ~HuntServer();
  // Binds the listening socket; returns the port, or -1.
  int Bind();
  // Serves until Stop(); call after Bind().
  void Listen();
  void Stop();
  bool IsTls() const;

 private:
  void Routes();
  std::string Origin(const httplib::Request& req) const;
  Caller CallerOf(const httplib::Request& req) const;
  bool Limited(const httplib::Request& req, httplib::Response& res);
  void ServeStatic(const httplib::Request& req, httplib::Response& res, const std::string& rel) const;
  bool OriginAllowed(const std::string& origin) const;

  HuntStore& store;
  const Clock& clock;
  ServerOptions options;
  std::unique_ptr<httplib::Server> server;
  RateLimiter limiter;
  StaticFiles web;
  int boundPort = -1;
};

}  // namespace hunt
