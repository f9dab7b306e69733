// The splash screen's build check against a scripted service.
#include <gtest/gtest.h>

#include "screens/account/CheckBuildUpdateScript.h"
#include "support/AccountHarness.h"

using account_test::Harness;
using account_test::ScriptedPeer;

namespace {

const std::string kBuildPath = ScriptedPeer::Api("getBuildVersion");

// Runs the check once per reply. The build number passes as the text "3" or the number 3, but
// "3.0" does not, so it is not compared as a decimal value. A missing number, an empty body and a
// page that is not JSON count as outdated.
TEST(BuildCheck, OnlyBuildThreeGoesOnAfterTheSplashWait) {
  struct Case {
    int status;
    const char* body;
    bool current;
  } cases[] = {
      {200, R"({"build_version":"3"})", true},
      {200, R"({"build_version":3})", true},
      {200, R"({"other":"x","build_version":"3"})", true},
      {200, R"({"build_version":"4"})", false},
      {200, R"({"build_version":"2"})", false},
      {200, R"({"build_version":"3.0"})", false},
      {200, R"({"build_version":"three"})", false},
      {200, R"({})", false},
      {200, "", false},
      {200, "<html>portal</html>", false},
      // Any status goes to the same reading: a current build in an error reply still passes.
      {500, R"({"build_version":"3"})", true},
      {404, R"({"message":"gone"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Harness h;
    // The reply has to be scripted before Launch, because the splash screen asks for the build on
    // its own.
    h.peer.On(kBuildPath, c.status, c.body);
    h.Launch();
    EXPECT_EQ(h.record().baseUrl, h.peer.origin() + "/zindra2_0_Vivaza/public/api/");
    h.Settle();
    auto* panel = h.Get("CheckBuildUpdateScript._updateBuildPanel");
    auto* update = h.Get("CheckBuildUpdateScript._updateBtn");
    EXPECT_EQ(panel->Visible(), !c.current);
    EXPECT_EQ(update->Visible(), !c.current);
    EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"), c.current ? "" : "New Version Available");
    // 2.9 s and then 0.2 s more straddle the 3 s splash wait: still on the splash at 2.9 s, on the
    // login scene by 3.1 s if the build is current.
    h.Advance(2.9);
    EXPECT_EQ(h.scene(), "splash");
    h.Advance(0.2);
    h.Settle();
    EXPECT_EQ(h.scene(), c.current ? "LoginScene" : "splash");
    // One request in all, so an outdated or unreadable answer is not asked for again without the
    // user.
    EXPECT_EQ(h.peer.Requests(kBuildPath).size(), 1u);
  }
}

TEST(BuildCheck, UpdateButtonOpensTheUpdatePage) {
  Harness h;
  h.peer.On(kBuildPath, 200, R"({"build_version":"4"})");
  h.Launch();
  h.Settle();
  h.Click("ProcessDeepLinkScript.UpdateVersionLink");
  EXPECT_EQ(h.rt().browser().opened(), (std::vector<std::string>{h.peer.origin() + "/home"}));
}

// The countdown starts at 60 and drops by one a second: 59 after 1 s, 2 after 58 s, 1 after 59 s,
// and the retry is offered after 60 s.
TEST(BuildCheck, TooManyRequestsCountsDownThenOffersTheRetry) {
  Harness h;
  // nth counts requests from 1, so the first check is refused and the one sent by the retry button
  // succeeds.
  h.peer.On(kBuildPath, [](const account_test::Seen&, int nth) {
    return nth == 1 ? account_test::Reply{429, R"({"message":"slow down"})"}
                    : account_test::Reply{200, R"({"build_version":"3"})"};
  });
  h.Launch();
  h.Settle();
  auto* retry = h.Get<engine::Button>("CheckBuildUpdateScript._retryBtn");
  EXPECT_EQ(h.Get("CheckBuildUpdateScript.RetryLogin"), retry);
  // The 429 body has no build number: the update panel shows under the cooldown text.
  EXPECT_TRUE(h.Get("CheckBuildUpdateScript._updateBuildPanel")->Visible());
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"),
            "Connection Issue!\n Please Try Again\n in 60 Seconds.");
  EXPECT_FALSE(retry->Visible());

  h.Advance(1.0);
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"),
            "Connection Issue!,\n Please Try Again after\n in59 Seconds.");
  // The button appears with the first tick but cannot be pressed until the count runs out.
  EXPECT_TRUE(retry->Visible());
  EXPECT_FALSE(retry->interactable());
  h.Advance(57.0);
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"),
            "Connection Issue!,\n Please Try Again after\n in2 Seconds.");
  h.Advance(1.0);
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"),
            "Connection Issue!,\n Please Try Again after\n in1 Seconds.");
  EXPECT_FALSE(retry->interactable());
  h.Advance(1.0);
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"), "Please Retry!");
  EXPECT_TRUE(retry->interactable());
  // Five more seconds show that the countdown has stopped and does not write over the final text.
  h.Advance(5.0);
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"), "Please Retry!");

  h.Click("CheckBuildUpdateScript.RetryLogin");
  h.Settle();
  EXPECT_EQ(h.peer.Requests(kBuildPath).size(), 2u);
  EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"), "");
  // The accepted retry goes through the full 3 s splash wait again before the scene changes.
  h.Advance(3.1);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
}

// A check that never reaches the service (a refused connection) is no outdated
// build: the no-internet panel offers its retry whether or not the device reports
// a network, and the update panel stays hidden.
TEST(BuildCheck, UnreachableServiceShowsTheNoInternetPanelNotTheUpdatePanel) {
  for (const bool reachable : {false, true}) {
    SCOPED_TRACE(reachable ? "device online" : "device offline");
    Harness h;
    h.settings.service = "http://127.0.0.1:9";
    h.Launch();
    // The device exists only once the app is launched, and the override has to be in place before
    // Settle lets the failed check be handled.
    h.rt().device().SetReachableOverride(reachable);
    h.Settle();
    // Longer than the 3 s splash wait, so staying on the splash comes from the failed check and
    // not from a wait still running.
    h.Advance(4);
    EXPECT_EQ(h.scene(), "splash");
    EXPECT_TRUE(h.Get("CheckBuildUpdateScript._noIntPanel")->Visible());
    EXPECT_FALSE(h.Get("CheckBuildUpdateScript._updateBuildPanel")->Visible());
    EXPECT_FALSE(h.Get("CheckBuildUpdateScript._updateBtn")->Visible());
    EXPECT_EQ(h.Text("CheckBuildUpdateScript.versionText"), "");
    // The panel's retry starts the screen over, and the check is made again.
    h.Click("CheckBuildUpdateScript._noIntPanel.RetryLogin");
    EXPECT_EQ(h.scene(), "splash");
    // Read before Settle: the restarted screen begins with the panel off, and the second failed
    // check then brings it back.
    EXPECT_FALSE(h.Get("CheckBuildUpdateScript._noIntPanel")->activeSelf());
    h.Settle();
    EXPECT_TRUE(h.Get("CheckBuildUpdateScript._noIntPanel")->Visible());
    EXPECT_FALSE(h.Get("CheckBuildUpdateScript._updateBuildPanel")->Visible());
  }
}

}  // namespace
