// The shared request cycle against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "screens/net/RequestCycle.h"
#include "native/Facilities.h"
#include "support/Drive.h"
#include "support/Loopback.h"
#include "support/StoreLimits.h"
#include "support/TestRuntime.h"
#include "support/Tls.h"

using namespace engine;
using namespace native;

namespace {

// The peer of the request cycle, with the routes its cases use.
class Peer {
 public:
  Peer() : server_([this](httplib::Server& s) { Routes(s); }) {}
  ~Peer() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    caseOver_.notify_all();
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  std::atomic<int> posts{0};
  std::string lastBody;

 private:
  void Routes(httplib::Server& srv) {
    srv.Get("/ok", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"a":"1"})", "application/json");
    });
    srv.Get("/busy", [](const httplib::Request&, httplib::Response& r) {
      r.status = 429;
      r.set_content("{}", "application/json");
    });
    srv.Post("/echo", [this](const httplib::Request& q, httplib::Response& r) {
      ++posts;
      lastBody = q.body;
      r.status = 404;
      r.set_content(R"({"message":"nope"})", "application/json");
    });
    // A reply of 2 MiB as JSON, and the same with unknown length (chunked).
    const auto large = [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"a":")" + std::string(2u << 20, 'x') + R"("})", "application/json");
    };
    const auto chunked = [](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        const std::string piece(64u << 10, 'x');
        for (int i = 0; i < 32; ++i) sink.write(piece.data(), piece.size());
        sink.done();
        return true;
      });
    };
    srv.Get("/large", large);
    srv.Post("/large", large);
    srv.Get("/large-chunked", chunked);
    srv.Post("/large-chunked", chunked);
    // Takes the request and sends nothing until the case is over (half a minute
    // at most), so that only the client's stall limit can end the transfer.
    srv.Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
      std::unique_lock lock(mutex_);
      caseOver_.wait_for(lock, std::chrono::seconds(30), [this] { return over_; });
      r.set_content("late", "text/plain");
    });
  }

  std::mutex mutex_;
  std::condition_variable caseOver_;
  bool over_ = false;
  testing_support::LoopbackServer<> server_;  // last: it stops before the rest goes
};

// A screen with one exchange and the cooldown, as the screens have them.
class Screen : public Controller {
 public:
  explicit Screen(Scene& s) : Controller(s) {
    Method("TooManyReqs", [this] { TooManyReqs(); });
  }
  const char* ClassName() const override { return "Screen"; }

  void Polled(const std::string& url) {
    net::CheckReachability(rt(), noInt);
    StartCoroutine(
        net::PolledExchange(rt().http().Get(url), progress, [this](long status, const std::string& body) {
          replies.push_back(std::to_string(status) + ":" + body);
          if (net::ShouldStartCooldown(status, isWaiting)) {
            progress->SetText("start");
            InvokeRepeating("TooManyReqs", 1, 1);
          }
        }));
  }
  void Awaited(const std::string& url) {
    WWWForm form;
    form.AddField("Phone", "+91 98765&43210");
    form.AddField("Password", "p=w d");
    net::AwaitedOptions opts;
    opts.onNetworkError = [this](const std::string& e) { errors.push_back(e); };
    StartCoroutine(net::AwaitedExchange(
        rt().http().Post(url, form),
        [this](long status, const std::string& body) {
          replies.push_back(std::to_string(status) + ":" + body);
        },
        opts));
  }
  // An exchange whose reply is stored before it is shown.
  void AwaitedStoring(const std::string& url) {
    net::AwaitedOptions opts;
    opts.onNetworkError = [this](const std::string& e) { errors.push_back(e); };
    StartCoroutine(net::AwaitedExchange(
        rt().http().Get(url),
        [this](long status, const std::string& body) {
          rt().prefs().SetString("prefrImageUrl", std::string(256u << 10, 'x'));
          replies.push_back(std::to_string(status) + ":" + body);
        },
        opts));
  }
  void TooManyReqs() {
    if (net::CooldownTick(waitTime, isWaiting, retry, progress, {"start", "wait ", "", "end", true}))
      CancelInvoke("TooManyReqs");
  }

