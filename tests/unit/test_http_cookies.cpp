// The HTTP facility's cookies against real servers on loopback. 127.0.0.2 is
// used because libcurl, as browsers do, counts 127.0.0.1 and localhost as
// secure origins even over plain http.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/native/NativeApp.h"
#include "native/Facilities.h"
#include "support/Loopback.h"
#include "support/TestRuntime.h"
#include "support/Tls.h"

using namespace engine;
using namespace native;

namespace {

constexpr const char* kHost = "127.0.0.2";

void Routes(httplib::Server& srv) {
  srv.Get("/login", [](const httplib::Request&, httplib::Response& r) {
    r.set_header("Set-Cookie", "sid=s1; Path=/; HttpOnly; Max-Age=3600; SameSite=Strict");
    r.set_content("{}", "application/json");
  });
  srv.Get("/logout", [](const httplib::Request&, httplib::Response& r) {
    r.set_header("Set-Cookie", "sid=; Path=/; HttpOnly; Max-Age=0");
    r.set_content("{}", "application/json");
  });
  srv.Get("/both", [](const httplib::Request&, httplib::Response& r) {
    r.set_header("Set-Cookie", "tls=t1; Path=/; Secure");
    r.set_header("Set-Cookie", "plain=p1; Path=/");
    r.set_content("{}", "application/json");
  });
  srv.Get("/echo", [](const httplib::Request& q, httplib::Response& r) {
    r.set_content(q.get_header_value("Cookie"), "text/plain");
  });
}

// A server of these routes on kHost for the life of the object.
template <typename Server>
struct Running {
  template <typename... Args>
  explicit Running(Args&&... args)
      : server(
            {kHost}, [](Server& srv) { Routes(srv); }, std::forward<Args>(args)...),
        origin(server.origin()) {}
  testing_support::LoopbackServer<Server> server;
  std::string origin;
};

// Runs one GET to its end; the reply body, or "error: ..." on a network error.
std::string Fetch(Http& http, const std::string& url) {
  auto request = http.Get(url);
  request->SendWebRequest();
  for (int i = 0; i < 2000 && !request->isDone(); ++i) {
    http.Wait(5);
    http.Poll();
  }
  if (!request->isDone()) return "error: not done";
  return request->isNetworkError() ? "error: " + request->error() : request->text();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

HttpOptions WithJar(const std::string& jar, const std::string& caBundle = "") {
  HttpOptions o;
  o.caBundle = caBundle;
  o.cookieJar = jar;
  return o;
}

// A sign-in's cookie goes with every later transfer, is on disk (private) as soon
// as the transfer that set it is done, outlives a relaunch, and a Max-Age=0
// reply (the service's log out) ends it for this launch and the next.
TEST(Cookies, SessionOutlivesARelaunchAndLogOutEndsIt) {
  Running<httplib::Server> server;
  const testing_support::TempDir dir("jar");
  const std::string jar = dir.path() + "/cookies.txt";
  { std::ofstream(jar) << "# an older jar, readable by all\n"; }
  ASSERT_EQ(::chmod(jar.c_str(), 0644), 0);
  {
    auto http = MakeCurlHttp(WithJar(jar));
    EXPECT_EQ(Fetch(*http, server.origin + "/echo"), "");
    EXPECT_EQ(Fetch(*http, server.origin + "/login"), "{}");
    EXPECT_EQ(Fetch(*http, server.origin + "/echo"), "sid=s1");
    EXPECT_NE(ReadFile(jar).find("\tsid\ts1"), std::string::npos) << ReadFile(jar);
    EXPECT_EQ(Mode(jar), 0600u);
  }
  {
    auto http = MakeCurlHttp(WithJar(jar));
    EXPECT_EQ(Fetch(*http, server.origin + "/echo"), "sid=s1");
    EXPECT_EQ(Fetch(*http, server.origin + "/logout"), "{}");
    EXPECT_EQ(Fetch(*http, server.origin + "/echo"), "");
    EXPECT_EQ(ReadFile(jar).find("sid"), std::string::npos) << ReadFile(jar);
  }
  auto http = MakeCurlHttp(WithJar(jar));
  EXPECT_EQ(Fetch(*http, server.origin + "/echo"), "");
  // Without a file the cookies are still kept, for this launch only.
  auto memoryOnly = MakeCurlHttp({});
  Fetch(*memoryOnly, server.origin + "/login");
  EXPECT_EQ(Fetch(*memoryOnly, server.origin + "/echo"), "sid=s1");
  EXPECT_EQ(Fetch(*http, server.origin + "/echo"), "");
}

// Cookies are not told apart by port, so one host serves both schemes: a Secure
// cookie set over https goes back over https only, also after a relaunch, and
// one offered over plain http is not taken.
TEST(Cookies, SecureCookiesOnlyOverHttps) {
  const testing_support::TempDir dir("jar-tls");
  const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem", jar = dir.path() + "/cookies.txt";
  ASSERT_TRUE(testing_support::MakeLoopbackCertificate(cert, key, kHost));
  Running<httplib::SSLServer> tls(cert.c_str(), key.c_str());
  Running<httplib::Server> plain;
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    auto http = MakeCurlHttp(WithJar(jar, cert));
    if (launch == 0) {
      EXPECT_EQ(Fetch(*http, tls.origin + "/both"), "{}");
    }
    EXPECT_EQ(Fetch(*http, tls.origin + "/echo"), "plain=p1; tls=t1");
    EXPECT_EQ(Fetch(*http, plain.origin + "/echo"), "plain=p1");
  }
  auto http = MakeCurlHttp(WithJar(dir.path() + "/other.txt", cert));
  EXPECT_EQ(Fetch(*http, plain.origin + "/both"), "{}");
  EXPECT_EQ(Fetch(*http, tls.origin + "/echo"), "plain=p1");
}

// What a web view of the same service is given: the cookies a request to that
// address would carry, with their attributes, and none for another host or a
// Secure one over plain http.
TEST(Cookies, CookiesForAnAddressAreThoseItsRequestWouldCarry) {
  const testing_support::TempDir dir("jar-read");
  const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  ASSERT_TRUE(testing_support::MakeLoopbackCertificate(cert, key, kHost));
  Running<httplib::SSLServer> tls(cert.c_str(), key.c_str());
  Running<httplib::Server> server;
  auto http = MakeCurlHttp(WithJar("", cert));
  EXPECT_TRUE(http->CookiesFor(server.origin + "/echo").empty());
  ASSERT_EQ(Fetch(*http, server.origin + "/login"), "{}");
  ASSERT_EQ(Fetch(*http, tls.origin + "/both"), "{}");
  auto names = [&](const std::string& url) {
    std::string out;
    for (const HttpCookie& c : http->CookiesFor(url)) out += (out.empty() ? "" : " ") + c.name;
    return out;
  };
  const std::string other = "http://127.0.0.3:" + server.origin.substr(server.origin.rfind(':') + 1);
  const std::pair<std::string, std::string> cases[] = {
      {server.origin + "/zindra2_0_Vivaza/public/admin/leaderboardview", "sid plain"},
      {server.origin, "sid plain"},
      {tls.origin + "/echo?x=1", "sid plain tls"},
      {other + "/echo", ""},
      {"http://127.0.0.22/echo", ""},
      {"not an address", ""},
  };
  for (const auto& [url, expected] : cases) {
    std::string got = names(url);
    std::vector<std::string> sortedGot, sortedWant;
    std::istringstream g(got), w(expected);
    for (std::string n; g >> n;) sortedGot.push_back(n);
    for (std::string n; w >> n;) sortedWant.push_back(n);
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedGot, sortedWant) << url;
  }
  for (const HttpCookie& c : http->CookiesFor(server.origin + "/")) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.path, "/");
    EXPECT_FALSE(c.secure);
    if (c.name == "sid") {
      EXPECT_EQ(c.value, "s1");
      EXPECT_TRUE(c.httpOnly);
      EXPECT_GT(c.expires, 0);  // Max-Age=3600
    } else {
      EXPECT_EQ(c.value, "p1");
      EXPECT_FALSE(c.httpOnly);
      EXPECT_EQ(c.expires, 0);
    }
  }
  // The log out ends it here too.
  ASSERT_EQ(Fetch(*http, server.origin + "/logout"), "{}");
  EXPECT_EQ(names(server.origin + "/"), "plain");
}

// The app keeps its cookies in the data folder, beside the preference store.
TEST(Cookies, TheAppKeepsThemInTheDataFolder) {
  Running<httplib::Server> server;
  app::LaunchOptions options;
  options.headless = options.automation = true;
  const testing_support::TempDir dir("jar-app");
  options.dataDir = dir;
  std::string error;
  auto app = app::MakeNativeApp(options, {}, error);
  ASSERT_TRUE(app) << error;
  EXPECT_EQ(Fetch(app->rt->http(), server.origin + "/login"), "{}");
  EXPECT_NE(ReadFile(options.dataDir + "/cookies.txt").find("\tsid\ts1"), std::string::npos);
}

}  // namespace
