#pragma once
// An HTTP (or HTTPS) server of a test's own on 127.0.0.1 and a free port, serving
// from its own thread until it is stopped or goes.
#include <httplib.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace testing_support {

template <class Server = httplib::Server>
class LoopbackServer {
 public:
  // A loopback address other than 127.0.0.1.
  struct Host {
    std::string address;
  };

  // `routes` sets the handlers before the first request can come; the other
  // arguments go to the server (an HTTPS server's certificate and key files).
  template <class... Args>
  explicit LoopbackServer(const std::function<void(Server&)>& routes, Args&&... args)
      : LoopbackServer(Host{"127.0.0.1"}, routes, std::forward<Args>(args)...) {}
  template <class... Args>
  LoopbackServer(Host host, const std::function<void(Server&)>& routes, Args&&... args)
      : server_(std::forward<Args>(args)...), host_(std::move(host.address)) {
    if (host_.rfind("127.", 0) != 0) throw std::invalid_argument("not a loopback address: " + host_);
    if (!server_.is_valid()) throw std::runtime_error("the loopback server cannot be made");
    routes(server_);
    // One request a connection: stopping then takes no time, where a client's
    // connection kept alive would hold the server up for its 5-second timeout.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port(host_.c_str());
    if (port_ <= 0) throw std::runtime_error("no free port on " + host_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // From here on, connections are refused.
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::string origin() const {
    constexpr bool tls = !std::is_same_v<Server, httplib::Server>;
    return std::string(tls ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_);
  }
  std::string Url(const std::string& path) const { return origin() + path; }

 private:
  Server server_;
  std::string host_;
  int port_ = 0;
  std::thread thread_;
};

// Passes a request on to the server on 127.0.0.1 and `port` and its reply back
// (status, body and its type); 502 when that server cannot be reached. The
// session cookie passes both ways, as through any proxy.
inline void Forward(int port, const httplib::Request& req, httplib::Response& res) {
  httplib::Client upstream("127.0.0.1", port);
  httplib::Headers headers;
  if (req.has_header("Cookie")) headers.emplace("Cookie", req.get_header_value("Cookie"));
  httplib::Result r = req.method == "POST" ? upstream.Post(req.target.c_str(), headers, req.body,
                                                           req.get_header_value("Content-Type").c_str())
                                           : upstream.Get(req.target.c_str(), headers);
  if (!r) {
    res.status = 502;
    return;
  }
  res.status = r->status;
  res.set_content(r->body, r->get_header_value("Content-Type").c_str());
  for (size_t i = 0, n = r->get_header_value_count("Set-Cookie"); i < n; ++i)
    res.set_header("Set-Cookie", r->get_header_value("Set-Cookie", i));
}

// The fields of a form body (application/x-www-form-urlencoded), in order.
inline std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  while (at < body.size()) {
    size_t amp = body.find('&', at);
    if (amp == std::string::npos) amp = body.size();
    const std::string part = body.substr(at, amp - at);
    const size_t eq = part.find('=');
    out.emplace_back(httplib::detail::decode_url(part.substr(0, eq), true),
                     eq == std::string::npos ? "" : httplib::detail::decode_url(part.substr(eq + 1), true));
    at = amp + 1;
  }
  return out;
}

}  // namespace testing_support