  Panel* noInt = nullptr;
  Label* progress = nullptr;
  Button* retry = nullptr;
  int waitTime = 60;
  bool isWaiting = false;
  std::vector<std::string> replies, errors;
};

struct RequestCycle : ::testing::Test {
  void SetUp() override {
    auto fx = testing_support::TestFacilities(dir);
    fx.http = MakeCurlHttp(httpOptions);
    app.rt = std::make_unique<Runtime>(std::move(fx));
    rt = app.rt.get();
    rt->AddScene("screen", [this](Scene& s) {
      ++builds;
      screen = s.AddController<Screen>();
      screen->noInt = s.Make<Panel>("noInt", s.root());
      screen->noInt->SetActive(false);
      screen->progress = s.Make<Label>("progress", s.root());
      screen->retry = s.Make<Button>("retry", s.root());
      screen->retry->SetActive(false);
    });
    rt->Boot();
  }
  void Settle() { testing_support::drive::Settle(app); }
  HttpOptions httpOptions;
  testing_support::TempDir dir{"cycle"};
  app::App app;
  Runtime* rt = nullptr;
  Screen* screen = nullptr;
  int builds = 0;
  Peer server;
};

// A store on a full disk.
struct FullStore : RequestCycle {
  testing_support::PageLimit full{16};
};

// A client that takes replies of at most 1 MiB.
struct SmallReplyLimit : RequestCycle {
  SmallReplyLimit() { httpOptions.maxBodyBytes = 1u << 20; }
};

// A client that gives up on a peer silent for a second.
struct ShortStallLimit : RequestCycle {
  ShortStallLimit() { httpOptions.stallSeconds = 1; }
};

TEST_F(RequestCycle, PolledExchangeRoutesTheBodyAndShowsProgress) {
  screen->Polled(server.Url("/ok"));
  EXPECT_EQ(screen->progress->text(), "00.0%");
  Settle();
  EXPECT_EQ(screen->replies, (std::vector<std::string>{"200:{\"a\":\"1\"}"}));
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);
}

TEST_F(RequestCycle, NetworkErrorAfterSendCompletesWithStatusZero) {
  screen->Polled("http://127.0.0.1:9/nothing");
  Settle();
  EXPECT_EQ(screen->replies, (std::vector<std::string>{"0:"}));
}

TEST_F(RequestCycle, AwaitedExchangeSkipsHandlersOnNetworkError) {
  screen->Awaited("http://127.0.0.1:9/nothing");
  Settle();
  EXPECT_TRUE(screen->replies.empty());
  ASSERT_EQ(screen->errors.size(), 1u);
  EXPECT_FALSE(screen->errors[0].empty());
}

TEST_F(RequestCycle, AwaitedExchangePostsTheFormInOrderAndGetsErrorBodies) {
  screen->Awaited(server.Url("/echo"));
  Settle();
  EXPECT_EQ(server.lastBody, "Phone=%2B91%2098765%2643210&Password=p%3Dw%20d");
  EXPECT_EQ(screen->replies, (std::vector<std::string>{"404:{\"message\":\"nope\"}"}));
  // the task ends 0.1 s of game time after the reply
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 1);
  rt->Frame(0.11f);
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);
}

TEST_F(RequestCycle, TooManyRequestsRunsTheCooldownOnTheVirtualClock) {
  screen->Polled(server.Url("/busy"));
  Settle();
  EXPECT_EQ(screen->progress->text(), "start");
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) rt->Frame(0.1f);
  };
  frames(10);
  EXPECT_EQ(screen->progress->text(), "wait 59");
  EXPECT_TRUE(screen->retry->activeSelf());
  EXPECT_FALSE(screen->retry->interactable());
  screen->Polled(server.Url("/busy"));  // during the countdown: no second countdown
  Settle();
  frames(10);
  EXPECT_EQ(screen->progress->text(), "wait 58");
  frames(580);
  EXPECT_EQ(screen->progress->text(), "end");
  EXPECT_TRUE(screen->retry->interactable());
  EXPECT_FALSE(screen->isWaiting);
}

