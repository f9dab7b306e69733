#include "http/HttpService.h"

#include "http/Forms.h"
#include "pages/Pages.h"
#include "store/Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace server {

namespace {

const std::string apiBase = "/zindra2_0_Vivaza/public/api/";
const std::string adminBase = "/zindra2_0_Vivaza/public/admin/";
const std::string riddleBase = "/zindra2_0_Vivaza/public/riddles/";
const std::string timePath = "/zindra2_0_test/public/api/getCurrentTime";
const std::string coordinateTimePath = "/api/Time/current/coordinate";
const std::string playBase = "/play/";
const std::string teamLevelPath = apiBase + "getTeamcurrentlevelUnity";

// The page may run its own scripts and WebAssembly and reach its own origin, nothing else.
const char* playPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' blob: mediastream:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

// Paths a page served from another origin may call, when that origin is allowed.
bool CrossOriginPath(const std::string& path) {
  return path.rfind(apiBase, 0) == 0 || path.rfind(riddleBase, 0) == 0 || path == timePath ||
         path == coordinateTimePath || path == adminBase + "leaderboard.json";
}

// Routes a signed-in phone calls with its session; the others are used before there is one.
bool SessionRoute(const std::string& route) {
  static const std::vector<std::string> signedIn = {
      apiBase + "logOutUnity",        apiBase + "ValidateNewTeamData",      apiBase + "editAppProfTeamUnity",
      apiBase + "editDelPlayerUnity", apiBase + "getTeamcurrentlevelUnity", apiBase + "sendRiddle",
      apiBase + "insertLevelData",    riddleBase,                           adminBase + "teammessage.json"};
  return std::find(signedIn.begin(), signedIn.end(), route) != signedIn.end();
}

bool IsRegistration(const std::string& route) {
  return route == apiBase + "createAppProfTeamUnity" || route == apiBase + "CreateSPTestTeam";
}

bool IsRegistrationCheck(const std::string& route) {
  return route == apiBase + "ValidateTeamData" || route == apiBase + "ValidateSPTestTeam";
}

bool IsLogin(const std::string& path) {
  return path == apiBase + "loginUnity" || path == apiBase + "loginUnityTest";
}

void SendJson(HttpResponse& res, int status, const Json& body) {
  res.status = status;
  res.Set("Cache-Control", "no-store");
  res.contentType = "application/json; charset=utf-8";
  res.body = body.dump();
}

void SendMessage(HttpResponse& res, int status, const std::string& text) {
  SendJson(res, status, Json{{"message", text}});
}

// The registration screens show only their endpoint's own error key, so a
// refusal made before the endpoint runs carries that key instead of "message".
std::string RefusalKey(const std::string& path) {
  if (path == apiBase + "ValidateTeamData" || path == apiBase + "ValidateSPTestTeam") return "TE";
  if (path == apiBase + "createAppProfTeamUnity" || path == apiBase + "CreateSPTestTeam") return "teamError";
  return "message";
}

void SendRefusal(const HttpRequest& req, HttpResponse& res, int status, const std::string& text) {
  SendJson(res, status, Json{{RefusalKey(req.path), text}});
}

}  // namespace

// Bytes outside printable ASCII, the blank and '\\' as \xHH: a decoded path cannot end or forge a
// log line, hide a field, or move the terminal that shows it.
std::string LogEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

