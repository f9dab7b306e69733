// The service's sockets: limits per address and in all, oversized headers, HTTP/1.1 details a
// client relies on, the Host header, and the rate limiter's bounded table.
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hunt::test {
namespace {

// A blocking loopback connection from a chosen source address; reads give up after 10 s.
class Raw {
 public:
  Raw(int port, const char* from = "127.0.0.1") {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0;
  }
  ~Raw() { ::close(fd); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void Send(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Reads until `until` has arrived (empty: until the peer closes).
  std::string Read(const std::string& until = {}) {
    char buf[65536];
    while (until.empty() || got.find(until) == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // True once the peer has closed the connection without sending anything.
  bool ClosedSilently() { return Read().empty(); }

  bool connected = false;

 private:
  int fd = -1;
  std::string got;
};

std::string FormPost(const std::string& endpoint, const std::string& body, const std::string& extra = {}) {
  return "POST " + apiPath + endpoint + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

TEST(Sockets, OneAddressCannotTakeMoreThanItsShareNorAllOfThem) {
  ServerOptions o;
  o.maxPerAddress = 3;
  o.maxConnections = 5;
  TestServer s(o);
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Raw>(s.port, "127.0.0.2"));
  Raw fourth(s.port, "127.0.0.2");
  EXPECT_TRUE(fourth.ClosedSilently()) << "over the per-address limit";
  EXPECT_EQ(s.Get("/home").status, 200) << "another address is served";

  held.push_back(std::make_unique<Raw>(s.port, "127.0.0.3"));
  held.push_back(std::make_unique<Raw>(s.port, "127.0.0.4"));
  Raw sixth(s.port, "127.0.0.5");
  EXPECT_TRUE(sixth.ClosedSilently()) << "over the total";
  held.clear();
}

TEST(Sockets, AnOversizedHeaderGets431AndTheConnectionEnds) {
  ServerOptions o;
  o.rateLimit = 0;
  TestServer s(o);
  for (std::string head : {"GET /home HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(256 * 1024, 'a'),
                           "GET /" + std::string(64 * 1024, 'p') + " HTTP/1.1\r\n"}) {
    Raw r(s.port);
    r.Send(head);
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.1 431", 0), 0u) << reply.substr(0, 80);
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
  }
  EXPECT_EQ(s.Get("/home").status, 200);
}

TEST(Sockets, MalformedRequestsGet400) {
  TestServer s;
  for (const char* junk :
       {"GARBAGE\r\n\r\n", "GET /home HTTP/9\r\n\r\n",
        "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
        "GET /home HTTP/1.1\r\nBad Header\r\n\r\n"}) {
    Raw r(s.port);
    r.Send(junk);
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << junk << " -> " << reply.substr(0, 80);
  }
}

TEST(Http11, ContinuePipeliningChunkedAndHead) {
  TestServer s;
  {
    Raw r(s.port);
    std::string body = "TeamName=Red+Foxes";
    r.Send("POST " + apiPath + "getTeamcurrentlevelUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(r.Read("\r\n\r\n").rfind("HTTP/1.1 100 Continue", 0), 0u);
    r.Send(body);
    EXPECT_NE(r.Read("\"}}").find(R"({"current_level":{"Current_level":"1"}})"), std::string::npos);
  }
  {
    Raw r(s.port);
    r.Send(FormPost("getTeamcurrentlevelUnity", "TeamName=Red+Foxes") +
           FormPost("getTeamcurrentlevelUnity", "TeamName=Blue+Whales"));
    std::string both = r.Read("\"4\"}}");
    size_t first = both.find("\"1\"}}"), second = both.find("\"4\"}}");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second) << "answers in the order asked";
  }
  {
    Raw r(s.port);
    r.Send("POST " + apiPath +
           "getTeamcurrentlevelUnity HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
           "9\r\nTeamName=\r\n9\r\nRed+Foxes\r\n0\r\n\r\n");
    EXPECT_NE(r.Read("\"}}").find(R"("Current_level":"1")"), std::string::npos);
  }
  {
    Raw r(s.port);
    r.Send("HEAD /home HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(reply.find("Content-Length: "), std::string::npos);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "") << "no body after HEAD";
  }
  {
    Raw r(s.port);
    r.Send("GET /home HTTP/1.0\r\n\r\n");
    std::string reply = r.Read();
    EXPECT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << "an HTTP/1.0 request is answered and closed";
  }
}

TEST(HostHeader, AddressesUseOnlyAPlainHostAndPort) {
  TestServer s;
  const std::string bound = "http://127.0.0.1:" + std::to_string(s.port);
  struct Case {
    std::string host, origin;
  } cases[] = {
      {"hunt.example", "http://hunt.example"},
      {"hunt.example:8443", "http://hunt.example:8443"},
      {"Hunt-1.example.org.", "http://Hunt-1.example.org."},
      {"192.168.1.20:8080", "http://192.168.1.20:8080"},
      {"[::1]:8080", "http://[::1]:8080"},
      {"[fe80::1]", "http://[fe80::1]"},
      {"hunt.example/evil", bound},
      {"hunt.example:8080/x", bound},
      {"hunt.example:0", bound},
      {"hunt.example:65536", bound},
      {"hunt.example:", bound},
      {"hunt.example:80:80", bound},
      {"user@hunt.example", bound},
      {"-hunt.example", bound},
      {"hunt..example", bound},
      {"hunt_example", bound},
      {"[::1", bound},
      {"[zz::1]:80", bound},
      {"[::1]x", bound},
      {"1.2.3.999", bound},
      {"x\"/><script>", bound},
      {"", bound},
  };
  for (auto& c : cases) {
    Raw r(s.port);
    std::string body = "Phone=%2B919000000101&Password=" + demoPassword + "&DeviceID=d";
    std::string host = c.host.empty() ? "" : "Host: " + c.host + "\r\n";
    r.Send("POST " + apiPath + "loginUnity HTTP/1.1\r\n" + host +
           "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body);
    std::string reply = r.Read();
    size_t at = reply.find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos) << c.host;
    Json j = Json::parse(reply.substr(at + 4), nullptr, false);
    EXPECT_EQ(j["live"]["live_url"], c.origin + "/live") << "Host: " << c.host;
  }
}

TEST(HostHeader, PublicUrlWinsOverAnyHost) {
  ServerOptions o;
  o.publicUrl = "https://hunt.example.org";
  TestServer s(o);
  auto c = s.Client();
  auto r = c.Post((apiPath + "loginUnity").c_str(), {{"Host", "other.example:81"}},
                  httplib::Params{{"Phone", "+919000000101"}, {"Password", demoPassword}, {"DeviceID", "d"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(Json::parse(r->body)["live"]["live_url"], "https://hunt.example.org/live");
}

TEST(RateLimit, PathsNobodyServesShareOneCount) {
  ServerOptions o;
  o.rateLimit = 3;
  TestServer s(o);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Get("/unknown/" + std::to_string(i)).status, 404);
  EXPECT_EQ(s.Get("/unknown/other").status, 429) << "unknown paths count as one route";
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/riddles/" + std::to_string(90 + i) + ".png").status, 404);
  EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/riddles/99.png").status, 429)
      << "riddle pictures count as one route";
  EXPECT_EQ(s.Get("/home").status, 200) << "a served route keeps its own count";
}

TEST(RateLimiter, TheTableStaysBoundedAndKeepsCounting) {
  RateLimiter limiter(64);
  for (int i = 0; i < 10000; ++i) limiter.Hit("key" + std::to_string(i), 5, 60, i * 0.001);
  EXPECT_LE(limiter.Size(), 64u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.Hit("hot", 5, 60, 20));
  EXPECT_FALSE(limiter.Hit("hot", 5, 60, 20));
  EXPECT_EQ(limiter.Count("hot", 60, 20), 6) << "the newest keys stay when older ones make room";
  EXPECT_TRUE(limiter.Hit("hot", 5, 60, 81)) << "a new window";
  EXPECT_LE(limiter.Size(), 64u);
}

}  // namespace
}  // namespace hunt::test