TEST_F(RequestCycle, NoReachabilityShowsThePanelAndStillSends) {
  rt->device().SetReachableOverride(false);
  screen->Polled(server.Url("/ok"));
  EXPECT_TRUE(screen->noInt->activeSelf());
  Settle();
  EXPECT_EQ(screen->replies.size(), 1u);
}

TEST_F(RequestCycle, ReloadDropsTheExchangeAndItsRequest) {
  screen->Awaited(server.Url("/echo"));
  EXPECT_EQ(rt->http().InFlight(), 1);
  rt->LoadSceneNow(0);
  rt->Frame(0);
  // A new screen (its memory may be the old one's, so it is counted, not compared).
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(rt->http().InFlight(), 0);  // released with its task frame
  Settle();
  EXPECT_TRUE(screen->replies.empty());
}

TEST_F(RequestCycle, LargeReplyArrivesWhole) {
  screen->Polled(server.Url("/large"));
  Settle();
  ASSERT_EQ(screen->replies.size(), 1u);
  EXPECT_EQ(screen->replies[0].size(), std::string("200:").size() + (2u << 20) + 8);
}

// Beyond the limit, with or without a stated length, the transfer fails as a
// network error: status 0 and no body in the polled exchange, the error
// handler with a readable reason in the awaited one.
TEST_F(SmallReplyLimit, ReplyBeyondTheLimitIsANetworkError) {
  for (const char* path : {"/large", "/large-chunked"}) {
    SCOPED_TRACE(path);
    screen->replies.clear();
    screen->errors.clear();
    screen->Polled(server.Url(path));
    Settle();
    EXPECT_EQ(screen->replies, (std::vector<std::string>{"0:"}));
    screen->Awaited(server.Url(path));
    Settle();
    rt->Frame(0.2f);
    EXPECT_EQ(screen->replies.size(), 1u);
    ASSERT_EQ(screen->errors.size(), 1u);
    EXPECT_NE(screen->errors[0].find("larger than 1048576 bytes"), std::string::npos) << screen->errors[0];
  }
  screen->Polled(server.Url("/ok"));
  Settle();
  EXPECT_EQ(screen->replies.back(), "200:{\"a\":\"1\"}");
}

TEST_F(ShortStallLimit, PeerThatNeverAnswersEndsAsANetworkError) {
  screen->Polled(server.Url("/stall"));
  Settle();
  EXPECT_EQ(screen->replies, (std::vector<std::string>{"0:"}));
}

// A reply whose values the store refuses fails the exchange as a network error
// does: the screen's error handler gets the reason, the exchange ends.
TEST_F(FullStore, AReplyThatCannotBeStoredIsTheScreensFailure) {
  screen->AwaitedStoring(server.Url("/ok"));
  Settle();
  rt->Frame(0.2f);
  EXPECT_TRUE(screen->replies.empty());
  EXPECT_EQ(
      screen->errors,
      (std::vector<std::string>{"preference store: cannot store prefrImageUrl: database or disk is full"}));
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);
}

// A request libcurl will not start ends inside the send as a network error with
// the library's message: nothing is left in flight, the screen's failure
// handling runs, and its exchange ends. Here libcurl refuses a URL beyond its
// longest accepted text (8,000,000 bytes).
TEST_F(RequestCycle, RequestThatCannotStartEndsAtOnce) {
  const std::string url = server.Url("/ok?") + std::string(8'000'001, 'x');
  const std::string refused = "cannot start the transfer: A libcurl function was given a bad argument";
  screen->Awaited(url);
  screen->Polled(url);
  rt->Frame(0);
  EXPECT_EQ(rt->http().InFlight(), 0);
  EXPECT_EQ(screen->errors, (std::vector<std::string>{refused}));
  EXPECT_TRUE(screen->replies.empty());
  rt->Frame(0.2f);
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);
  // The facility goes on: the next request is served.
  screen->Polled(server.Url("/ok"));
  Settle();
  EXPECT_EQ(screen->replies, (std::vector<std::string>{"200:{\"a\":\"1\"}"}));
}