namespace {

void SendStoreReply(HttpResponse& res, const Reply& r) {
  if (!r.setCookie.empty()) res.Set("Set-Cookie", r.setCookie);
  SendJson(res, r.status, r.body);
}

void SendHtml(HttpResponse& res, const std::string& html) {
  res.status = 200;
  res.Set("Cache-Control", "no-store");
  res.Set("Content-Security-Policy",
          "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'");
  res.contentType = "text/html; charset=utf-8";
  res.body = html;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

void ParseUrlencoded(std::string_view text, Fields& out) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('&', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(pos, end - pos);
    size_t eq = pair.find('=');
    std::string key = PercentDecode(pair.substr(0, eq), true);
    if (!key.empty())
      out.emplace_back(std::move(key),
                       eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1), true));
    pos = end + 1;
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A parameter of a header value ("multipart/form-data; boundary=x"), unquoted; empty if absent.
std::string HeaderParam(const std::string& value, const std::string& name) {
  std::string lower = Lower(value);
  size_t pos = 0;
  while ((pos = lower.find(name + "=", pos)) != std::string::npos) {
    bool start = pos == 0 || lower[pos - 1] == ';' || lower[pos - 1] == ' ' || lower[pos - 1] == '\t';
    pos += name.size() + 1;
    if (!start) continue;
    if (pos < value.size() && value[pos] == '"') {
      size_t end = value.find('"', pos + 1);
      return end == std::string::npos ? "" : value.substr(pos + 1, end - pos - 1);
    }
    size_t end = value.find_first_of("; \t", pos);
    return value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }
  return {};
}

// The parts of a multipart/form-data body, by name. False when the body is malformed.
bool ParseMultipart(const std::string& body, const std::string& boundary, Fields& out) {
  if (boundary.empty() || boundary.size() > 200) return false;
  const std::string dash = "--" + boundary;
  size_t pos = body.find(dash);
  if (pos == std::string::npos) return false;
  pos += dash.size();
  for (;;) {
    if (body.compare(pos, 2, "--") == 0) return true;
    if (body.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return false;
    std::string name;
    size_t line = pos;
    while (line < headEnd) {
      size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > headEnd) eol = headEnd;
      std::string header = body.substr(line, eol - line);
      if (Lower(header).rfind("content-disposition:", 0) == 0) name = HeaderParam(header, "name");
      line = eol + 2;
    }
    size_t contentStart = headEnd + 4;
    size_t next = body.find("\r\n" + dash, contentStart);
    if (next == std::string::npos) return false;
    if (!name.empty()) out.emplace_back(name, body.substr(contentStart, next - contentStart));
    pos = next + 2 + dash.size();
  }
}

}  // namespace

FormRead ReadForm(const HttpRequest& req, size_t maxField, Form& form) {
  Fields fields;
  ParseUrlencoded(req.query, fields);
  std::string type = req.Header("Content-Type");
  std::string lower = Lower(type);
  if (lower.rfind("application/x-www-form-urlencoded", 0) == 0) {
    ParseUrlencoded(req.body, fields);
  } else if (lower.rfind("multipart/form-data", 0) == 0) {
    if (!ParseMultipart(req.body, HeaderParam(type, "boundary"), fields)) return FormRead::malformed;
  }
  for (auto& [k, v] : fields) {
    if (k.size() > 64 || v.size() > maxField) return FormRead::tooLong;
    form.emplace(k, v);
  }
  return FormRead::ok;
}

std::string QueryParam(const HttpRequest& req, const std::string& name, bool* found) {
  Fields fields;
  ParseUrlencoded(req.query, fields);
  for (auto& [k, v] : fields)
    if (k == name) {
      *found = true;
      return v;
    }
  *found = false;
  return {};
}

std::string CookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    size_t start = header.find_first_not_of(' ', pos);
    if (start < end && header.compare(start, name.size() + 1, name + "=") == 0)
      return header.substr(start + name.size() + 1, end - start - name.size() - 1);
    pos = end + 1;
  }
  return {};
}

