/*
 * Serves HTTP over plain TCP or TLS with Boost.Asio and Beast, keeping network work apart from
 * request handling. Accept admits a connection within the limits and starts a Session, which reads
 * a request on the IO threads and passes it to Run. Run calls the handler on one of two thread
 * pools, and the reply is posted back to the connection's strand to be written. The session then
 * reads the next request or closes. Call Bind, then Listen, which blocks until Stop; Listen must
 * have returned before the transport is destroyed.
 */
#include "HttpTransport.h"

#include <openssl/ssl.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace hunt {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool SameName(const std::string& a, const std::string& b) {
  // Sizes are compared first because this form of std::equal takes b to be at least as long as a.
  // The casts keep bytes above 127 from reaching tolower as negative numbers.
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
  // The affinity mask also reflects pinning; when it cannot be read, the machine's own count
  // serves, and that may be 0, hence the lower bound of 1.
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

// Decodes in one pass, so decoded text is not decoded again: "%2541" becomes "%41". A "%" without
// two hex digits after it is kept as it stands.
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

// Returns the first match; a missing header and an empty one both give an empty string.
std::string HttpRequest::Header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (SameName(k, name)) return v;
  return {};
}

// Replaces the first header of that name whatever its case, or appends a new one, so repeated
// calls do not pile up duplicates.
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

struct HttpTransport::Impl {
  TransportOptions options;
  Handler handler;
  SlowTest slow;

  // Declared before the IO context: sessions it still holds when it goes count themselves out here.
  std::mutex countMutex;
  std::unordered_map<std::string, int> perAddress;
  int total = 0;
  std::unique_ptr<asio::ssl::context> tls;

  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer acceptPause{ioc};
  std::unique_ptr<asio::thread_pool> workers, slowWorkers;

  // Counts a new connection, or refuses it when the server or its address is full. Each success
  // must be paired with one Leave, which the Session destructor makes.
  bool Admit(const std::string& address) {
    std::lock_guard lock(countMutex);
    if (total >= options.maxConnections) return false;
    int& n = perAddress[address];
    if (n >= options.maxPerAddress) return false;
    ++n;
    ++total;
    return true;
  }
  void Leave(const std::string& address) {
    std::lock_guard lock(countMutex);
    --total;
    auto it = perAddress.find(address);
    // Entries that fall to zero are erased, so the map does not grow with every address ever seen.
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
  }
  void Accept();
  // Runs the handler on a pool and hands its reply to `done`; status 0 when the peer left
  // before a slow handler started, so its work is not done for nobody.
  void Run(int fd, HttpRequest req, int refusal, std::function<void(HttpResponse)> done);
};

namespace {

// One connection, from its first byte to its close. Each pending operation holds a shared pointer
// to the session, so it lives as long as something is outstanding and is destroyed after the last
// callback. Its stream runs on a strand, so its callbacks do not overlap even with several IO
// threads.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... Args>
  Session(HttpTransport::Impl& owner, std::string peer, Args&&... args)
      : impl(owner), stream(std::forward<Args>(args)...), remote(std::move(peer)) {}
  ~Session() { impl.Leave(remote); }

