#include "http/HttpTransport.h"

#include <linux/filter.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

const int maxRequestsPerConnection = 1000;

// The cores this process may run on (a pinned server has fewer than the machine).
unsigned Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string PercentDecode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (plusIsSpace && in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%' && i + 2 < in.size() && HexDigit(in[i + 1]) >= 0 && HexDigit(in[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(in[i + 1]) * 16 + HexDigit(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

std::string HttpRequest::Header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (SameName(k, name)) return v;
  return {};
}

void HttpResponse::Set(const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers)
    if (SameName(k, name)) {
      v = value;
      return;
    }
  headers.emplace_back(name, value);
}

bool HttpResponse::Has(const std::string& name) const {
  for (auto& h : headers)
    if (SameName(h.first, name)) return true;
  return false;
}

namespace {

// A connection as the connection table sees it.
struct Conn {
  // idle: a kept-alive one waiting; busy: handler or reply; streaming: a reply that stays open
  enum class State { reading, idle, busy, streaming };
  explicit Conn(std::string g) : group(std::move(g)) {}
  virtual ~Conn() = default;
  // The connection, or null once it is going.
  virtual std::shared_ptr<Conn> Keep() = 0;
  // Ends it on its own strand: at once when it waits for a request, after its reply when busy.
  virtual void Shed() = 0;

  const std::string group;
  State state = State::reading;  // written on the connection's strand, under the table's lock
  // Guarded by the table's lock:
  bool counted = false;  // false once shed: no longer in the table
  struct Group* home = nullptr;
  std::list<Conn*>::iterator place;
};

struct Group {
  std::string key;
  int count = 0;
  // Oldest first; streams are idle. A connection moves between them without an allocation.
  std::list<Conn*> idle, reading, busy;
  std::list<Conn*>& Of(Conn::State s) {
    return s == Conn::State::reading ? reading : s == Conn::State::busy ? busy : idle;
  }
};

// Open connections by address group. When the table runs short, a newcomer takes the place of
// an idle (else a half-read) connection of the group holding the most, provided that group holds
// more than the newcomer's would; a group at its own limit replaces its own oldest. The last
// sixteenth of the table is kept for groups holding few connections, so they get in at once.
class ConnTable {
 public:
  static constexpr int smallGroup = 16;

  ConnTable(int maxTotal, int maxGroup)
      : maxConnections(std::max(1, maxTotal)),
        maxPerGroup(std::max(1, maxGroup)),
        reserve(std::min(maxConnections / 2, std::max(4, maxConnections / 16))) {}

  // Whether a newcomer of `group` would be refused now: the table's own test, before a session
  // is built for it, so that a refusal costs only the accept and the close.
  bool Refuses(const std::string& group) {
    std::lock_guard lock(mutex);
    if (stopping) return true;
    auto it = groups.find(group);
    return !Room(it == groups.end() ? Group{} : it->second, nullptr);
  }

  // Takes the connection in; false: refused. `shed` is a connection to end for its room.
  bool Admit(Conn* c, std::shared_ptr<Conn>& shed) {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    auto [it, fresh] = groups.try_emplace(c->group);
    Group& g = it->second;
    if (fresh) g.key = it->first;
    Group* from = nullptr;
    if (!Room(g, &from)) {
      if (g.count == 0) Erase(g);
      return false;
    }
    if (from) {
      Conn* victim = Oldest(*from);
      shed = victim->Keep();  // null when it is already going: its place is freed all the same
      Drop(victim, from != &g);
    }
    Resize(g, +1);
    c->home = &g;
    c->counted = true;
    c->state = Conn::State::reading;
    c->place = g.reading.insert(g.reading.end(), c);
    return true;
  }

  struct Verdict {
    bool stop = false;     // the server is stopping: end a connection that waits
    bool pressed = false;  // half the table taken: shorter deadlines
  };
  Verdict Set(Conn* c, Conn::State state) {
    std::lock_guard lock(mutex);
    if (c->counted) {
      auto& to = c->home->Of(state);
      to.splice(to.end(), c->home->Of(c->state), c->place);
    }
    c->state = state;
    return {stopping && state != Conn::State::busy, Pressed()};
  }

  void Leave(Conn* c) {
    std::lock_guard lock(mutex);
    if (c->counted) Drop(c, true);
  }

  bool IsPressed() {
    std::lock_guard lock(mutex);
    return Pressed();
  }

  // The groups holding many connections, most first; empty when none crossed the line since the
  // last call (`changed` false).
  std::vector<std::string> Heavy(bool& changed) {
    std::lock_guard lock(mutex);
    changed = heavyChanged;
    heavyChanged = false;
    std::vector<std::string> out;
    if (!changed) return out;
    for (auto it = bySize.rbegin(); it != bySize.rend() && it->first >= smallGroup; ++it) {
      if (out.size() >= maxSteeredGroups) break;
      out.push_back(it->second->key);
    }
    return out;
  }
  bool Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Marks the table stopping and returns the connections that wait for a request, to be ended.
  std::vector<std::shared_ptr<Conn>> Stop() {
    std::lock_guard lock(mutex);
    stopping = true;
    std::vector<std::shared_ptr<Conn>> waiting;
    for (auto& [key, g] : groups)
      for (auto* list : {&g.idle, &g.reading})
        for (Conn* c : *list)
          if (auto kept = c->Keep()) waiting.push_back(std::move(kept));
    return waiting;
  }

 private:
  bool Pressed() const { return total * 2 >= maxConnections; }

  // Whether a newcomer of `g` gets a place; `from` (when asked) the group to free one, or null.
  bool Room(const Group& g, Group** from) {
    Group* take = nullptr;
    if (g.count >= maxPerGroup) {
      take = const_cast<Group*>(&g);
    } else if (total >= maxConnections || (g.count >= smallGroup && total >= maxConnections - reserve)) {
      take = Largest(g);
      if (!take) take = const_cast<Group*>(&g);
    }
    if (take && !Oldest(*take)) return false;
    if (from) *from = take;
    return true;
  }