namespace {

bool IsHostName(std::string_view h) {
  if (!h.empty() && h.back() == '.') h.remove_suffix(1);
  if (h.empty() || h.size() > 253) return false;
  size_t pos = 0;
  while (pos <= h.size()) {
    size_t end = h.find('.', pos);
    if (end == std::string_view::npos) end = h.size();
    std::string_view label = h.substr(pos, end - pos);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    pos = end + 1;
  }
  return true;
}

// A Host header that is a plain host[:port]: a host name, an IPv4 literal or a bracketed IPv6
// literal, and an optional port of 1 to 65535.
bool PlainHost(const std::string& host) {
  std::string name = host, port;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) return false;
    std::string literal = host.substr(1, close - 1);
    in6_addr a6{};
    if (inet_pton(AF_INET6, literal.c_str(), &a6) != 1) return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      port = host.substr(close + 2);
      if (port.empty()) return false;
    }
    name.clear();
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      if (port.empty()) return false;
    }
  }
  if (!port.empty()) {
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    int p = std::atoi(port.c_str());
    if (p < 1 || p > 65535) return false;
  }
  if (name.empty()) return host[0] == '[';
  bool dotted =
      std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  if (dotted) {
    in_addr a4{};
    return inet_pton(AF_INET, name.c_str(), &a4) == 1;
  }
  return IsHostName(name);
}

}  // namespace

RequestLimits StartLimits(const ServerOptions& o) {
  return {o.rateLimit, o.sessionRateLimit, o.teamRateLimit, o.signedRateLimit, static_cast<int>(o.rateWindow)};
}

RequestLimits StoredLimits(HuntStore& store, RequestLimits start) {
  for (int i = 0; i < requestLimitCount; ++i)
    if (auto kept = store.Setting(limitSettings[i]))
      if (auto v = ParseInt(*kept); v && *v >= (i == requestWindowField ? 1 : 0) && *v <= 100000000)
        start.*requestLimitFields[i] = static_cast<int>(*v);
  return start;
}

HuntServer::HuntServer(HuntStore& s, const Clock& c, ServerOptions o)
    : store(s), clock(c), options(std::move(o)), web(options.webRoot, options.webPacking) {
  if (!options.limits) options.limits = std::make_shared<LiveLimits>();
  options.limits->Set(StoredLimits(store, StartLimits(options)));
  TransportOptions t;
  t.host = options.host;
  t.port = options.port;
  t.certFile = options.certFile;
  t.keyFile = options.keyFile;
  t.maxBody = options.maxBody;
  t.maxConnections = options.maxConnections;
  t.maxPerAddress = options.maxPerAddress;
  t.headerTimeout = options.headerTimeout;
  t.idleTimeout = options.idleTimeout;
  t.workers = options.threads;
  t.ipv4Prefix = options.ipv4Prefix;
  t.slowQueue = options.loginQueue;
  t.slowQueuePerGroup = options.loginQueuePerAddress;
  HttpTransport::SlowPath slow;
  slow.test = [](const HttpRequest& req) { return req.method == "POST" && IsLogin(req.path); };
  slow.precheck = [this](const HttpRequest& req, std::string& trust) { return LoginGate(req, trust); };
  slow.busy = [this](const HttpRequest& req) { return Busy(req); };
  transport = std::make_unique<HttpTransport>(
      t, [this](const HttpRequest& req, int refusal) { return Handle(req, refusal); }, std::move(slow));
  Routes();
  // A kept team-level reply is answered on the IO thread, with the same limits and headers.
  transport->AnswerAtOnce([this](const HttpRequest& req) -> std::optional<HttpResponse> {
    if (req.method != "POST" || req.path != teamLevelPath) return std::nullopt;
    auto kept = Kept(KeptKey(req));
    if (!kept) return std::nullopt;
    return Handle(req, 0, &*kept);
  });
  if (options.packWebAhead) web.Prepare();
}

HuntServer::~HuntServer() { Stop(); }

bool HuntServer::IsTls() const { return transport->IsTls(); }

unsigned HuntServer::SignInThreads() const { return transport->SlowThreads(); }

int HuntServer::Bind() { return boundPort = transport->Bind(); }

void HuntServer::Listen() { transport->Listen(); }

void HuntServer::Stop() {
  if (transport) transport->Stop();
}

