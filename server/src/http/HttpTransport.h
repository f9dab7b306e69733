#pragma once
// The HTTP/1.1 server under huntserver: event-driven sockets on a few IO threads, handlers on
// worker pools, so that neither slow peers nor slow handlers hold up anyone else.
#include "http/StaticFiles.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace server {

// %XX sequences decoded (and '+' as a blank in form text); anything else kept as it stands.
std::string PercentDecode(std::string_view in, bool plusIsSpace);

// The group of addresses that connection and rate limits count as one client: an IPv6 address
// by its /64 (one household or phone holds a whole /64), an IPv4 address by its first
// `ipv4Prefix` bits (32: each address alone). Anything else is its own group.
std::string AddressGroup(const std::string& address, int ipv4Prefix = 32);

// A classic BPF program for a listening socket's reuse-port group of two: a connection from one
// of `groups` (as AddressGroup names them: "192.0.2.7", "10.1.0.0/16", "2001:db8:1:2::/64") goes
// to the second socket, every other one to the first. The kernel then queues the handshakes of
// the addresses holding many connections apart, so that a crowd of them reconnecting cannot fill
// the queue a newcomer waits in. Empty when a group cannot be read; at most `maxGroups` are taken.
struct SteeringInstruction {
  std::uint16_t code;
  std::uint8_t jt, jf;
  std::uint32_t k;
};
std::vector<SteeringInstruction> SteeringProgram(const std::vector<std::string>& groups);
inline constexpr std::size_t maxSteeredGroups = 600;

// Slow jobs (key derivations) in turns per address group: each group has its own line, and the
// threads take the first of each line in turn, so one group's flood delays another's by one
// turn at most. Bounded per group and in all; a group with fewer than two waiting is let in
// even when the whole queue is full. A light group (at most `lightLine` waiting: a phone, a
// household) takes its turn ahead of the groups with long lines, which still get one turn in
// four, shared: a first sign-in waits behind a flood's first turns no more than behind a venue's.
// A group whose last job was refused (a wrong password)
// waits in a back lane until one of its jobs goes through, served one turn in four while others
// wait: a flood of guesses then delays a player by the jobs already running, not by its turns.
// A job carrying a trust (proof of an earlier success, such as the number and phone that last
// signed in) goes ahead of the strangers, in turns per group too: one job per trust at a time
// (a second waits as a stranger), and the strangers still get one turn in four. So a flood that
// nothing tells from players yet delays a known player by the jobs already running.
class FairQueue {
 public:
  struct Job {
    // False when there was nothing to do (its client had left): that takes no turn.
    std::function<bool()> run;
    std::function<void()> refuse;
    std::string trust;  // empty: a stranger
  };
  // Groups remembered as refused; past this many they are all forgotten.
  static constexpr std::size_t maxRefusedGroups = 65536;
  static constexpr std::size_t lightLine = 2;
  // `niceness` is added to the threads' nice value (at most 19).
  FairQueue(unsigned threadCount, std::size_t maxTotal, std::size_t maxPerGroup, int niceness = 0);
  ~FairQueue();
  // False when the group's line or the whole queue is full, or the queue is closed.
  bool Push(const std::string& group, Job job);
  // How a job of the group ended: refused for what it carried, or not.
  void Outcome(const std::string& group, bool wasRefused);
  // Refuses every job still waiting; later ones are refused too.
  void Close();

 private:
  void Work();
  // The group's place in the lane it now belongs to.
  void Line(std::string group);
  const std::size_t total, perGroup;
  std::mutex mutex;
  std::condition_variable wake;
  // Each group's line of strangers, and its line of trusted jobs.
  std::unordered_map<std::string, std::deque<Job>> lines, trustedLines;
  // Groups with jobs waiting, in the order they are served: trusted jobs, light groups, groups
  // with long lines, and the refused ones in the back lane.
  std::deque<std::string> trustedTurns, lightTurns, turns, backTurns;
  std::unordered_set<std::string> refused;  // groups whose last job was refused
  std::unordered_set<std::string> trusts;   // trusts with a job waiting or running
  int trustedRun = 0;  // trusted turns taken in a row while strangers waited
  int lightRun = 0;    // light turns taken in a row while long lines waited
  int frontRun = 0;    // front turns (light or long) taken in a row while the back lane waited
  std::size_t queued = 0;
  bool closed = false;
  std::vector<std::thread> threads;
};

struct HttpRequest {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // as sent, after '?'
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remote;  // the peer's address
  std::string group;   // the address group limits count (see AddressGroup)
  // The value of a header (names compare ignoring case), or empty.
  std::string Header(const std::string& name) const;
};