  // The group holding the most, more than `g` would after taking a place, with one to give.
  Group* Largest(const Group& g) {
    for (auto it = bySize.rbegin(); it != bySize.rend() && it->first > g.count + 1; ++it)
      if (!it->second->idle.empty() || !it->second->reading.empty()) return it->second;
    return nullptr;
  }
  static Conn* Oldest(const Group& g) {
    if (!g.idle.empty()) return g.idle.front();
    if (!g.reading.empty()) return g.reading.front();
    return nullptr;
  }
  void Drop(Conn* c, bool eraseEmpty) {
    c->home->Of(c->state).erase(c->place);
    c->counted = false;
    Group& g = *c->home;
    Resize(g, -1);
    if (eraseEmpty && g.count == 0) Erase(g);
  }
  void Resize(Group& g, int by) {
    if (g.count > 0) bySize.erase({g.count, &g});
    if ((g.count < smallGroup) != (g.count + by < smallGroup)) heavyChanged = true;
    g.count += by;
    total += by;
    if (g.count > 0) bySize.insert({g.count, &g});
  }
  void Erase(Group& g) { groups.erase(g.key); }

  const int maxConnections, maxPerGroup, reserve;
  std::mutex mutex;
  std::unordered_map<std::string, Group> groups;
  std::set<std::pair<int, Group*>> bySize;
  int total = 0;
  bool stopping = false;
  bool heavyChanged = false;
};

}  // namespace

struct HttpTransport::Impl {
  TransportOptions options;
  Handler handler;
  SlowPath slow;
  std::function<std::optional<HttpResponse>(const HttpRequest&)> atOnce;

  // Declared before the IO context: sessions it still holds when it goes count themselves out here.
  std::unique_ptr<ConnTable> table;
  std::atomic<int> live{0};  // sessions not yet destroyed
  std::atomic<int> streams{0};  // replies open as streams
  std::unique_ptr<asio::ssl::context> tls;

  // One context per IO thread, each run by that thread alone: a connection lives on one of them,
  // so its handlers run in turn without a strand's locks and hand-offs. The first one also
  // accepts.
  asio::io_context ioc{1};
  std::vector<std::unique_ptr<asio::io_context>> moreIo;
  unsigned nextIo = 0;  // on the first IO thread, which alone runs both listeners
  asio::io_context& NextIo() {
    unsigned i = nextIo++ % static_cast<unsigned>(moreIo.size() + 1);
    return i == 0 ? ioc : *moreIo[i - 1];
  }
  // Each listener is served on a strand of its own, so that a crowd of reconnects keeps the first
  // one waiting for nothing; steering goes with the crowd's.
  asio::strand<asio::io_context::executor_type> accepting{ioc.get_executor()}, crowding{ioc.get_executor()};
  // The listener most connect to, and a second in its reuse-port group for the addresses holding
  // many connections (`crowd`, open only when the kernel steers by a program of ours).
  tcp::acceptor acceptor{accepting}, crowd{crowding};
  asio::steady_timer acceptPause{accepting}, crowdPause{crowding}, steerTimer{crowding}, drainTimer{ioc};
  std::chrono::steady_clock::time_point steeredAt;
  std::chrono::steady_clock::time_point stopBy;
  std::atomic<bool> stopAsked{false};
  std::unique_ptr<asio::thread_pool> workers;
  std::unique_ptr<FairQueue> slowQueue;
  unsigned slowThreads = 1;

  void Accept(tcp::acceptor& from);
  // Hands the groups holding many connections to the kernel's steering, at most ten times a second.
  void Steer();
  bool Steering(const std::vector<std::string>& groups);
  void BeginStop();
  void AwaitDrained();
  // The handler's reply, or a 500 when it throws.
  HttpResponse Call(const HttpRequest& req, int refusal);
  // The reply to a slow request that gets no turn.
  HttpResponse Busy(const HttpRequest& req);
  // The reply the AnswerAtOnce function gives, if any.
  std::optional<HttpResponse> AtOnce(const HttpRequest& req);
  // Runs the handler on a pool and hands its reply to `done`; status 0 when the peer left
  // before a slow handler started, so its work is not done for nobody.
  void Run(int fd, HttpRequest req, int refusal, std::function<void(HttpResponse)> done);
};

namespace {

template <class Stream>
class Session : public Conn, public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... Args>
  Session(HttpTransport::Impl& owner, std::string peer, std::string addressGroup, Args&&... args)
      : Conn(std::move(addressGroup)), impl(owner), stream(std::forward<Args>(args)...), remote(std::move(peer)) {
    ++impl.live;
  }
  ~Session() override {
    impl.table->Leave(this);
    if (streaming) --impl.streams;
    --impl.live;
  }

  // What a streaming reply's producer holds: pieces are handed to the connection's strand.
  struct Outlet final : ReplyStream {
    explicit Outlet(std::weak_ptr<Session> s) : session(std::move(s)) {}
    bool Send(std::shared_ptr<const std::string> piece) override {
      // An empty piece would end a chunked reply.
      if (!open || !piece || piece->empty()) return open;
      auto s = session.lock();
      if (!s) return false;
      {
        std::lock_guard lock(mutex);
        waiting = std::move(piece);
        if (writing) return true;
        writing = true;
      }
      asio::post(s->stream.get_executor(), [s] { s->Pump(); });
      return true;
    }
    bool IsOpen() const override { return open; }
    void End() override {
      if (auto s = session.lock()) asio::post(s->stream.get_executor(), [s] { s->Close(false); });
    }
    // The piece to write next; none: the writing is done.
    std::shared_ptr<const std::string> Next() {
      std::lock_guard lock(mutex);
      auto next = std::move(waiting);
      waiting.reset();
      if (!next) writing = false;
      return next;
    }
    // True (and the writing taken) when nothing goes out or waits: time for a heartbeat.
    bool Quiet() {
      std::lock_guard lock(mutex);
      if (writing || waiting) return false;
      writing = true;
      return true;
    }
    std::weak_ptr<Session> session;
    std::atomic<bool> open{true};
    std::mutex mutex;
    std::shared_ptr<const std::string> waiting;
    bool writing = false;
  };