std::string HuntServer::Origin(const HttpRequest& req) const {
  if (!options.publicUrl.empty()) return options.publicUrl;
  std::string scheme = IsTls() ? "https://" : "http://";
  std::string host = req.Header("Host");
  if (!PlainHost(host)) {
    bool v6 = options.host.find(':') != std::string::npos;
    host = (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(boundPort);
  }
  return scheme + host;
}

Caller HuntServer::CallerOf(const HttpRequest& req) const {
  Caller c;
  c.origin = Origin(req);
  c.tls = IsTls();
  c.session = CookieValue(req.Header("Cookie"), sessionCookie);
  c.registration = CookieValue(req.Header("Cookie"), registrationCookie);
  c.address = req.group;
  return c;
}

// The limiter counts per address and route, so the table holds a bounded number of keys per
// address however many paths are asked for.
std::string HuntServer::RouteName(const HttpRequest& req) const {
  if (gets.count(req.path) || posts.count(req.path)) return req.path;
  if (req.path.rfind(riddleBase, 0) == 0) return riddleBase;
  if (req.path == "/play" || req.path.rfind(playBase, 0) == 0) return playBase;
  return "other";
}

std::string HuntServer::AddressKey(const HttpRequest& req, const std::string& route) {
  return req.group + " " + route;
}

// Signed-in calls are counted per session and per team, so a room of phones behind one address is
// not refused as one client, and a team cannot multiply its allowance by signing in on more
// devices; the calls that have no session yet are counted per address group. A cookie nobody was
// given only costs its address's own signed-in count.
bool HuntServer::Limited(const HttpRequest& req, HttpResponse& res) {
  std::string route = RouteName(req);
  if (IsRegistration(route) &&
      Over(registrations, req.group + " teams", options.registrationLimit, options.registrationWindow, req, res,
           "Too many teams registered from this network. Try again later."))
    return true;
  if (IsRegistrationCheck(route) &&
      Over(registrations, req.group + " checks", options.registrationCheckLimit, options.registrationWindow, req,
           res, "Too many team checks from this network. Try again later."))
    return true;
  const RequestLimits limits = options.limits->Get();
  if (limits.perAddress <= 0) return false;
  // Answered from memory (the page's files, the standings): nothing a room of phones exhausts. The
  // leaderboard's page itself is built per request, so it keeps its per-address count.
  if (route == playBase || route == adminBase + "leaderboard.json") return false;
  std::string session = CookieValue(req.Header("Cookie"), sessionCookie);
  const double window = limits.window;
  if (session.empty() || !SessionRoute(route))
    return Over(limiter, AddressKey(req, route), limits.perAddress, window, req, res);
  if (Over(limiter, req.group + " signed", limits.signedPerAddress, window, req, res)) return true;
  const std::string key = "s" + std::to_string(std::hash<std::string>{}(session));
  if (Over(limiter, key + " " + route, limits.perSession, window, req, res)) return true;
  if (limits.perTeam <= 0) return false;
  const long long team = SessionTeam(key, session);
  return team && Over(limiter, "t" + std::to_string(team), limits.perTeam, window, req, res);
}

long long HuntServer::SessionTeam(const std::string& key, const std::string& session) {
  // A player's team changes rarely, and a count a few seconds behind a change costs nothing.
  constexpr double keptFor = 10;
  constexpr std::size_t mostKept = 100000;
  const double now = clock.Monotonic();
  {
    std::lock_guard lock(teamsMutex);
    if (auto it = sessionTeams.find(key); it != sessionTeams.end() && now - it->second.at < keptFor)
      return it->second.team;
  }
  const long long team = store.SessionTeam(session).value_or(0);
  // Only live sessions are kept, so made-up cookies cannot fill the table.
  if (!team) return 0;
  std::lock_guard lock(teamsMutex);
  if (sessionTeams.size() >= mostKept)
    for (auto it = sessionTeams.begin(); it != sessionTeams.end();)
      it = now - it->second.at >= keptFor ? sessionTeams.erase(it) : std::next(it);
  if (sessionTeams.size() >= mostKept) sessionTeams.clear();
  sessionTeams[key] = {team, now};
  return team;
}

bool HuntServer::Over(RateLimiter& counts, const std::string& key, int limit, double window,
                      const HttpRequest& req, HttpResponse& res, const std::string& text) {
  double now = clock.Monotonic();
  if (limit <= 0 || counts.Hit(key, limit, window, now)) return false;
  res.Set("Retry-After", std::to_string(static_cast<int>(counts.RetryAfter(key, window, now)) + 1));
  SendRefusal(req, res, 429, text);
  return true;
}

bool HuntServer::OriginAllowed(const std::string& origin) const {
  return std::find(options.allowOrigins.begin(), options.allowOrigins.end(), origin) !=
         options.allowOrigins.end();
}

// A browser says where a post comes from; the native client says nothing. A page of another site,
// or of a sibling host or another port (which SameSite cookies do not keep out), may not make a
// signed-in player's browser change anything.
bool HuntServer::ForeignPost(const HttpRequest& req) const {
  if (req.method != "POST") return false;
  std::string origin = req.Header("Origin");
  std::string site = req.Header("Sec-Fetch-Site");
  std::transform(site.begin(), site.end(), site.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!site.empty()) return site != "same-origin" && site != "none" && !OriginAllowed(origin);
  if (origin.empty() || OriginAllowed(origin) || origin == Origin(req)) return false;
  std::string host = req.Header("Host");
  return !PlainHost(host) || origin != (IsTls() ? "https://" : "http://") + host;
}

void HuntServer::ServeStatic(const HttpRequest& req, HttpResponse& res, const std::string& rel) const {
  StaticReply f =
      web.Find(rel, req.Header("If-None-Match"), req.Header("If-Modified-Since"), req.Header("Accept-Encoding"));
  if (f.status == 404) return SendMessage(res, 404, "Not found.");
  res.status = f.status;
  res.Set("Cache-Control", "no-cache");
  res.Set("ETag", f.etag);
  res.Set("Last-Modified", f.lastModified);
  if (f.varies) res.Set("Vary", "Accept-Encoding");
  if (f.html) res.Set("Content-Security-Policy", playPolicy);
  if (f.status != 200) return;
  res.contentType = f.contentType;
  if (f.body) {
    res.Set("Content-Encoding", f.encoding);
    res.shared = f.body;
    return;
  }
  res.file = f.file;
  res.fileSize = f.size;
}

HttpResponse HuntServer::Handle(const HttpRequest& req, int refusal, const KeptReply* kept) {
  HttpResponse res;
  if (refusal)
    res.status = refusal;
  else if ((req.method == "POST" && IsLogin(req.path)) || !Limited(req, res))  // checked before it queued
    Dispatch(req, res, kept);
  return Finish(req, res);
}

// A sign-in refused because the key derivations are behind cost the service no derivation, so it
// counts a quarter of a request toward its address's limit: a venue whose phones retry through
// the first minute's burst stays within it, while an address that keeps asking regardless is
// still refused in time. The wait is spread, so that a room told to come back does not come back
// in one beat; the body says it too, for a client that cannot read the header.
HttpResponse HuntServer::Busy(const HttpRequest& req) {
  constexpr double busyCost = 0.25;
  const RequestLimits limits = options.limits->Get();
  limiter.Refund(AddressKey(req, RouteName(req)), 1 - busyCost, limits.window, clock.Monotonic());
  static thread_local std::minstd_rand draw{std::random_device{}()};
  const int wait = std::uniform_int_distribution<int>(busyWaitLeast, busyWaitMost)(draw);
  HttpResponse res;
  res.Set("Retry-After", std::to_string(wait));
  SendJson(
      res, 503,
      Json{{RefusalKey(req.path), "The service is busy. Try again in a moment."}, {"retry_after", wait}});
  return Finish(req, res);
}

std::optional<HttpResponse> HuntServer::LoginGate(const HttpRequest& req, std::string& trust) {
  HttpResponse res;
  if (Limited(req, res)) return Finish(req, res);
  Form form;
  if (ForeignPost(req) || ReadForm(req, options.maxField, form) != FormRead::ok) {
    // Refused by the sign-in itself, without a key derivation.
    Dispatch(req, res);
  } else {
    auto login = ReadLogin(form, CallerOf(req));
    auto* refused = std::get_if<Reply>(&login);
    auto early = refused ? std::optional<Reply>(*refused) : store.LoginPrecheck(std::get<LoginRequest>(login), &trust);
    if (!early) return std::nullopt;
    SendStoreReply(res, *early);
  }
  return Finish(req, res);
}

HttpResponse HuntServer::Finish(const HttpRequest& req, HttpResponse& res) const {
  if (res.status >= 400 && res.body.empty()) {
    const char* text = res.status == 404   ? "Not found."
                       : res.status == 413 ? "Request too large."
                       : res.status == 405 ? "Method not allowed."
                       : res.status == 431 ? "Request header too large."
                                           : "Request refused.";
    SendRefusal(req, res, res.status, text);
  }
  res.Set("X-Content-Type-Options", "nosniff");
  // A browser that once reached the service over TLS keeps to it for a year, so a network on the
  // way cannot turn it back to plain HTTP.
  if (IsTls()) res.Set("Strict-Transport-Security", "max-age=31536000");
  if (!options.allowOrigins.empty() && CrossOriginPath(req.path)) {
    res.Set("Vary", "Origin");
    std::string origin = req.Header("Origin");
    if (OriginAllowed(origin)) {
      res.Set("Access-Control-Allow-Origin", origin);
      res.Set("Access-Control-Allow-Credentials", "true");
    }
  }
  if (options.accessLog)
    std::fprintf(stderr, "%s %s %s %d\n", LogEscaped(req.remote).c_str(), LogEscaped(req.method).c_str(),
                 LogEscaped(req.path).c_str(), res.status);
  return std::move(res);
}

void HuntServer::Dispatch(const HttpRequest& req, HttpResponse& res, const KeptReply* kept) {
  if (ForeignPost(req)) return SendRefusal(req, res, 403, "Origin not allowed.");
  if (options.pages && options.pages(req, res)) return;
  if (req.method == "OPTIONS") {
    // A browser's preflight before a cross-origin call.
    if (options.allowOrigins.empty() || !CrossOriginPath(req.path) || !OriginAllowed(req.Header("Origin")))
      return SendMessage(res, 403, "Origin not allowed.");
    res.status = 204;
    res.Set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.Set("Access-Control-Allow-Headers", "Content-Type");
    res.Set("Access-Control-Max-Age", "600");
    return;
  }
  if (req.method == "GET" || req.method == "HEAD") {
    if (auto it = gets.find(req.path); it != gets.end()) return it->second(req, res);
    if (req.path.rfind(riddleBase, 0) == 0) {
      std::string name = req.path.substr(riddleBase.size());
      bool digits = name.size() > 4 && name.size() <= 16 && name.compare(name.size() - 4, 4, ".png") == 0 &&
                    std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) {
        res.status = 404;
        return;
      }
      auto id = ParseInt(name.substr(0, name.size() - 4));
      if (!id) return SendMessage(res, 404, "No such picture.");
      auto pic = store.TeamRiddlePicture(*id, CallerOf(req));
      if (pic.status != 200) return SendMessage(res, pic.status, pic.message);
      res.status = 200;
      // A picture for one team's players: no shared cache keeps it for others.
      res.Set("Cache-Control", "private, no-store");
      res.contentType = "image/png";
      res.body.assign(reinterpret_cast<const char*>(pic.png.data()), pic.png.size());
      return;
    }
    if (req.path == "/play") {
      res.status = 301;
      res.Set("Location", playBase);
      return;
    }
    if (req.path.rfind(playBase, 0) == 0) return ServeStatic(req, res, req.path.substr(playBase.size()));
    res.status = 404;
    return;
  }
  if (req.method == "POST") {
    if (kept && req.path == teamLevelPath) return AnswerKept(res, *kept);
    if (auto it = posts.find(req.path); it != posts.end()) return it->second(req, res);
    res.status = 404;
    return;
  }
  res.status = req.method == "PUT" || req.method == "DELETE" || req.method == "PATCH" ? 404 : 405;
}