  void Start() {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      ReadHeader();
    } else {
      // The deadline is set on the TCP layer and covers the whole handshake, so a silent peer
      // cannot hold its place in the counts.
      Lowest().expires_after(Seconds(impl.options.headerTimeout));
      stream.async_handshake(asio::ssl::stream_base::server,
                             [self = this->shared_from_this()](beast::error_code ec) {
                               if (ec) return self->Close(false);
                               self->ReadHeader();
                             });
    }
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream); }

  void ReadHeader() {
    // A Beast parser handles a single message, so each request gets a new one. The buffer stays,
    // since it may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(impl.options.maxHeader));
    // The body's limit is checked once the headers are read, so the refusal knows the path.
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // The first request has to arrive within headerTimeout; later ones get idleTimeout, which
    // covers both the pause and the new headers.
    Lowest().expires_after(Seconds(served == 0 ? impl.options.headerTimeout : impl.options.idleTimeout));
    http::async_read_header(
        stream, buffer, *parser,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return Refuse(431);
    // The peer has gone or run out of time, so no reply is attempted.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset)
      return Close(false);
    if (ec) return Refuse(400);
    auto& msg = parser->get();
    // A declared length that is too large is refused before any body is read. A chunked body
    // declares none, so the limit set on the next line catches it while reading.
    if (auto length = parser->content_length(); length && *length > impl.options.maxBody) return Refuse(413);
    parser->body_limit(impl.options.maxBody);
    // Such a client holds its body back until it is told to go on. This comes after the length
    // check, so it is not invited to send a body that will be refused.
    if (SameName(std::string(msg[http::field::expect]), "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, msg.version());
      Lowest().expires_after(Seconds(impl.options.bodyTimeout));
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
    Lowest().expires_after(Seconds(impl.options.bodyTimeout));
    http::async_read(stream, buffer, *parser,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Refuse(413);
    if (ec == beast::error::timeout || ec == asio::error::eof || ec == http::error::end_of_stream ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset)
      return Close(false);
    if (ec) return Refuse(400);
    // No network operation is pending while the handler works, so its time does not count; Send
    // sets the next deadline.
    Lowest().expires_never();
    auto& msg = parser->get();
    // served does not yet include this request, so the request that finds it at 999 is the last.
    bool close = !msg.keep_alive() || served + 1 >= maxRequestsPerConnection;
    Dispatch(Request(), 0, close);
  }

  // Moves the body out of the parser, so call it once per message. It also records the version
  // that Fill gives the reply.
  HttpRequest Request() {
    HttpRequest req;
    auto& msg = parser->get();
    req.method = std::string(msg.method_string());
    std::string_view target = msg.target();
    size_t q = target.find('?');
    // The path is decoded after the split, so an encoded "?" stays part of it. "/a%20b?x=1" gives
    // the path "/a b" and the query "x=1", which is left encoded.
    req.path = PercentDecode(target.substr(0, q), false);
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    for (auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req.body = std::move(msg.body());
    req.remote = remote;
    version = msg.version();
    return req;
  }

  // A request the transport answers itself, on a connection that ends after the reply.
  void Refuse(int status) {
    HttpRequest req;
    // With complete headers the handler learns which path was refused; otherwise it gets a request
    // with nothing but the peer's address.
    if (parser && parser->is_header_done()) {
      req = Request();
      req.body.clear();
    } else {
      req.remote = remote;
    }
    Dispatch(std::move(req), status, true);
  }

  void Dispatch(HttpRequest req, int refusal, bool close) {
    // Read now, because req is moved away in the next statement.
    bool head = req.method == "HEAD";
    impl.Run(Lowest().socket().native_handle(), std::move(req), refusal,
             [self = this->shared_from_this(), close, head](HttpResponse res) {
               // Back on the connection's own strand before touching the socket.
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
    if (res.file && !head && res.status == 200) {
      auto r = std::make_shared<http::response<http::file_body>>();
      Fill(*r, res, close);
      beast::error_code ec;
      beast::file f;
      // The Beast file takes over the descriptor and closes it when the message is destroyed after
      // sending.
      f.native_handle(res.file->Release());
      r->body().reset(std::move(f), ec);
      if (ec) return Close(false);
      r->content_length(res.fileSize);
      return Send(r, close, res.fileSize);
    }
    auto r = std::make_shared<http::response<http::string_body>>();
    Fill(*r, res, close);
    // A HEAD reply announces the length the GET would have and sends no body.
    std::uint64_t length = res.file ? res.fileSize : res.body.size();
    if (!Bodiless(res.status)) r->content_length(length);
    if (!head && !Bodiless(res.status)) r->body() = std::move(res.body);
    Send(r, close, length);
  }

  template <class Message>
  void Send(std::shared_ptr<Message> r, bool close, std::uint64_t length) {
    // A phone on a slow link may take a while for the client's code; still bounded.
    Lowest().expires_after(Seconds(30 + static_cast<double>(length) / 8192));
    // The callback holds r because the write reads from it until it finishes.
    http::async_write(stream, *r, [self = this->shared_from_this(), r, close](beast::error_code ec, size_t) {
      if (ec) return self->Close(false);
      if (close) return self->Close(true);
      ++self->served;
      self->ReadHeader();
    });
  }

  // Ends the connection. After a reply, what the peer still sends is read and dropped for a
  // moment, so that closing with unread data does not reset the reply away before it is read.
  void Close(bool linger) {
    beast::error_code ec;
    auto& socket = Lowest().socket();
    if (!linger) {
      socket.shutdown(tcp::socket::shutdown_both, ec);
      socket.close(ec);
      return;
    }
    // The peer sees the end of the reply while this side can still read. The two seconds set next
    // cover the whole drain, since Drain does not renew them.
    socket.shutdown(tcp::socket::shutdown_send, ec);
    Lowest().expires_after(std::chrono::seconds(2));
    Drain();
  }

  // Reads from the TCP layer below TLS, as the bytes are thrown away and need no decrypting. It
  // stops on an error, the deadline or more than 1 MiB.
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
  // The capacity is a hard limit: headers that overfill it end in a 431. impl must be declared
  // before this, as the size comes from it.
  beast::flat_buffer buffer{impl.options.maxHeader + 64 * 1024};
  std::optional<http::request_parser<http::string_body>> parser;
  // 11 means HTTP/1.1, used when a refusal is sent before any request has been read in full.
  unsigned version = 11;
  int served = 0;
  size_t drained = 0;
};

std::string PeerAddress(const tcp::socket& s) {
  beast::error_code ec;
  auto address = s.remote_endpoint(ec).address();
  if (ec) return "?";
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

}  // namespace

void HttpTransport::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: wait a little instead of spinning.
      acceptPause.expires_after(std::chrono::milliseconds(50));
      acceptPause.async_wait([this](beast::error_code) { Accept(); });
      return;
    }
    std::string address = PeerAddress(socket);
    // A connection that is not admitted gets no reply: its socket closes when this callback
    // returns.
    if (Admit(address)) {
      socket.set_option(tcp::no_delay(true), ec);
      if (tls)
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, address, std::move(socket),
                                                                        *tls)
            ->Start();
      else
        std::make_shared<Session<beast::tcp_stream>>(*this, address, std::move(socket))->Start();
    }
    Accept();
  });
}

void HttpTransport::Impl::Run(int fd, HttpRequest req, int refusal, std::function<void(HttpResponse)> done) {
  // Refusals need no slow work, so they skip the test and go to the ordinary pool. Slow requests
  // have a pool of their own and cannot take up the threads that quick ones need.
  bool slowOne = !refusal && slow && slow(req);
  asio::post(slowOne ? *slowWorkers : *workers,
             [this, fd, slowOne, req = std::move(req), refusal, done = std::move(done)]() {
               HttpResponse res;
               // Nothing else uses the socket while its request is out here, so a peek cannot race.
               char c;
               // Zero means the peer has ended its side. A live peer with nothing to say gives -1,
               // and waiting bytes are peeked at, not consumed.
               if (slowOne && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                 res.status = 0;
                 return done(std::move(res));
               }
               try {
                 res = handler(req, refusal);
               } catch (const std::exception& e) {
                 std::fprintf(stderr, "error in %s: %s\n", req.path.c_str(), e.what());
                 res = HttpResponse{};
                 res.status = 500;
                 res.contentType = "application/json; charset=utf-8";
                 res.body = R"({"message":"Internal error. Try again."})";
               }
               done(std::move(res));
             });
}

HttpTransport::HttpTransport(TransportOptions options, Handler handler, SlowTest slow)
    : impl(std::make_unique<Impl>()) {
  impl->options = std::move(options);
  impl->handler = std::move(handler);
  impl->slow = std::move(slow);
  auto& o = impl->options;
  // More threads than cores would only take turns on the store's lock and the CPU.
  unsigned cores = Cores();
  // A positive setting is used as given. Otherwise the core count is held between least and 16:
  // one core gives 2 workers and 1 slow worker, 32 cores give 16 of each.
  auto size = [&](int asked, unsigned least) {
    return asked > 0 ? static_cast<unsigned>(asked) : std::clamp(cores, least, 16u);
  };
  impl->workers = std::make_unique<asio::thread_pool>(size(o.workers, 2));
  impl->slowWorkers = std::make_unique<asio::thread_pool>(size(o.slowWorkers, 1));
}

HttpTransport::~HttpTransport() {
  Stop();
  // Pool jobs use impl and post their replies to its IO context, so they must finish before either
  // is destroyed.
  impl->workers->join();
  impl->slowWorkers->join();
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
      // Stored once the certificate and key have passed; Accept looks at this pointer to choose
      // TLS or plain sessions.
      impl->tls = std::move(ctx);
    }
    tcp::resolver resolver(impl->ioc);
    auto endpoints = resolver.resolve(o.host, std::to_string(o.port), tcp::resolver::passive);
    if (endpoints.empty()) return -1;
    tcp::endpoint endpoint = endpoints.begin()->endpoint();
    auto& a = impl->acceptor;
    a.open(endpoint.protocol());
    a.set_option(asio::socket_base::reuse_address(true));
    a.bind(endpoint);
    a.listen(asio::socket_base::max_listen_connections);
    // Asks the socket for its port, so that a setting of 0 reports the one the system chose.
    return a.local_endpoint().port();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "huntserver: %s\n", e.what());
    return -1;
  }
}

void HttpTransport::Listen() {
  // Queued before run, which would return at once if it had no work.
  impl->Accept();
  // By default a quarter of the cores, from 1 to 4: 2 cores give 1 thread, 8 give 2, 32 give 4.
  // The calling thread is one of them, so the loop starts one fewer.
  int n = impl->options.ioThreads > 0 ? impl->options.ioThreads
                                      : static_cast<int>(std::clamp(Cores() / 4, 1u, 4u));
  std::vector<std::thread> threads;
  for (int i = 1; i < n; ++i) threads.emplace_back([this] { impl->ioc.run(); });
  impl->ioc.run();
  for (auto& t : threads) t.join();
}

// May be called from any thread and more than once. The context is not restarted, so a later
// Listen would return without serving.
void HttpTransport::Stop() { impl->ioc.stop(); }

}  // namespace hunt