  std::shared_ptr<Conn> Keep() override { return this->weak_from_this().lock(); }
  void Shed() override {
    asio::post(stream.get_executor(), [self = this->shared_from_this()] {
      if (self->state == State::busy)
        self->closeAfterReply = true;
      else
        self->Close(false);
    });
  }

  void Start() {
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
      ReadHeader();
    } else {
      double t = impl.options.headerTimeout;
      if (impl.table->IsPressed()) t = std::min(t, impl.options.pressedHeaderTimeout);
      Deadline(Seconds(t));
      stream.async_handshake(asio::ssl::stream_base::server,
                             [self = this->shared_from_this()](beast::error_code ec) {
                               if (ec) return self->Close(false);
                               self->ReadHeader();
                             });
    }
  }

 private:
  tcp::socket& Lowest() { return beast::get_lowest_layer(stream); }

  // One deadline at a time, and one timer that wakes for it: moving the deadline later (every
  // request of a kept-alive connection) costs no timer operation; the timer, once it fires, waits
  // again for the deadline as it now stands. Only a deadline earlier than the one waited for
  // sets the timer again. When it passes, the connection ends, whatever it was waiting for.
  void Deadline(std::chrono::steady_clock::duration in) { DeadlineAt(std::chrono::steady_clock::now() + in); }
  void DeadlineAt(std::chrono::steady_clock::time_point at) {
    deadline = at;
    if (at >= timerAt) return;
    timerAt = at;
    timer.expires_at(at);
    timer.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
      if (ec) return;  // set again for an earlier deadline, or the connection went
      if (auto self = weak.lock()) self->OnTimer();
    });
  }
  void NoDeadline() { deadline = std::chrono::steady_clock::time_point::max(); }
  void OnTimer() {
    timerAt = std::chrono::steady_clock::time_point::max();
    if (deadline == std::chrono::steady_clock::time_point::max()) return;
    if (std::chrono::steady_clock::now() < deadline) return DeadlineAt(deadline);
    Close(false);
  }

  void ReadHeader() {
    auto verdict = impl.table->Set(this, served == 0 ? State::reading : State::idle);
    if (verdict.stop) return Close(false);
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(impl.options.maxHeader));
    // The body's limit is checked once the headers are read, so the refusal knows the path.
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    double t = served == 0 ? impl.options.headerTimeout : impl.options.idleTimeout;
    if (verdict.pressed)
      t = std::min(t, served == 0 ? impl.options.pressedHeaderTimeout : impl.options.pressedIdleTimeout);
    Deadline(Seconds(t));
    http::async_read_header(
        stream, buffer, *parser,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    // A read that completed just as the connection was shed: its request is not run unanswered.
    if (closed) return;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return Refuse(431);
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::bad_descriptor)
      return Close(false);
    if (ec) return Refuse(400);
    auto& msg = parser->get();
    if (auto length = parser->content_length(); length && *length > impl.options.maxBody) return Refuse(413);
    parser->body_limit(impl.options.maxBody);
    // A kept-alive connection with a request coming in is no longer idle.
    if (state == State::idle && !parser->is_done() && impl.table->Set(this, State::reading).stop)
      return Close(false);
    if (SameName(std::string(msg[http::field::expect]), "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, msg.version());
      Deadline(Seconds(impl.options.bodyTimeout));
      http::async_write(stream, *cont,
                        [self = this->shared_from_this(), cont](beast::error_code wec, size_t) {
                          if (wec) return self->Close(false);
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    Deadline(Seconds(impl.options.bodyTimeout));
    http::async_read(stream, buffer, *parser,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (closed) return;
    if (ec == http::error::body_limit) return Refuse(413);
    if (ec == beast::error::timeout || ec == asio::error::eof || ec == http::error::end_of_stream ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::bad_descriptor)
      return Close(false);
    if (ec) return Refuse(400);
    NoDeadline();
    auto& msg = parser->get();
    bool close = !msg.keep_alive() || served + 1 >= maxRequestsPerConnection;
    Dispatch(Request(), 0, close);
  }

  HttpRequest Request() {
    HttpRequest req;
    auto& msg = parser->get();
    req.method = std::string(msg.method_string());
    std::string_view target = msg.target();
    size_t q = target.find('?');
    req.path = PercentDecode(target.substr(0, q), false);
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    for (auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req.body = std::move(msg.body());
    req.remote = remote;
    req.group = group;
    version = msg.version();
    return req;
  }

  // A request the transport answers itself, on a connection that ends after the reply.
  void Refuse(int status) {
    HttpRequest req;
    if (parser && parser->is_header_done()) {
      req = Request();
      req.body.clear();
    } else {
      req.remote = remote;
      req.group = group;
    }
    Dispatch(std::move(req), status, true);
  }

  void Dispatch(HttpRequest req, int refusal, bool close) {
    // Once read, a request is answered even while the server stops.
    impl.table->Set(this, State::busy);
    bool head = req.method == "HEAD";
    // Answered from memory: written from here, on the connection's own thread.
    if (!refusal)
      if (auto res = impl.AtOnce(req)) return Write(std::move(*res), close, head);
    impl.Run(Lowest().native_handle(), std::move(req), refusal,
             [self = this->shared_from_this(), close, head](HttpResponse res) {
               // Back on the connection's own IO thread before touching the socket.
               asio::post(self->stream.get_executor(), [self, close, head, r = std::move(res)]() mutable {
                 self->Write(std::move(r), close, head);
               });
             });
  }

  template <class Body>
  void Fill(http::response<Body>& r, HttpResponse& res, bool close) {
    r.version(version);
    r.result(static_cast<unsigned>(res.status));
    for (auto& [k, v] : res.headers) r.insert(k, v);
    if (!res.contentType.empty()) r.set(http::field::content_type, res.contentType);
    r.keep_alive(!close);
  }

  static bool Bodiless(int status) { return status < 200 || status == 204 || status == 304; }

  void Write(HttpResponse res, bool close, bool head) {
    if (res.status == 0) return Close(false);
    const bool ending = closeAfterReply || impl.table->Stopping();
    close = close || ending;
    // A stream ends with its connection, so a peer's "Connection: close" does not stop one.
    if (res.stream && !head && res.status == 200 && !ending) {
      if (impl.streams.fetch_add(1) < impl.options.maxStreams) return Open(std::move(res));
      --impl.streams;
      HttpResponse full;
      full.status = 503;
      full.Set("Retry-After", "10");
      full.contentType = "text/plain; charset=utf-8";
      full.body = "Too many open streams. Try again in a moment.\n";
      res = std::move(full);
    }
    res.stream = nullptr;
    if (res.file && !head && res.status == 200) {
      auto r = std::make_shared<http::response<http::file_body>>();
      Fill(*r, res, close);
      beast::error_code ec;
      beast::file f;
      f.native_handle(res.file->Release());
      r->body().reset(std::move(f), ec);
      if (ec) return Close(false);
      r->content_length(res.fileSize);
      return Send(r, close, res.fileSize);
    }
    const bool bodiless = Bodiless(res.status);
    const std::uint64_t length = res.file ? res.fileSize : res.shared ? res.shared->size() : res.body.size();
    PutHead(res, close, bodiless ? nullptr : &length);
    // A body kept in memory for many replies (a compressed file, a kept reply) is sent from where
    // it lies; the head and the body go out in one write.
    replyShared = head || bodiless ? nullptr : std::move(res.shared);
    replyBody = head || bodiless || replyShared ? std::string() : std::move(res.body);
    std::array<asio::const_buffer, 2> buffers{asio::buffer(replyHead),
                                              replyShared ? asio::buffer(*replyShared) : asio::buffer(replyBody)};
    Deadline(Seconds(30 + static_cast<double>(length) / 8192));
    asio::async_write(stream, buffers, [self = this->shared_from_this(), close](beast::error_code ec, size_t) {
      self->replyShared.reset();
      self->Written(ec, close);
    });
  }

  // The status line and the header fields, as the peer's HTTP version has them; `length`, when
  // given, is the body's.
  void PutHead(const HttpResponse& res, bool close, const std::uint64_t* length) {
    std::string& h = replyHead;
    h.clear();
    h += "HTTP/";
    h += static_cast<char>('0' + version / 10);
    h += '.';
    h += static_cast<char>('0' + version % 10);
    h += ' ';
    h += std::to_string(res.status);
    h += ' ';
    h += http::obsolete_reason(http::int_to_status(static_cast<unsigned>(res.status)));
    h += "\r\n";
    auto field = [&h](std::string_view name, std::string_view value) {
      h += name;
      h += ": ";
      h += value;
      h += "\r\n";
    };
    // The reply's own type stands over a Content-Type among its headers, after them.
    for (auto& [k, v] : res.headers)
      if (res.contentType.empty() || !SameName(k, "Content-Type")) field(k, v);
    if (!res.contentType.empty()) field("Content-Type", res.contentType);
    if (close && version >= 11) field("Connection", "close");
    if (!close && version < 11) field("Connection", "keep-alive");
    if (length) field("Content-Length", std::to_string(*length));
    h += "\r\n";
  }

  void Written(beast::error_code ec, bool close) {
    if (ec) return Close(false);
    if (close) return Close(true);
    ++served;
    ReadHeader();
  }

  template <class Message>
  void Send(std::shared_ptr<Message> r, bool close, std::uint64_t length) {
    // A phone on a slow link may take a while for the client's code; still bounded.
    Deadline(Seconds(30 + static_cast<double>(length) / 8192));
    http::async_write(stream, *r, [self = this->shared_from_this(), r, close](beast::error_code ec, size_t) {
      self->Written(ec, close);
    });
  }

  // The headers of a reply that stays open; then the producer gets its stream.
  void Open(HttpResponse res) {
    streaming = true;
    chunked = version >= 11;  // an HTTP/1.0 peer reads to the close
    auto head = std::make_shared<http::response<http::empty_body>>();
    Fill(*head, res, true);
    if (chunked) head->chunked(true);
    auto writer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
    Deadline(std::chrono::seconds(30));
    http::async_write_header(
        stream, *writer,
        [self = this->shared_from_this(), head, writer, start = std::move(res.stream)](beast::error_code ec, size_t) {
          if (ec || self->closed) return self->Close(false);
          self->NoDeadline();
          if (self->impl.table->Set(self.get(), State::streaming).stop) return self->Close(false);
          self->outlet = std::make_shared<Outlet>(self);
          self->life.expires_after(Seconds(self->impl.options.streamLife));
          self->life.async_wait([self](beast::error_code e) {
            if (!e) self->Close(false);
          });
          self->Beat();
          start(self->outlet);
        });
  }

  void Pump() {
    if (closed) return;
    if (auto piece = outlet->Next()) WritePiece(std::move(piece));
  }

  void WritePiece(std::shared_ptr<const std::string> piece) {
    auto frame = std::make_shared<std::array<std::string, 2>>();
    if (chunked) {
      char size[24];
      std::snprintf(size, sizeof size, "%zx\r\n", piece->size());
      (*frame)[0] = size;
      (*frame)[1] = "\r\n";
    }
    std::array<asio::const_buffer, 3> buffers{asio::buffer((*frame)[0]), asio::buffer(*piece),
                                              asio::buffer((*frame)[1])};
    Deadline(Seconds(30 + static_cast<double>(piece->size()) / 8192));
    asio::async_write(stream, buffers,
                      [self = this->shared_from_this(), piece, frame](beast::error_code ec, size_t) {
                        if (ec || self->closed) return self->Close(false);
                        self->NoDeadline();
                        self->Pump();
                      });
  }

  // A comment line now and then: a peer that left makes a write fail, and proxies keep the line open.
  void Beat() {
    beat.expires_after(Seconds(impl.options.streamHeartbeat));
    beat.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec || self->closed) return;
      static const auto comment = std::make_shared<const std::string>(":\n\n");
      if (self->outlet->Quiet()) self->WritePiece(comment);
      self->Beat();
    });
  }

  // Ends the connection. After a reply, what the peer still sends is read and dropped for a
  // moment, so that closing with unread data does not reset the reply away before it is read.
  void Close(bool linger) {
    closed = true;
    if (streaming) {
      streaming = false;
      --impl.streams;
      if (outlet) outlet->open = false;
      beat.cancel();
      life.cancel();
      linger = false;
    }
    beast::error_code ec;
    auto& socket = Lowest();
    if (!linger) {
      socket.shutdown(tcp::socket::shutdown_both, ec);
      socket.close(ec);
      return;
    }
    socket.shutdown(tcp::socket::shutdown_send, ec);
    Deadline(std::chrono::seconds(2));
    Drain();
  }

  void Drain() {
    auto sink = std::make_shared<std::array<char, 8192>>();
    Lowest().async_read_some(asio::buffer(*sink),
                             [self = this->shared_from_this(), sink](beast::error_code ec, size_t n) {
                               self->drained += n;
                               if (ec || self->drained > 1024 * 1024) return self->Close(false);
                               self->Drain();
                             });
  }

  HttpTransport::Impl& impl;
  Stream stream;
  std::string remote;
  beast::flat_buffer buffer{impl.options.maxHeader + 64 * 1024};
  std::optional<http::request_parser<http::string_body>> parser;
  // The reply being written; the head's buffer is kept from one reply to the next.
  std::string replyHead, replyBody;
  std::shared_ptr<const std::string> replyShared;
  unsigned version = 11;
  int served = 0;
  size_t drained = 0;
  bool closeAfterReply = false;
  bool closed = false;
  // A reply that stays open:
  bool streaming = false, chunked = true;
  std::shared_ptr<Outlet> outlet;
  asio::steady_timer beat{stream.get_executor()}, life{stream.get_executor()};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
                                        timerAt = std::chrono::steady_clock::time_point::max();
  asio::steady_timer timer{stream.get_executor()};
};

}  // namespace

