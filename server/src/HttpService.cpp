/*
 * Maps HTTP requests to HuntStore calls and sends the results as JSON, HTML, pictures or static
 * files. The constructor chooses HTTPS or plain HTTP, sets the limits and registers the routes;
 * Bind must then succeed before Listen serves. A request first passes the rate limit, then reaches
 * its route, and on the way out gains a body if it was refused without one, and its common
 * headers. Handlers run on pool threads, so the store, the limiter and the static files are used
 * from several threads at once.
 */
#include "HttpService.h"

#include "Pages.h"
#include "Text.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

namespace hunt {

namespace {

const std::string apiBase = "/zindra2_0_Vivaza/public/api/";
const std::string adminBase = "/zindra2_0_Vivaza/public/admin/";
const std::string riddleBase = "/zindra2_0_Vivaza/public/riddles/";
const std::string timePath = "/zindra2_0_test/public/api/getCurrentTime";
const std::string coordinateTimePath = "/api/Time/current/coordinate";
const std::string playBase = "/play/";

// The page may run its own scripts and WebAssembly and reach its own origin, nothing else.
const char* playPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' blob: mediastream:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

// Paths a page served from another origin may call, when that origin is allowed.
bool CrossOriginPath(const std::string& path) {
  // rfind with position 0 is a prefix test: it looks at the start of the path and nowhere else.
  // The other paths must match in full.
  return path.rfind(apiBase, 0) == 0 || path.rfind(riddleBase, 0) == 0 || path == timePath ||
         path == coordinateTimePath || path == "/zindra2_0_Vivaza/public/admin/leaderboard.json";
}

void SendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

void SendMessage(httplib::Response& res, int status, const std::string& text) {
  SendJson(res, status, Json{{"message", text}});
}

// The registration screens show only their endpoint's own error key, so a
// refusal made before the endpoint runs carries that key instead of "message".
std::string RefusalKey(const std::string& path) {
  if (path == apiBase + "ValidateTeamData" || path == apiBase + "ValidateSPTestTeam") return "TE";
  if (path == apiBase + "createAppProfTeamUnity" || path == apiBase + "CreateSPTestTeam") return "teamError";
  return "message";
}

void SendRefusal(const httplib::Request& req, httplib::Response& res, int status, const std::string& text) {
  SendJson(res, status, Json{{RefusalKey(req.path), text}});
}

void SendHtml(httplib::Response& res, const std::string& html) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'");
  res.set_content(html, "text/html; charset=utf-8");
}

// The form fields of a request, urlencoded or multipart. Returns false when
// a field is too long.
bool ReadForm(const httplib::Request& req, size_t maxField, Form& form) {
  // httplib puts query parameters and urlencoded body fields into the same params, so both count
  // against these limits. Multipart parts arrive separately in files and get the same check below.
  for (auto& [k, v] : req.params) {
    if (k.size() > 64 || v.size() > maxField) return false;
    form.emplace(k, v);
  }
  for (auto& [k, part] : req.files) {
    if (k.size() > 64 || part.content.size() > maxField) return false;
    form.emplace(k, part.content);
  }
  return true;
}

// The value of one cookie in a Cookie header ("a=1; b=2"), or empty.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    size_t start = header.find_first_not_of(' ', pos);
    // The name is compared together with its "=", so a longer cookie name that begins the same
    // does not match. For "a=1; b=2" and name "b", the second round has start 5 and end 8 and
    // returns the one character at 7, "2". A segment of spaces alone fails start < end.
    if (start < end && header.compare(start, name.size() + 1, name + "=") == 0)
      return header.substr(start + name.size() + 1, end - start - name.size() - 1);
    pos = end + 1;
  }
  return {};
}

// Letters, digits, dots and hyphens make up a name, the colon sets off a port, and brackets
// enclose an IPv6 address. Slashes, quotes and spaces are left out, so a Host header holding them
// is not copied into an address.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' ||
         c == ']';
}

}  // namespace

// web is built from options, not from the moved-from o, which relies on options being declared
// before web in the class.
HuntServer::HuntServer(HuntStore& s, const Clock& c, ServerOptions o)
    : store(s), clock(c), options(std::move(o)), web(options.webRoot) {
  if (!options.certFile.empty() && !options.keyFile.empty())
    server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
  else
    server = std::make_unique<httplib::Server>();
  // A worker stays with its keep-alive connection, so the pool is sized for
  // connections rather than for cores.
  size_t workers = options.threads > 0 ? static_cast<size_t>(options.threads) : 64;
  // The factory runs when listening starts, after this constructor has returned, so it holds
  // workers by value. httplib owns the pool it gets.
  server->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  server->set_tcp_nodelay(true);
  server->set_payload_max_length(options.maxBody);
  server->set_keep_alive_max_count(1000);
  Routes();
}

// The routes hold this object's address, so Listen must have returned before the object is
// destroyed.
HuntServer::~HuntServer() { Stop(); }

bool HuntServer::IsTls() const { return !options.certFile.empty() && !options.keyFile.empty(); }