// The open end of a reply that stays open (Server-Sent Events). A stream carries whole states: a
// piece still waiting to go out is replaced by a newer one, so a viewer on a slow link gets the
// newest and a stream holds two pieces at most. Thread-safe.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // False once the stream has ended: the peer left, a write stalled, its time is up, the server
  // stops or needed its place.
  virtual bool Send(std::shared_ptr<const std::string> piece) = 0;
  virtual bool IsOpen() const = 0;
  virtual void End() = 0;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType;
  std::shared_ptr<OpenFile> file;  // sent instead of body when set
  std::shared_ptr<const std::string> shared;  // sent instead of body when set (a cached file)
  std::uint64_t fileSize = 0;
  // Set on a 200: the reply stays open after its headers, and this is called (on an IO thread, so
  // it must not block) with the stream to send on. Past the transport's maxStreams: a 503.
  std::function<void(std::shared_ptr<ReplyStream>)> stream;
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
  int maxPerAddress = 1000;           // one address group (phones behind one NAT share one)
  int ipv4Prefix = 32;                // leading bits of an IPv4 address that make its group
  double headerTimeout = 10;          // seconds for a connection's first request line and headers
  double idleTimeout = 20;            // seconds a keep-alive connection waits for the next request
  double bodyTimeout = 20;            // seconds for the body after the headers
  // Once half the connections are taken, kept-alive connections wait this long at most for their
  // next request and new ones this long for their headers.
  double pressedIdleTimeout = 2;
  double pressedHeaderTimeout = 5;
  int ioThreads = 0;                  // 0: two, or more on bigger machines
  int workers = 0;                    // handler threads; 0: one per core, 2 to 16
  int slowWorkers = 0;                // threads for slow handlers; 0: one per core, up to 16
  int slowQueue = 1024;               // slow requests waiting in all
  int slowQueuePerGroup = 64;         // slow requests of one address group waiting
  // Added to the slow threads' nice value: a burst of key derivations then takes the cores the
  // handlers and IO leave, and a handler or IO thread that wakes takes its core back at once.
  int slowNice = 10;
  double stopTimeout = 10;            // seconds Stop() gives the replies in flight
  // Replies that stay open: how many at once (0: none), and each one's life (its viewer opens it
  // again) and heartbeat (which finds peers that left). An open stream holds a connection's place
  // as a kept-alive one does: a newcomer short of room ends the oldest of the largest group.
  int maxStreams = 0;
  double streamLife = 600;
  double streamHeartbeat = 15;
};

class HttpTransport {
 public:
  // Called on a worker thread. `refusal` is 0, or the status the transport already chose
  // (400, 413, 431) for a request it will not pass on; the handler then shapes the reply.
  using Handler = std::function<HttpResponse(const HttpRequest& req, int refusal)>;
  // Requests whose handler is slow (a key derivation) wait in a queue of their own, served in
  // turn per address group, so that one group's flood delays another's by one turn at most.
  struct SlowPath {
    SlowPath() = default;
    // Only which requests are slow; no precheck, and a plain 503 when the queue is full.
    template <class Test, class = std::enable_if_t<std::is_invocable_r_v<bool, Test, const HttpRequest&>>>
    SlowPath(Test t) : test(std::move(t)) {}  // NOLINT: a bare test converts
    std::function<bool(const HttpRequest& req)> test;
    // Runs on the normal pool before the request queues: a reply answers it at once (a limit).
    // Else it may set `trust` to what the request proves of an earlier success (FairQueue).
    std::function<std::optional<HttpResponse>(const HttpRequest& req, std::string& trust)> precheck;
    // The reply when the queue is full or the server stops before the request's turn.
    std::function<HttpResponse(const HttpRequest& req)> busy;
  };

  HttpTransport(TransportOptions options, Handler handler, SlowPath slow);
  ~HttpTransport();
  // Sets up TLS and binds the listening socket; returns the port, or -1.
  int Bind();
  // Serves until Stop(); call after Bind().
  void Listen();
  // Stops accepting, closes the connections that wait for a request, lets the requests in
  // flight be answered (up to stopTimeout), then makes Listen() return. Thread-safe.
  void Stop();
  bool IsTls() const;
  // The threads slow requests (sign-ins) run on.
  unsigned SlowThreads() const;
  // Requests answered from memory at once (a kept reply) on the IO thread, without the hop to a
  // worker and back; nothing: the request goes to the workers as usual. It must not block. Set
  // before Listen().
  void AnswerAtOnce(std::function<std::optional<HttpResponse>(const HttpRequest& req)> answer);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace server