FairQueue::FairQueue(unsigned threadCount, size_t maxTotal, size_t maxPerGroup, int niceness)
    : total(std::max<size_t>(1, maxTotal)), perGroup(std::max<size_t>(1, maxPerGroup)) {
  for (unsigned i = 0; i < threadCount; ++i)
    threads.emplace_back([this, niceness] {
      if (niceness > 0) {
        const auto self = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, self);
        if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(19, now + niceness));
      }
      Work();
    });
}

FairQueue::~FairQueue() {
  Close();
  for (auto& t : threads) t.join();
}

bool FairQueue::Push(const std::string& group, Job job) {
  std::lock_guard lock(mutex);
  if (closed) return false;
  if (!job.trust.empty() && !trusts.insert(job.trust).second) job.trust.clear();
  const bool trusted = !job.trust.empty();
  auto& groupLines = trusted ? trustedLines : lines;
  auto [it, fresh] = groupLines.try_emplace(group);
  auto& line = it->second;
  if (line.size() >= perGroup || (queued >= total && line.size() >= 2)) {
    if (fresh) groupLines.erase(it);
    if (trusted) trusts.erase(job.trust);
    return false;
  }
  const bool first = line.empty();
  line.push_back(std::move(job));
  ++queued;
  if (first && trusted)
    trustedTurns.push_back(group);
  else if (first)
    Line(group);
  wake.notify_one();
  return true;
}