int HuntServer::Bind() {
  // An HTTPS server whose certificate or key could not be loaded reports itself invalid here,
  // before any socket is opened.
  if (!server->is_valid()) return -1;
  // Port 0 lets the system choose, and the chosen number comes back; a fixed port is returned as
  // it is, or -1 when it cannot be bound. Origin uses the stored result.
  boundPort = options.port == 0                                  ? server->bind_to_any_port(options.host)
              : server->bind_to_port(options.host, options.port) ? options.port
                                                                 : -1;
  return boundPort;
}

void HuntServer::Listen() { server->listen_after_bind(); }

void HuntServer::Stop() {
  if (server) server->stop();
}

std::string HuntServer::Origin(const httplib::Request& req) const {
  if (!options.publicUrl.empty()) return options.publicUrl;
  std::string scheme = IsTls() ? "https://" : "http://";
  std::string host = req.get_header_value("Host");
  bool clean = !host.empty() && host.size() <= 255;
  for (char c : host) clean = clean && IsHostChar(c);
  if (!clean) host = options.host + ":" + std::to_string(boundPort);
  return scheme + host;
}

Caller HuntServer::CallerOf(const httplib::Request& req) const {
  Caller c;
  c.origin = Origin(req);
  c.tls = IsTls();
  c.session = CookieValue(req.get_header_value("Cookie"), sessionCookie);
  return c;
}

// Returns true when the request has been answered with 429 and must go no further. A rate limit of
// zero or less switches the check off.
bool HuntServer::Limited(const httplib::Request& req, httplib::Response& res) {
  if (options.rateLimit <= 0) return false;
  // Each address has its own count for each path. The method is not part of the key, so a
  // preflight and the call that follows it use up two requests of the same count.
  std::string key = req.remote_addr + " " + req.path;
  double now = clock.Monotonic();
  if (limiter.Hit(key, options.rateLimit, options.rateWindow, now)) return false;
  // The cast drops the fraction and 1 is added, so a client is not told to come back early: 12.4
  // seconds left becomes 13, and 0.3 becomes 1.
  res.set_header("Retry-After",
                 std::to_string(static_cast<int>(limiter.RetryAfter(key, options.rateWindow, now)) + 1));
  SendRefusal(req, res, 429, "Too many requests. Try again later.");
  return true;
}

bool HuntServer::OriginAllowed(const std::string& origin) const {
  for (auto& o : options.allowOrigins)
    if (o == origin) return true;
  return false;
}

void HuntServer::ServeStatic(const httplib::Request& req, httplib::Response& res,
                             const std::string& rel) const {
  StaticReply f =
      web.Find(rel, req.get_header_value("If-None-Match"), req.get_header_value("If-Modified-Since"));
  if (f.status == 404) return SendMessage(res, 404, "Not found.");
  res.status = f.status;
  // no-cache lets the browser keep its copy but makes it ask again before use; the ETag and date
  // sent below let that question end in a short 304.
  res.set_header("Cache-Control", "no-cache");
  res.set_header("ETag", f.etag);
  res.set_header("Last-Modified", f.lastModified);
  if (f.html) res.set_header("Content-Security-Policy", playPolicy);
  // A 304 carries the headers set so far and no body.
  if (f.status != 200) return;
  auto file = f.file;
  // The provider is called after this method has returned, so it captures the file itself and not
  // the local reply f.
  res.set_content_provider(
      f.size, f.contentType, [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[64 * 1024];
        // pread names its offset, so no file position has to be kept between calls. One call sends
        // at most 64 KiB, and httplib asks again from the new offset until f.size bytes are out.
        // Reading nothing, as when the file has shrunk, aborts the reply.
        ssize_t n = ::pread(file->Fd(), buf, std::min(length, sizeof buf), static_cast<off_t>(offset));
        if (n <= 0) return false;
        sink.write(buf, static_cast<size_t>(n));
        return true;
      });
}

