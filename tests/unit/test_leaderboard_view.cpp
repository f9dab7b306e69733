// The leaderboard on the home screen: the web view it opens, its page and the page's messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Log.h"
#include "support/TestRuntime.h"
#include "screens/leaderboard/WebViewScript.h"

using engine::WebViewRecord;

namespace {

// The real app on the home scene, which carries the leaderboard.
class LeaderboardView : public ::testing::Test {
 protected:
  // Loads the home scene by its index and runs a frame either side of the name check, so the
  // screen has settled before a test clicks. A failed assertion returns from this helper alone,
  // but gtest then skips the test body, because the fatal failure happened during SetUp.
  void SetUpWith(const core::Settings& settings) {
    app = testing_support::MakeTestApp(dir, settings);
    app->rt->LoadSceneNow(app->rt->BuildIndexOf("HomeScene"));
    app->rt->Frame(0);
    ASSERT_EQ(app->rt->activeScene()->name(), "HomeScene");
    app->rt->Frame(0);
    // Drops the lines written while starting up. Tests compare the whole taken log, so a leftover
    // line would fail them.
    engine::TakeLogLines();
  }
  void SetUp() override {
    core::Settings s;
    s.service = "http://127.0.0.1:9";
    SetUpWith(s);
  }

  engine::Element* Find(const std::string& path) { return app->rt->activeScene()->Find(path); }
  // Queues the press and runs one frame to deliver it, so callers can check the result on the next
  // line. The path must name a Button, as the cast is unchecked. A failed assertion leaves this
  // helper but not the calling test.
  void Click(const std::string& path) {
    auto* b = static_cast<engine::Button*>(Find(path));
    ASSERT_NE(b, nullptr) << path;
    ASSERT_TRUE(b->Visible() && b->interactable()) << path;
    app->rt->QueueClick(b);
    app->rt->Frame(0);
  }
  // Returns a copy of the list whose pointers share ownership, so records held by a test stay
  // readable after the app has let go of them.
  std::vector<std::shared_ptr<WebViewRecord>> Views() { return app->rt->webviews().views(); }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Declared before app and so destroyed after it: the folder still exists while the app shuts
  // down.
  testing_support::TempDir dir{"webview"};
  std::unique_ptr<app::App> app;
};

TEST_F(LeaderboardView, ButtonOpensThePageOverTheScreenWithItsOptions) {
  EXPECT_FALSE(Find("WebViewScript.wvBgPanel")->Visible());
  Click("WebViewScript.LeaderBoard");

  const std::string url = "http://127.0.0.1:9/zindra2_0_Vivaza/public/admin/leaderboardview";
  EXPECT_EQ(engine::TakeLogLines(),
            (std::vector<std::string>{"URL : " + url, "**************InsideWebviewMethod"}));
  EXPECT_TRUE(Find("WebViewScript.wvBgPanel")->Visible());
  ASSERT_EQ(Views().size(), 1u);
  const auto v = Views()[0];
  EXPECT_TRUE(v->open);
  EXPECT_TRUE(v->visible);
  EXPECT_EQ(v->url, url);
  EXPECT_EQ(v->margins, (std::array<int, 4>{5, 50, 5, 200}));
  EXPECT_EQ(v->textZoom, 100);
  EXPECT_TRUE(v->transparent);
  EXPECT_TRUE(v->zoom);
  // Opening runs no script yet; the user agent script comes with the loaded callback, as the next
  // test shows.
  EXPECT_TRUE(v->scripts.empty());
}

TEST_F(LeaderboardView, EachCallbackWritesItsLineAndEveryLoadAsksForTheUserAgent) {
  Click("WebViewScript.LeaderBoard");
  engine::TakeLogLines();
  const auto v = Views()[0];
  struct Case {
    // A pointer to member lets each row name one callback, which the loop then picks out of the
    // opened view's record.
    std::function<void(const std::string&)> engine::WebViewCallbacks::*callback;
    std::string text, line;
  } cases[] = {
      {&engine::WebViewCallbacks::started, "http://a/", "CallOnStarted[http://a/]"},
      {&engine::WebViewCallbacks::ld, "http://a/", "CallOnLoaded[http://a/]"},
      {&engine::WebViewCallbacks::err, "net::ERR_CONNECTION_REFUSED",
       "Err CallOnError[net::ERR_CONNECTION_REFUSED]"},
      {&engine::WebViewCallbacks::httpErr, "404", "httpErr CallOnHttpError[404]"},
      {&engine::WebViewCallbacks::hooked, "http://a/b", "CallOnHooked[http://a/b]"},
      {&engine::WebViewCallbacks::cb, "ua=Agent/1.0 (x)", "CB CallFromJS[ua=Agent/1.0 (x)]"},
      {&engine::WebViewCallbacks::ld, "http://a/next", "CallOnLoaded[http://a/next]"},
  };
  for (const auto& c : cases) {
    // Calling an empty std::function would throw, so a callback that was not set stops the test
    // here and names its row.
    ASSERT_TRUE(v->callbacks.*c.callback) << c.line;
    (v->callbacks.*c.callback)(c.text);
    // Taking the log also empties it, so each row is compared with its own line alone.
    EXPECT_EQ(engine::TakeLogLines(), std::vector<std::string>{c.line});
  }
  // The table has two ld rows among its seven, so exactly two scripts are expected; the other five
  // callbacks must add none.
  EXPECT_EQ(v->scripts, (std::vector<std::string>(2, leaderboard::WebViewScript::kUserAgentScript)));
  EXPECT_NE(std::string(leaderboard::WebViewScript::kUserAgentScript).find("'ua=' + navigator.userAgent"),
            std::string::npos);
}

TEST_F(LeaderboardView, SecondPressStacksAViewAndCloseRemovesOnlyTheNewest) {
  Click("WebViewScript.LeaderBoard");
  Click("WebViewScript.LeaderBoard");
  ASSERT_EQ(Views().size(), 2u);
  EXPECT_TRUE(Views()[0]->open);
  EXPECT_TRUE(Views()[1]->open);

  Click("WebViewScript.CloseWebview");
  EXPECT_TRUE(Views()[0]->open);
  EXPECT_FALSE(Views()[1]->open);
  // Closing also clears the callbacks, so the closed view holds no function that could call back
  // into the screen.
  EXPECT_FALSE(Views()[1]->callbacks.ld);
  EXPECT_FALSE(Find("WebViewScript.wvBgPanel")->Visible());

  // The covered view stays; a new press opens a fresh one, and closing it again leaves the covered one.
  EXPECT_FALSE(Find("WebViewScript.CloseWebview")->Visible());
  Click("WebViewScript.LeaderBoard");
  // Closed records stay in the list: two views, one of them closed, plus the new one make three,
  // and the new one is at index 2.
  ASSERT_EQ(Views().size(), 3u);
  EXPECT_TRUE(Views()[2]->open);
  EXPECT_TRUE(Find("WebViewScript.wvBgPanel")->Visible());
  Click("WebViewScript.CloseWebview");
  EXPECT_TRUE(Views()[0]->open);
  EXPECT_FALSE(Views()[2]->open);
}

TEST_F(LeaderboardView, LeavingTheSceneDestroysEveryViewAndItsCallbacks) {
  Click("WebViewScript.LeaderBoard");
  Click("WebViewScript.LeaderBoard");
  // The list is copied before the scene is loaded again, so the old records can still be inspected
  // afterwards.
  auto views = Views();
  app->rt->LoadSceneNow(app->rt->BuildIndexOf("HomeScene"));
  app->rt->Frame(0);
  for (const auto& v : views) {
    EXPECT_FALSE(v->open);
    EXPECT_FALSE(v->callbacks.cb);
  }
}

TEST_F(LeaderboardView, LiveStreamButtonOpensTheRecordsLinkInTheBrowser) {
  // The link is set after the scene has loaded, so the button has to use the value present when it
  // is pressed.
  app->ctx.userSO.youtube_link_SO = "https://live.example.org/watch?v=abc";
  Click("ProcessDeepLinkScript.OpenDeepLink");
  EXPECT_EQ(app->rt->browser().opened(), std::vector<std::string>{"https://live.example.org/watch?v=abc"});
  EXPECT_TRUE(Views().empty());
}

// Every blank turns into its own %20, with no trimming or merging: "a b/c  d" has three blanks and
// becomes "a%20b/c%20%20d". An existing %20 is not escaped a second time, and a tab stays.
TEST(LeaderboardAddress, BlanksBecomePercentTwentyAndNothingElseChanges) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/a b/c  d", "http://h/a%20b/c%20%20d"},
      {" http://h/x ", "%20http://h/x%20"},
      {"http://h/a%20b?q=1&r=a+b", "http://h/a%20b?q=1&r=a+b"},
      {"http://h/tab\there", "http://h/tab\there"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(leaderboard::EscapeBlanks(in), out) << in;
}

// Builds its own app because the fixture's SetUp fixes a service address without blanks.
TEST(LeaderboardAddressLoad, PageAddressWithBlanksLoadsEscaped) {
  core::Settings s;
  s.service = "http://127.0.0.1:9/event one";
  const testing_support::TempDir dir("webview");
  auto app = testing_support::MakeTestApp(dir, s);
  app->rt->LoadSceneNow(app->rt->BuildIndexOf("HomeScene"));
  app->rt->Frame(0);
  app->rt->Frame(0);
  engine::TakeLogLines();
  app->rt->QueueClick(
      static_cast<engine::Button*>(app->rt->activeScene()->Find("WebViewScript.LeaderBoard")));
  app->rt->Frame(0);
  const auto lines = engine::TakeLogLines();
  ASSERT_FALSE(lines.empty());
  // The log shows the address as configured, with its blank; the view below receives the escaped
  // one.
  EXPECT_EQ(lines[0], "URL : http://127.0.0.1:9/event one/zindra2_0_Vivaza/public/admin/leaderboardview");
  ASSERT_EQ(app->rt->webviews().views().size(), 1u);
  EXPECT_EQ(app->rt->webviews().views()[0]->url,
            "http://127.0.0.1:9/event%20one/zindra2_0_Vivaza/public/admin/leaderboardview");
}

}  // namespace