// Settings libcurl refuses fail every request the same way, GETs and posts alike.
TEST(RefusedOptions, EveryRequestEndsAtOnceWithTheLibrarysMessage) {
  struct Case {
    const char* name;
    HttpOptions options;
  } cases[] = {
      {"negative connect timeout",
       [] {
         HttpOptions o;
         o.connectTimeoutSeconds = -1;
         return o;
       }()},
      {"negative stall limit",
       [] {
         HttpOptions o;
         o.stallSeconds = -1;
         return o;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto http = MakeCurlHttp(c.options);
    WWWForm form;
    form.AddField("a", "b");
    HttpRequestPtr requests[] = {http->Get("http://127.0.0.1:9/"), http->Post("http://127.0.0.1:9/", form),
                                 http->GetTexture("http://127.0.0.1:9/")};
    for (auto& r : requests) {
      r->SendWebRequest();
      EXPECT_TRUE(r->isDone());
      EXPECT_TRUE(r->isNetworkError());
      EXPECT_EQ(r->error(), "cannot start the transfer: A libcurl function was given a bad argument");
      EXPECT_EQ(r->responseCode(), 0);
    }
    EXPECT_EQ(http->InFlight(), 0);
  }
}

// A transfer still running when its facility goes ends as a network error, and
// can still be read and released afterwards (its handle leaves the multi handle
// and the shared cookies first).
TEST(HttpFacility, ClosingItEndsTheTransfersInFlight) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener, 4), 0);  // connects, and never answers
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  auto http = MakeCurlHttp({});
  auto request = http->Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
  request->SendWebRequest();
  http->Poll();
  ASSERT_FALSE(request->isDone());
  http.reset();
  EXPECT_TRUE(request->isDone());
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_EQ(request->error(), "the HTTP facility was closed");
  request.reset();
  ::close(listener);
}

// HTTPS always verifies the peer: a certificate no trusted authority signed is a
// network error, unless the caBundle setting names it.
TEST(Https, VerificationIsAlwaysOnAndTheCaBundleIsUsed) {
  const testing_support::TempDir dir("tls");
  const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
  ASSERT_TRUE(testing_support::MakeLoopbackCertificate(cert, key));
  testing_support::LoopbackServer<httplib::SSLServer> srv(
      [](httplib::SSLServer& tls) {
        tls.Get("/ok", [](const httplib::Request&, httplib::Response& r) {
          r.set_content(R"({"a":"1"})", "application/json");
        });
      },
      cert.c_str(), key.c_str());
  const std::string url = srv.Url("/ok");
  const std::string port = std::to_string(srv.port());

  struct Case {
    std::string caBundle;
    std::string url;
    bool networkError;
  } cases[] = {
      {"", url, true},
      {cert, url, false},
      // The name must match too: the certificate is for 127.0.0.1 only.
      {cert, "https://localhost:" + port + "/ok", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caBundle + " " + c.url);
    auto http = MakeCurlHttp({c.caBundle});
    auto request = http->Get(c.url);
    request->SendWebRequest();
    for (int i = 0; i < 2000 && !request->isDone(); ++i) {
      http->Wait(5);
      http->Poll();
    }
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->isNetworkError(), c.networkError) << request->error();
    EXPECT_EQ(request->responseCode(), c.networkError ? 0 : 200);
    EXPECT_EQ(request->text(), c.networkError ? "" : R"({"a":"1"})");
  }
}

// The progress text takes the device locale's separator; an unknown locale
// gives the point rather than a failure.
TEST(LocaleSeparator, KnownAndUnknownLocales) {
  EXPECT_EQ(LocaleDecimalSeparator("C"), '.');
  EXPECT_EQ(LocaleDecimalSeparator("xx_NOWHERE.UTF-8"), '.');
}

}  // namespace