void HuntServer::Routes() {
  auto& s = *server;
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Limited(req, res) ? httplib::Server::HandlerResponse::Handled
                             : httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // httplib calls this for error replies made by the routes too; their body is already written
    // and must not be replaced.
    if (!res.body.empty()) return;
    const char* text = res.status == 404   ? "Not found."
                       : res.status == 413 ? "Request too large."
                       : res.status == 405 ? "Method not allowed."
                                           : "Request refused.";
    SendRefusal(req, res, res.status, text);
  });
  s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    if (options.allowOrigins.empty() || !CrossOriginPath(req.path)) return;
    // Set before the origin is judged, so that a cache also keeps a reply without the allow
    // headers apart from one that has them.
    res.set_header("Vary", "Origin");
    std::string origin = req.get_header_value("Origin");
    if (!OriginAllowed(origin)) return;
    // Browsers reject a "*" here when credentials are allowed, so the caller's own origin is
    // echoed.
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Credentials", "true");
  });
  // A browser's preflight before a cross-origin call.
  s.Options(".*", [this](const httplib::Request& req, httplib::Response& res) {
    if (options.allowOrigins.empty() || !CrossOriginPath(req.path) ||
        !OriginAllowed(req.get_header_value("Origin")))
      return SendMessage(res, 403, "Origin not allowed.");
    // The allowed origin itself is not set here: the post-routing handler above adds it to this
    // reply as well.
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "600");
  });
  if (options.accessLog)
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %s %d\n", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(),
                   res.status);
    });

  // Form endpoints: each takes the form and the caller and answers with the store's reply.
  using Op = Reply (HuntStore::*)(const Form&, const Caller&);
  auto post = [this, &s](const std::string& name, Op op) {
    // The route outlives this call to Routes, so it copies op; store is reached through this.
    s.Post(apiBase + name, [this, op](const httplib::Request& req, httplib::Response& res) {
      Form form;
      if (!ReadForm(req, options.maxField, form))
        return SendRefusal(req, res, 400, "A form field is too long.");
      try {
        Reply r = (store.*op)(form, CallerOf(req));
        if (!r.setCookie.empty()) res.set_header("Set-Cookie", r.setCookie);
        SendJson(res, r.status, r.body);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "error in %s: %s\n", req.path.c_str(), e.what());
        SendMessage(res, 500, "Internal error. Try again.");
      }
    });
  };
  post("loginUnity", &HuntStore::Login);
  post("loginUnityTest", &HuntStore::Login);
  post("logOutUnity", &HuntStore::Logout);
  post("ValidateTeamData", &HuntStore::ValidateTeam);
  post("createAppProfTeamUnity", &HuntStore::CreateTeam);
  post("ValidateSPTestTeam", &HuntStore::ValidateTestTeam);
  post("CreateSPTestTeam", &HuntStore::CreateTestTeam);
  post("ValidateNewTeamData", &HuntStore::ValidateRoster);
  post("editAppProfTeamUnity", &HuntStore::EditPlayer);
  post("editDelPlayerUnity", &HuntStore::DeletePlayer);
  post("getTeamcurrentlevelUnity", &HuntStore::TeamLevel);
  post("sendRiddle", &HuntStore::Riddle);
  post("insertLevelData", &HuntStore::ReportLevel);

  s.Get(apiBase + "getBuildVersion", [this](const httplib::Request&, httplib::Response& res) {
    SendJson(res, 200, Json{{"build_version", std::to_string(options.buildVersion)}});
  });

  s.Get(timePath, [this](const httplib::Request&, httplib::Response& res) {
    SendJson(res, 200, Json{{"time", FormatEventTime(clock.EventNow())}});
  });
  s.Get(coordinateTimePath, [this](const httplib::Request& req, httplib::Response& res) {
    // The coordinates are checked but do not change the answer. A missing one is skipped; one with
    // trailing text, such as "12.5x", is refused. 91 is too large for a latitude but fine for a
    // longitude.
    for (const char* k : {"latitude", "longitude"}) {
      if (!req.has_param(k)) continue;
      std::string v = req.get_param_value(k);
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      bool bad =
          v.empty() || *end != '\0' || (std::string(k) == "latitude" ? std::abs(d) > 90 : std::abs(d) > 180);
      if (bad) return SendMessage(res, 400, std::string("Invalid ") + k + ".");
    }
    SendJson(res, 200, Json{{"dateTime", FormatIsoTime(clock.EventNow())}, {"timeZone", "Asia/Kolkata"}});
  });

  s.Get(adminBase + "leaderboardview", [this](const httplib::Request&, httplib::Response& res) {
    SendHtml(res, LeaderboardPage(store.Leaderboard(), store.Setting("event_name").value_or("Zindra 2.0")));
  });
  s.Get(adminBase + "leaderboard.json",
        [this](const httplib::Request&, httplib::Response& res) { SendJson(res, 200, store.Leaderboard()); });

  auto reset = [this](const httplib::Request&, httplib::Response& res) {
    SendHtml(res, PasswordResetPage(options.organiserContact));
  };
  // httplib matches the whole path, so the forms with and without the final slash need a route
  // each.
  s.Get("/ZindraPassReset/", reset);
  s.Get("/ZindraPassReset", reset);
  s.Get("/home", [this](const httplib::Request&, httplib::Response& res) {
    SendHtml(res, UpdatePage(options.buildVersion));
  });
  s.Get("/live", [this](const httplib::Request&, httplib::Response& res) {
    SendHtml(res, LivePage(store.Setting("event_name").value_or("Zindra 2.0")));
  });

  // Relative addresses in the page resolve under /play/ only if the slash is there.
  s.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect(playBase, 301); });
  s.Get(playBase + "(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    ServeStatic(req, res, req.path.substr(playBase.size()));
  });

  // Twelve digits at most keep the number far inside 64 bits. For a path ending in "7.png" the
  // captured group is "7"; an id without a picture gets a 404.
  s.Get(riddleBase + R"((\d{1,12})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
    auto id = ParseInt(req.matches[1].str());
    auto pic = id ? store.RiddlePicture(*id) : std::nullopt;
    if (!pic) return SendMessage(res, 404, "No such picture.");
    res.status = 200;
    res.set_content(reinterpret_cast<const char*>(pic->data()), pic->size(), "image/png");
  });
}

}  // namespace hunt
