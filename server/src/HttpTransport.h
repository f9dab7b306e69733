#pragma once
// The HTTP/1.1 server under huntserver: event-driven sockets on a few IO threads, handlers on
// worker pools, so that neither slow peers nor slow handlers hold up anyone else.
#include "StaticFiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hunt {

// %XX sequences decoded (and '+' as a blank in form text); anything else kept as it stands.
std::string PercentDecode(std::string_view in, bool plusIsSpace);

struct HttpRequest {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // as sent, after '?'
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remote;  // the peer's address
  // The value of a header (names compare ignoring case), or empty.
  std::string Header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType;
  std::shared_ptr<OpenFile> file;  // sent instead of body when set
  std::uint64_t fileSize = 0;
  void Set(const std::string& name, const std::string& value);
  bool Has(const std::string& name) const;
};

struct TransportOptions {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string certFile, keyFile;  // both set: TLS
  std::size_t maxBody = 64 * 1024;
  std::size_t maxHeader = 16 * 1024;  // request line and header fields
  int maxConnections = 10000;         // all peers together
  int maxPerAddress = 256;            // one peer address (phones behind one NAT share one)
  double headerTimeout = 10;          // seconds for a connection's first request line and headers
  double idleTimeout = 20;            // seconds a keep-alive connection waits for the next request
  double bodyTimeout = 20;            // seconds for the body after the headers
  int ioThreads = 0;                  // 0: two, or more on bigger machines
  int workers = 0;                    // handler threads; 0: one per core, 2 to 16
  int slowWorkers = 0;                // threads for slow handlers; 0: one per core, up to 16
};

class HttpTransport {
 public:
  // Called on a worker thread. `refusal` is 0, or the status the transport already chose
  // (400, 413, 431) for a request it will not pass on; the handler then shapes the reply.
  using Handler = std::function<HttpResponse(const HttpRequest& req, int refusal)>;
  // True for requests whose handler is slow (a key derivation): they get their own pool.
  using SlowTest = std::function<bool(const HttpRequest& req)>;

  HttpTransport(TransportOptions options, Handler handler, SlowTest slow);
  ~HttpTransport();
  // Sets up TLS and binds the listening socket; returns the port, or -1.
  int Bind();
  // Serves until Stop(); call after Bind().
  void Listen();
  void Stop();
  bool IsTls() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace hunt