void FairQueue::Line(std::string group) {
  auto& lane = refused.count(group) ? backTurns : lines[group].size() <= lightLine ? lightTurns : turns;
  lane.push_back(std::move(group));
}

void FairQueue::Outcome(const std::string& group, bool wasRefused) {
  std::lock_guard lock(mutex);
  if (!wasRefused) {
    refused.erase(group);
    return;
  }
  // Each entry took a job that ran, so only a long flood of many groups fills the table; it
  // then forgets them all rather than growing.
  if (refused.size() >= maxRefusedGroups && !refused.count(group)) refused.clear();
  refused.insert(group);
}

void FairQueue::Close() {
  std::vector<Job> left;
  {
    std::lock_guard lock(mutex);
    closed = true;
    for (auto* groupLines : {&trustedLines, &lines}) {
      for (auto& [group, line] : *groupLines)
        for (auto& job : line) left.push_back(std::move(job));
      groupLines->clear();
    }
    trustedTurns.clear();
    lightTurns.clear();
    turns.clear();
    backTurns.clear();
    queued = 0;
  }
  wake.notify_all();
  for (auto& job : left) job.refuse();
}

void FairQueue::Work() {
  for (;;) {
    Job job;
    bool trusted = false, strangersWaited = false, back = false, backWaited = false, light = false, longWaited = false;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] {
        return closed || !trustedTurns.empty() || !lightTurns.empty() || !turns.empty() || !backTurns.empty();
      });
      strangersWaited = !lightTurns.empty() || !turns.empty() || !backTurns.empty();
      if (trustedTurns.empty() && !strangersWaited) return;
      trusted = !trustedTurns.empty() && (!strangersWaited || trustedRun < 3);
      // A light group whose line has grown since it took its place moves to the long lines, unserved.
      while (!lightTurns.empty() && lines[lightTurns.front()].size() > lightLine) {
        turns.push_back(std::move(lightTurns.front()));
        lightTurns.pop_front();
      }
      backWaited = !backTurns.empty();
      longWaited = !turns.empty();
      back = !trusted && ((lightTurns.empty() && !longWaited) || (backWaited && frontRun >= 3));
      light = !trusted && !back && !lightTurns.empty() && (!longWaited || lightRun < 3);
      auto& lane = trusted ? trustedTurns : back ? backTurns : light ? lightTurns : turns;
      auto& groupLines = trusted ? trustedLines : lines;
      std::string group = std::move(lane.front());
      lane.pop_front();
      auto it = groupLines.find(group);
      job = std::move(it->second.front());
      it->second.pop_front();
      --queued;
      if (it->second.empty())
        groupLines.erase(it);
      else if (trusted)
        trustedTurns.push_back(std::move(group));
      else
        Line(std::move(group));
    }
    // The lines of clients that left are passed over at once, so they take no turn from others.
    const bool spent = job.run();
    std::lock_guard lock(mutex);
    if (!job.trust.empty()) trusts.erase(job.trust);
    if (!spent) continue;
    if (trusted) {
      trustedRun = strangersWaited ? trustedRun + 1 : 0;
    } else {
      trustedRun = 0;
      frontRun = back || !backWaited ? 0 : frontRun + 1;
      if (!back) lightRun = light && longWaited ? lightRun + 1 : 0;
    }
  }
}

