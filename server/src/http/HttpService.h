#pragma once
#include "http/HttpTransport.h"
#include "http/RateLimiter.h"
#include "http/StaticFiles.h"
#include "store/Clock.h"
#include "store/HuntStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

enum class FormRead { ok, tooLong, malformed };
// The form fields of a request: the query's, then the body's, urlencoded or multipart.
FormRead ReadForm(const HttpRequest& req, size_t maxField, Form& form);
std::string QueryParam(const HttpRequest& req, const std::string& name, bool* found);
// The value of one cookie in a Cookie header ("a=1; b=2"), or empty.
std::string CookieValue(const std::string& header, const std::string& name);
// Text for the access log: printable ASCII kept, every other byte written as \xHH.
std::string LogEscaped(std::string_view text);

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                // 0: any free port
  std::string certFile, keyFile;  // both set: HTTPS
  // Requests per window and route: of one address group where there is no session (sign-in,
  // registration, build check, time), of one session for signed-in calls; per window, all
  // routes together: the signed-in calls of one team, and of one address group. 0 turns them
  // all off.
  int rateLimit = 3000;
  int sessionRateLimit = 300;
  int teamRateLimit = 1500;
  int signedRateLimit = 30000;
  double rateWindow = 60;  // seconds
  std::string publicUrl;          // origin for absolute addresses; default: from the Host header
  int buildVersion = 3;
  std::string organiserContact;
  size_t maxBody = 64 * 1024;
  size_t maxField = 4096;
  int threads = 0;  // handler threads; 0: one per core (sign-ins have their own pool)
  bool accessLog = false;
  int maxConnections = 10000;             // open connections, all peers together
  int maxPerAddress = 1000;               // open connections of one address group
  int ipv4Prefix = 32;                    // IPv4 addresses that share these leading bits count as one
  int loginQueue = 1024;                  // sign-ins waiting for their key derivation, in all
  int loginQueuePerAddress = 64;          // of them, from one address group
  // Team registrations, and registration checks, of one address group per registrationWindow,
  // whatever the other limits: a team registers once, so a few an hour serve a room of phones,
  // while one network can neither claim numbers in bulk nor read off whose number is in a team.
  // 0: no such limit.
  int registrationLimit = 30;
  int registrationCheckLimit = 200;
  double registrationWindow = 3600;  // seconds
  double headerTimeout = 10;              // seconds for a new connection's request line and headers
  double idleTimeout = 20;                // seconds a keep-alive connection may wait for its next request
  std::string webRoot;                    // the built web client, served under /play/; empty: none
  bool packWebAhead = true;               // compress all its files at start, not only those asked for
  PackHook webPacking;                    // told of each file packed (tests hold the packing back)
  std::vector<std::string> allowOrigins;  // page origins whose scripts may call the API
  // Further pages of the service (the console's password links): true when it answered.
  std::function<bool(const HttpRequest&, HttpResponse&)> pages;
  // The limits in force, shared with the organiser's console; none given: the service's own.
  // Either way the limits an organiser kept in the database stand over the five above.
  std::shared_ptr<LiveLimits> limits;
};

// The five options above as limits.
RequestLimits StartLimits(const ServerOptions& options);
// The limits an organiser set, kept as settings (in the order of requestLimitFields): each one
// kept stands over the start value.
inline const char* const limitSettings[requestLimitCount] = {"rate_limit", "session_rate_limit", "team_rate_limit",
                                                             "signed_rate_limit", "rate_window"};
RequestLimits StoredLimits(HuntStore& store, RequestLimits start);

// The seconds a busy sign-in is told to wait, drawn afresh for each.
inline constexpr int busyWaitLeast = 2, busyWaitMost = 6;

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
  // The threads sign-ins take their key derivations on.
  unsigned SignInThreads() const;

 private:
  using Route = std::function<void(const HttpRequest&, HttpResponse&)>;
  void Routes();
  struct KeptReply;
  // `kept`: the team-level read's kept reply, already found.
  HttpResponse Handle(const HttpRequest& req, int refusal, const KeptReply* kept = nullptr);
  // A sign-in's limits, checked before it waits for its key derivation: the reply when refused.
  // Else `trust` is set when the phone is the one that last signed in to the number.
  std::optional<HttpResponse> LoginGate(const HttpRequest& req, std::string& trust);
  // The reply to a sign-in that found the key derivations' queue full (or the service stopping).
  HttpResponse Busy(const HttpRequest& req);
  // Headers every reply carries, and the access log.
  HttpResponse Finish(const HttpRequest& req, HttpResponse& res) const;
  void Dispatch(const HttpRequest& req, HttpResponse& res, const KeptReply* kept = nullptr);
  std::string RouteName(const HttpRequest& req) const;
  // The count of a call without a session: its address group's, per route (its RouteName).
  static std::string AddressKey(const HttpRequest& req, const std::string& route);
  std::string Origin(const HttpRequest& req) const;
  Caller CallerOf(const HttpRequest& req) const;
  bool Limited(const HttpRequest& req, HttpResponse& res);
  bool Over(RateLimiter& counts, const std::string& key, int limit, double window, const HttpRequest& req,
            HttpResponse& res, const std::string& text = "Too many requests. Try again later.");
  void ServeStatic(const HttpRequest& req, HttpResponse& res, const std::string& rel) const;
  bool OriginAllowed(const std::string& origin) const;
  // A post a browser sent from a page of another origin that is not allowed.
  bool ForeignPost(const HttpRequest& req) const;

  HuntStore& store;
  const Clock& clock;
  ServerOptions options;
  // The team of a signed-in call's session, for the team's count: looked up in the store once
  // in a while, not on every call. 0: none (no such session, or no team).
  long long SessionTeam(const std::string& sessionKey, const std::string& session);

  RateLimiter limiter;
  RateLimiter registrations;  // counted in their own, longer window
  struct KnownTeam {
    long long team = 0;
    double at = 0;  // when looked up, by the monotonic clock
  };
  std::mutex teamsMutex;
  std::unordered_map<std::string, KnownTeam> sessionTeams;  // by the session's key in the limiter
  StaticFiles web;
  std::unordered_map<std::string, Route> gets, posts;
  // The team-level read's replies by the bytes of the form that asked, while what they were read
  // beside stands (the store's generation, and the team's).
  struct KeptReply {
    HuntStore::LevelStamp stamp;
    int status = 0;
    std::shared_ptr<const std::string> body;
  };
  // The form's bytes a reply is kept by; empty: too long to keep.
  static std::string KeptKey(const HttpRequest& req);
  std::optional<KeptReply> Kept(const std::string& key);
  static void AnswerKept(HttpResponse& res, const KeptReply& kept);
  std::mutex keptMutex;
  std::unordered_map<std::string, KeptReply> keptLevels;
  std::unique_ptr<HttpTransport> transport;
  int boundPort = -1;
};

}  // namespace server