std::string HuntServer::KeptKey(const HttpRequest& req) {
  constexpr size_t longestKept = 512;
  if (req.body.size() + req.query.size() > longestKept) return {};
  return req.Header("Content-Type") + '\n' + req.query + '\n' + req.body;
}

std::optional<HuntServer::KeptReply> HuntServer::Kept(const std::string& key) {
  if (key.empty()) return std::nullopt;
  std::optional<KeptReply> kept;
  {
    std::lock_guard lock(keptMutex);
    auto it = keptLevels.find(key);
    if (it == keptLevels.end()) return std::nullopt;
    kept = it->second;
  }
  if (!store.Stands(kept->stamp)) return std::nullopt;
  return kept;
}

void HuntServer::AnswerKept(HttpResponse& res, const KeptReply& kept) {
  res.status = kept.status;
  res.Set("Cache-Control", "no-store");
  res.contentType = "application/json; charset=utf-8";
  if (res.status == 200)
    res.shared = kept.body;
  else
    res.body = *kept.body;
}

void HuntServer::Routes() {
  // Form endpoints: each reads its form and the caller into the store's request, then answers
  // with the store's reply (or the form's refusal).
  auto answer = [this]<class Request, class Op>(const HttpRequest& req, HttpResponse& res,
                                                FromForm<Request> (*readForm)(const Form&, const Caller&), Op op) {
    Form form;
    FormRead read = ReadForm(req, options.maxField, form);
    if (read == FormRead::tooLong) return SendRefusal(req, res, 400, "A form field is too long.");
    if (read == FormRead::malformed) return SendRefusal(req, res, 400, "Request refused.");
    try {
      auto request = readForm(form, CallerOf(req));
      if (auto* refused = std::get_if<Reply>(&request)) return SendStoreReply(res, *refused);
      SendStoreReply(res, op(std::get<Request>(request)));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error in %s: %s\n", req.path.c_str(), e.what());
      SendMessage(res, 500, "Internal error. Try again.");
    }
  };
  auto post = [this, answer]<class Request>(const std::string& name,
                                            FromForm<Request> (*readForm)(const Form&, const Caller&),
                                            Reply (HuntStore::*op)(const Request&)) {
    posts[apiBase + name] = [this, answer, readForm, op](const HttpRequest& req, HttpResponse& res) {
      answer(req, res, readForm, [&](const Request& r) { return (store.*op)(r); });
    };
  };
  post("loginUnity", &ReadLogin, &HuntStore::Login);
  post("loginUnityTest", &ReadLogin, &HuntStore::TrialLogin);
  post("logOutUnity", &ReadLogout, &HuntStore::Logout);
  // Registration's refusals stand under the key its screen shows.
  post("ValidateTeamData", +[](const Form& f, const Caller& c) { return ReadTeamEntry(f, c, "TE"); },
       &HuntStore::ValidateTeam);
  post("createAppProfTeamUnity", +[](const Form& f, const Caller& c) { return ReadTeamEntry(f, c, "teamError"); },
       &HuntStore::CreateTeam);
  post("ValidateSPTestTeam", +[](const Form& f, const Caller& c) { return ReadTrialTeamEntry(f, c, "TE"); },
       &HuntStore::ValidateTestTeam);
  post("CreateSPTestTeam", +[](const Form& f, const Caller& c) { return ReadTrialTeamEntry(f, c, "teamError"); },
       &HuntStore::CreateTestTeam);
  post("ValidateNewTeamData", &ReadRosterCheck, &HuntStore::ValidateRoster);
  post("editAppProfTeamUnity", &ReadPlayerEdit, &HuntStore::EditPlayer);
  post("editDelPlayerUnity", &ReadPlayerRemoval, &HuntStore::DeletePlayer);
  // Every map screen asks for its team's level, again and again: the reply follows from the form
  // alone, so it is kept by the form's bytes until the team's level, or anything else but another
  // team's level, changes.
  posts[teamLevelPath] = [this, answer](const HttpRequest& req, HttpResponse& res) {
    constexpr size_t mostKept = 10000;
    const std::string key = KeptKey(req);
    if (auto kept = Kept(key)) return AnswerKept(res, *kept);
    // A form refused before the store is asked is kept beside the store's generation alone.
    HuntStore::LevelStamp stamp{store.Generation(), 0, 0};
    answer(req, res, &ReadTeamLevelQuery, [&](const TeamLevelQuery& q) { return store.TeamLevel(q, &stamp); });
    if (key.empty() || res.status >= 500 || res.Has("Set-Cookie")) return;
    std::lock_guard lock(keptMutex);
    if (keptLevels.size() >= mostKept) keptLevels.clear();
    keptLevels[key] = {stamp, res.status, std::make_shared<const std::string>(res.body)};
  };
  post("sendRiddle", &ReadRiddleQuery, &HuntStore::Riddle);
  post("insertLevelData", &ReadLevelReport, &HuntStore::ReportLevel);

  gets[apiBase + "getBuildVersion"] = [this](const HttpRequest&, HttpResponse& res) {
    SendJson(res, 200, Json{{"build_version", std::to_string(options.buildVersion)}});
  };
  gets[timePath] = [this](const HttpRequest&, HttpResponse& res) {
    SendJson(res, 200, Json{{"time", FormatEventTime(clock.EventNow())}});
  };
  gets[coordinateTimePath] = [this](const HttpRequest& req, HttpResponse& res) {
    for (const char* k : {"latitude", "longitude"}) {
      bool found = false;
      std::string v = QueryParam(req, k, &found);
      if (!found) continue;
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      bool bad =
          v.empty() || *end != '\0' || (std::string(k) == "latitude" ? std::abs(d) > 90 : std::abs(d) > 180);
      if (bad) return SendMessage(res, 400, std::string("Invalid ") + k + ".");
    }
    SendJson(res, 200, Json{{"dateTime", FormatIsoTime(clock.EventNow())}, {"timeZone", "Asia/Kolkata"}});
  };

  gets[adminBase + "leaderboardview"] = [this](const HttpRequest&, HttpResponse& res) {
    // The same standings as the refreshes bring: frozen or hidden when the organisers say so.
    SendHtml(res, LeaderboardPage(Json::parse(store.LeaderboardSnapshot()->body),
                                  store.Setting("event_name").value_or("Zindra 2.0")));
  };
  // A team's own message, for the leaderboard page of a browser that holds the player's session.
  gets[adminBase + "teammessage.json"] = [this](const HttpRequest& req, HttpResponse& res) {
    Reply r = store.TeamMessage(CallerOf(req));
    SendJson(res, r.status, r.body);
  };
  // Served from the store's snapshot; a viewer whose copy is current gets 304.
  gets[adminBase + "leaderboard.json"] = [this](const HttpRequest& req, HttpResponse& res) {
    auto board = store.LeaderboardSnapshot();
    res.Set("Cache-Control", "no-cache");
    res.Set("ETag", board->etag);
    if (EtagListed(req.Header("If-None-Match"), board->etag)) {
      res.status = 304;
      return;
    }
    res.status = 200;
    res.contentType = "application/json; charset=utf-8";
    res.body = board->body;
  };

  auto reset = [this](const HttpRequest&, HttpResponse& res) {
    // The contact set in the console wins over the one the service was started with.
    SendHtml(res, PasswordResetPage(store.Setting("organiser_contact").value_or(options.organiserContact)));
  };
  gets["/ZindraPassReset/"] = reset;
  gets["/ZindraPassReset"] = reset;
  gets["/home"] = [this](const HttpRequest&, HttpResponse& res) {
    SendHtml(res, UpdatePage(options.buildVersion));
  };
  gets["/live"] = [this](const HttpRequest&, HttpResponse& res) {
    SendHtml(res, LivePage(store.Setting("event_name").value_or("Zindra 2.0")));
  };
}

}  // namespace server