std::string AddressGroup(const std::string& address, int ipv4Prefix) {
  beast::error_code ec;
  auto a = asio::ip::make_address(address, ec);
  if (ec) return address;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) {
    int bits = std::clamp(ipv4Prefix, 0, 32);
    if (bits == 32) return a.to_string();
    std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return asio::ip::address_v4(a.to_v4().to_uint() & mask).to_string() + "/" + std::to_string(bits);
  }
  auto bytes = a.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

void HttpTransport::Impl::Accept(tcp::acceptor& from) {
  from.async_wait(tcp::acceptor::wait_read, [this, &from](beast::error_code ec) {
    if (ec == asio::error::operation_aborted || !from.is_open()) return;
    // Everything waiting is taken in one go: under a crowd of reconnects the kernel's queue of
    // finished handshakes is what a normal client waits in, so it is emptied at once.
    const bool first = &from == &acceptor;
    for (int n = 0; n < (first ? 512 : 64); ++n) {
      tcp::endpoint peer;
      socklen_t length = static_cast<socklen_t>(peer.capacity());
      int fd = ::accept4(from.native_handle(), peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        // Out of descriptors, say: wait a little instead of spinning.
        auto& pause = first ? acceptPause : crowdPause;
        pause.expires_after(std::chrono::milliseconds(50));
        pause.async_wait([this, &from](beast::error_code) {
          if (from.is_open()) Accept(from);
        });
        return;
      }
      peer.resize(length);
      auto a = peer.address();
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
      std::string address = a.to_string();
      std::string group = AddressGroup(address, options.ipv4Prefix);
      if (table->Refuses(group)) {
        // Reset rather than closed in order: nothing of it stays behind in the kernel.
        linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        continue;
      }
      tcp::socket socket(NextIo());
      socket.assign(peer.protocol(), fd, ec);
      if (ec) {
        ::close(fd);
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto start = [&](auto session) {
        std::shared_ptr<Conn> shed;
        if (!table->Admit(session.get(), shed)) return;
        if (shed) shed->Shed();
        session->Start();
      };
      if (tls)
        start(std::make_shared<Session<beast::ssl_stream<tcp::socket>>>(*this, address, group, std::move(socket),
                                                                         *tls));
      else
        start(std::make_shared<Session<tcp::socket>>(*this, address, group, std::move(socket)));
    }
    if (first)
      asio::post(crowding, [this] { Steer(); });
    else
      Steer();
    Accept(from);
  });
}

void HttpTransport::Impl::Steer() {
  if (!crowd.is_open()) return;
  auto now = std::chrono::steady_clock::now();
  if (now < steeredAt + std::chrono::milliseconds(100)) {
    // A change meanwhile is handed over when the pause is over, also when nobody connects then.
    steerTimer.expires_at(steeredAt + std::chrono::milliseconds(100));
    steerTimer.async_wait([this](beast::error_code ec) {
      if (!ec) Steer();
    });
    return;
  }
  bool changed = false;
  auto heavy = table->Heavy(changed);
  if (!changed) return;
  steeredAt = now;
  Steering(heavy);
}

bool HttpTransport::Impl::Steering(const std::vector<std::string>& groups) {
  auto program = SteeringProgram(groups);
  if (program.empty()) return false;
  static_assert(sizeof(SteeringInstruction) == sizeof(sock_filter));
  sock_fprog fprog{static_cast<unsigned short>(program.size()), reinterpret_cast<sock_filter*>(program.data())};
  return ::setsockopt(crowd.native_handle(), SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &fprog, sizeof fprog) == 0;
}

std::vector<SteeringInstruction> SteeringProgram(const std::vector<std::string>& groups) {
  struct V4 {
    std::uint32_t net, mask;
  };
  std::vector<V4> v4;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> v6;  // the /64's two words
  for (size_t i = 0; i < groups.size() && i < maxSteeredGroups; ++i) {
    const std::string& g = groups[i];
    size_t slash = g.find('/');
    beast::error_code ec;
    auto a = asio::ip::make_address(g.substr(0, slash), ec);
    if (ec) return {};
    int bits = a.is_v4() ? 32 : 64;
    if (slash != std::string::npos) {
      std::string b = g.substr(slash + 1);
      if (b.empty() || b.size() > 2 || !std::all_of(b.begin(), b.end(), ::isdigit)) return {};
      bits = std::stoi(b);
    }
    if (a.is_v4()) {
      if (bits > 32) return {};
      std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
      v4.push_back({a.to_v4().to_uint() & mask, mask});
    } else {
      if (bits != 64) return {};
      auto bytes = a.to_v6().to_bytes();
      auto word = [&](size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
      };
      v6.emplace_back(word(0), word(4));
    }
  }
  std::vector<SteeringInstruction> p;
  auto op = [&](std::uint16_t code, std::uint32_t k, std::uint8_t jt = 0, std::uint8_t jf = 0) {
    p.push_back({code, jt, jf, k});
  };
  // Offsets from the network header: the program sees the packet from past the TCP header.
  const auto net = [](int at) { return static_cast<std::uint32_t>(SKF_NET_OFF + at); };
  op(BPF_LD | BPF_B | BPF_ABS, net(0));
  op(BPF_ALU | BPF_RSH | BPF_K, 4);
  op(BPF_JMP | BPF_JEQ | BPF_K, 4, 0, 1);
  size_t toV4 = p.size();
  op(BPF_JMP | BPF_JA, 0);
  op(BPF_JMP | BPF_JEQ | BPF_K, 6, 0, 1);
  size_t toV6 = p.size();
  op(BPF_JMP | BPF_JA, 0);
  op(BPF_RET | BPF_K, 0);
  // Each match answers at once, so no jump reaches further than the next entry.
  p[toV4].k = static_cast<std::uint32_t>(p.size() - toV4 - 1);
  for (auto& e : v4) {
    op(BPF_LD | BPF_W | BPF_ABS, net(12));
    if (e.mask != ~std::uint32_t{0}) op(BPF_ALU | BPF_AND | BPF_K, e.mask);
    op(BPF_JMP | BPF_JEQ | BPF_K, e.net, 0, 1);
    op(BPF_RET | BPF_K, 1);
  }
  op(BPF_RET | BPF_K, 0);
  p[toV6].k = static_cast<std::uint32_t>(p.size() - toV6 - 1);
  for (auto& [hi, lo] : v6) {
    op(BPF_LD | BPF_W | BPF_ABS, net(8));
    op(BPF_JMP | BPF_JEQ | BPF_K, hi, 0, 3);
    op(BPF_LD | BPF_W | BPF_ABS, net(12));
    op(BPF_JMP | BPF_JEQ | BPF_K, lo, 0, 1);
    op(BPF_RET | BPF_K, 1);
  }
  op(BPF_RET | BPF_K, 0);
  return p;
}

HttpResponse HttpTransport::Impl::Call(const HttpRequest& req, int refusal) {
  try {
    return handler(req, refusal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error in %s: %s\n", req.path.c_str(), e.what());
    HttpResponse res;
    res.status = 500;
    res.contentType = "application/json; charset=utf-8";
    res.body = R"({"message":"Internal error. Try again."})";
    return res;
  }
}

HttpResponse HttpTransport::Impl::Busy(const HttpRequest& req) {
  if (slow.busy) return slow.busy(req);
  HttpResponse res;
  res.status = 503;
  res.Set("Retry-After", "2");
  res.contentType = "application/json; charset=utf-8";
  res.body = R"({"message":"The service is busy. Try again in a moment."})";
  return res;
}

std::optional<HttpResponse> HttpTransport::Impl::AtOnce(const HttpRequest& req) {
  if (!atOnce) return std::nullopt;
  try {
    return atOnce(req);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void HttpTransport::Impl::Run(int fd, HttpRequest req, int refusal, std::function<void(HttpResponse)> done) {
  if (refusal || !slow.test || !slow.test(req)) {
    asio::post(*workers, [this, req = std::move(req), refusal, done = std::move(done)]() {
      done(Call(req, refusal));
    });
    return;
  }
  // Limits first, on the normal pool, so that a refused request never waits for a turn.
  asio::post(*workers, [this, fd, req = std::move(req), done = std::move(done)]() mutable {
    std::string trust;
    if (slow.precheck) {
      std::optional<HttpResponse> early;
      try {
        early = slow.precheck(req, trust);
      } catch (const std::exception&) {
        early = Call(req, 500);
      }
      if (early) return done(std::move(*early));
    }
    struct Waiting {
      HttpRequest req;
      std::function<void(HttpResponse)> done;
    };
    auto w = std::make_shared<Waiting>(Waiting{std::move(req), std::move(done)});
    FairQueue::Job job;
    job.run = [this, fd, w] {
      // Nothing else uses the socket while its request is out here, so a peek cannot race.
      char c;
      if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        HttpResponse gone;
        gone.status = 0;
        w->done(std::move(gone));
        return false;
      }
      HttpResponse res = Call(w->req, 0);
      // Refused for what it carried (a wrong password, too many of them): the group's count.
      slowQueue->Outcome(w->req.group, res.status >= 400 && res.status < 500);
      w->done(std::move(res));
      return true;
    };
    job.refuse = [this, w] { w->done(Busy(w->req)); };
    job.trust = std::move(trust);
    const std::string group = w->req.group;
    if (!slowQueue->Push(group, std::move(job))) w->done(Busy(w->req));
  });
}

HttpTransport::HttpTransport(TransportOptions options, Handler handler, SlowPath slow)
    : impl(std::make_unique<Impl>()) {
  impl->options = std::move(options);
  impl->handler = std::move(handler);
  impl->slow = std::move(slow);
  auto& o = impl->options;
  impl->table = std::make_unique<ConnTable>(o.maxConnections, o.maxPerAddress);
  // More threads than cores would only take turns on the store's lock and the CPU.
  unsigned cores = Cores();
  auto size = [&](int asked, unsigned least) {
    return asked > 0 ? static_cast<unsigned>(asked) : std::clamp(cores, least, 16u);
  };
  impl->workers = std::make_unique<asio::thread_pool>(size(o.workers, 2));
  impl->slowThreads = size(o.slowWorkers, 1);
  impl->slowQueue = std::make_unique<FairQueue>(impl->slowThreads, static_cast<size_t>(std::max(1, o.slowQueue)),
                                                static_cast<size_t>(std::max(1, o.slowQueuePerGroup)), o.slowNice);
}

HttpTransport::~HttpTransport() {
  Stop();
  impl->workers->join();
  impl->slowQueue.reset();
}

unsigned HttpTransport::SlowThreads() const { return impl->slowThreads; }

void HttpTransport::AnswerAtOnce(std::function<std::optional<HttpResponse>(const HttpRequest&)> answer) {
  impl->atOnce = std::move(answer);
}

bool HttpTransport::IsTls() const {
  return !impl->options.certFile.empty() && !impl->options.keyFile.empty();
}

int HttpTransport::Bind() {
  auto& o = impl->options;
  try {
    if (IsTls()) {
      auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
      SSL_CTX* raw = ctx->native_handle();
      SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
      // TLS 1.2 with ephemeral key exchange and AEAD only; TLS 1.3's suites all are.
      if (SSL_CTX_set_cipher_list(raw, "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL:!eNULL") != 1) return -1;
      SSL_CTX_set_options(raw,
                          SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
      ctx->use_certificate_chain_file(o.certFile);
      ctx->use_private_key_file(o.keyFile, asio::ssl::context::pem);
      if (SSL_CTX_check_private_key(raw) != 1) return -1;
      impl->tls = std::move(ctx);
    }
    tcp::resolver resolver(impl->ioc);
    auto endpoints = resolver.resolve(o.host, std::to_string(o.port), tcp::resolver::passive);
    if (endpoints.empty()) return -1;
    tcp::endpoint endpoint = endpoints.begin()->endpoint();
    using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
    auto& a = impl->acceptor;
    {
      // A plain bind first, so that a port already taken (a second huntserver, say) is refused
      // as before, and a later plain bind is refused by ours.
      tcp::acceptor probe(impl->ioc);
      probe.open(endpoint.protocol());
      probe.set_option(asio::socket_base::reuse_address(true));
      probe.bind(endpoint);
      endpoint.port(probe.local_endpoint().port());
    }
    auto open = [&](tcp::acceptor& l) {
      l.open(endpoint.protocol());
      l.set_option(asio::socket_base::reuse_address(true));
      beast::error_code ec;
      l.set_option(ReusePort(true), ec);
      l.bind(endpoint);
      l.listen(asio::socket_base::max_listen_connections);
      l.non_blocking(true);
    };
    open(a);
    try {
      open(impl->crowd);
      // Until the first heavy group, everything goes to the first listener.
      if (!impl->Steering({})) impl->crowd.close();
    } catch (const std::exception&) {
      beast::error_code ec;
      impl->crowd.close(ec);
    }
    return a.local_endpoint().port();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "huntserver: %s\n", e.what());
    return -1;
  }
}

void HttpTransport::Listen() {
  asio::post(impl->accepting, [this] { impl->Accept(impl->acceptor); });
  asio::post(impl->crowding, [this] {
    if (impl->crowd.is_open()) impl->Accept(impl->crowd);
  });
  int n = impl->options.ioThreads > 0 ? impl->options.ioThreads
                                      : static_cast<int>(std::clamp(Cores() / 4, 2u, 4u));
  using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
  std::vector<Guard> guards;
  std::vector<std::thread> threads;
  for (int i = 1; i < n; ++i) {
    auto& io = *impl->moreIo.emplace_back(std::make_unique<asio::io_context>(1));
    guards.push_back(asio::make_work_guard(io));
  }
  for (auto& io : impl->moreIo) threads.emplace_back([&io = *io] { io.run(); });
  impl->ioc.run();
  for (auto& t : threads) t.join();
}

void HttpTransport::Stop() {
  if (impl->stopAsked.exchange(true)) return;
  asio::post(impl->accepting, [this] { impl->BeginStop(); });
}

void HttpTransport::Impl::BeginStop() {
  beast::error_code ec;
  acceptor.close(ec);
  acceptPause.cancel();
  asio::post(crowding, [this] {
    beast::error_code ignored;
    crowd.close(ignored);
    crowdPause.cancel();
    steerTimer.cancel();
  });
  for (auto& c : table->Stop()) c->Shed();
  // Sign-ins still waiting for their turn are answered at once rather than run.
  slowQueue->Close();
  stopBy = std::chrono::steady_clock::now() + Seconds(options.stopTimeout);
  AwaitDrained();
}

void HttpTransport::Impl::AwaitDrained() {
  if (live == 0 || std::chrono::steady_clock::now() >= stopBy) {
    for (auto& io : moreIo) io->stop();
    return ioc.stop();
  }
  drainTimer.expires_after(std::chrono::milliseconds(10));
  drainTimer.async_wait([this](beast::error_code) { AwaitDrained(); });
}

}  // namespace server
