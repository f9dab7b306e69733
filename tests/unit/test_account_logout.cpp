// Logout from the home screen against a scripted service.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Log.h"
#include "support/AccountHarness.h"

using account_test::Harness;
using account_test::ScriptedPeer;

namespace {

// Plays the logout button on the home screen against a scripted service and checks what is
// forgotten, what is kept and which scene follows. The fixture reaches the home screen from stored
// preferences rather than a login form. Each test then scripts an answer for kLogoutPath, or stops
// the service, clicks, lets the reply settle and moves the clock past the delay before the scene
// change. The outcome is read from the stored loginStatus and the scene name, and in places from
// the in-memory record and the log.
const std::string kLogoutPath = ScriptedPeer::Api("logOutUnity");

class Logout : public ::testing::Test {
 protected:
  // Straight to the home screen through a stored sign-in.
  void SetUp() override {
    engine::TakeLogLines();
    h.peer.On(ScriptedPeer::kTimePath, 200, R"({"time":"2022-12-18 12:30:00"})");
    h.Launch();
    // Written after Launch but before the first Settle, so that startup already finds the sign-in
    // when it runs.
    h.prefs().SetInt("loginStatus", 1);
    h.prefs().SetString("prefPphone", "+919000000101");
    h.prefs().SetString("prefPname", "Asha Rao");
    h.prefs().SetString("prefCurrentLevel", "4");
    h.Settle();
    h.Advance(3.05);
    h.Settle();
    // A fatal failure in SetUp skips the test body, so no test clicks LogOutScript without the
    // home screen there.
    ASSERT_EQ(h.scene(), "HomeScene");
  }
  bool Logged(const std::string& prefix) {
    auto lines = engine::TakeLogLines();
    // rfind with position 0 can only match at the start of the line, which makes this a prefix
    // test.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  Harness h;
};

TEST_F(Logout, SuccessForgetsTheSignInOnlyAndReturnsToLogin) {
  h.peer.On(kLogoutPath, 200, "");
  h.Click("LogOutScript.Logout");
  h.Settle();
  const auto sent = h.peer.Requests(kLogoutPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].form, (std::vector<std::pair<std::string, std::string>>{{"Phone", "+919000000101"}}));
  EXPECT_TRUE(Logged("Logging Out!!!"));
  EXPECT_EQ(h.prefs().GetInt("loginStatus"), 0);
  EXPECT_FALSE(h.record().hasLoggedInSO);
  EXPECT_EQ(h.scene(), "HomeScene");
  // The sign-in is dropped at once but the scene leaves later: no load is pending after 0.4 s, and
  // the login scene is up by 0.55 s.
  h.Advance(0.4);
  EXPECT_FALSE(h.rt().LoadPending());
  h.Advance(0.15);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
  // Everything else stays; the form shows.
  EXPECT_EQ(h.prefs().GetString("prefPname"), "Asha Rao");
  EXPECT_EQ(h.prefs().GetString("prefCurrentLevel"), "4");
  EXPECT_EQ(h.record().pNameSO, "Asha Rao");
  EXPECT_FALSE(h.Get("LoginScript.loadingPanel")->activeSelf());
}

TEST_F(Logout, RefusedOrFailedKeepsThePlayerSignedIn) {
  h.peer.On(kLogoutPath, 404, R"({"message":"No account with this number."})");
  h.Click("LogOutScript.Logout");
  h.Settle();
  h.Advance(1);
  EXPECT_EQ(h.scene(), "HomeScene");
  EXPECT_EQ(h.prefs().GetInt("loginStatus"), 1);
  EXPECT_TRUE(h.record().hasLoggedInSO);
  EXPECT_FALSE(Logged("Logging Out!!!"));

  // With the service stopped the second press gets no HTTP status at all, a different failure path
  // from the 404 above, with its own "Error : " line.
  h.peer.Stop();
  h.Click("LogOutScript.Logout");
  h.Settle();
  h.Advance(1);
  EXPECT_EQ(h.scene(), "HomeScene");
  EXPECT_EQ(h.prefs().GetInt("loginStatus"), 1);
  EXPECT_TRUE(Logged("Error : "));
}

TEST_F(Logout, TwoQuickPressesSendTwoAndLeaveOnce) {
  h.peer.On(kLogoutPath, 200, R"({"message":"Logged out."})");
  h.Click("LogOutScript.Logout");
  // Pressed again before any Settle, so the first press must not block the second.
  h.Click("LogOutScript.Logout");
  h.Settle();
  EXPECT_EQ(h.peer.Requests(kLogoutPath).size(), 2u);
  h.Advance(0.6);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
  // A further second gives a second scene change, if one were queued, time to show itself.
  h.Advance(1);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
}

// A session the service no longer keeps (a 401, after newer sign-ins) is over
// there already: the player is signed out here too and comes to the form.
TEST_F(Logout, ASessionTheServiceNoLongerKeepsSignsOutHere) {
  // Unlike the 404 case, a 401 ends in the same local state as a successful logout.
  h.peer.On(kLogoutPath, 401, R"({"message":"Sign in first."})");
  h.Click("LogOutScript.Logout");
  h.Settle();
  EXPECT_EQ(h.prefs().GetInt("loginStatus"), 0);
  EXPECT_FALSE(h.record().hasLoggedInSO);
  h.Advance(0.6);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
  EXPECT_FALSE(h.Get("LoginScript.loadingPanel")->activeSelf());
  EXPECT_EQ(h.prefs().GetString("prefPname"), "Asha Rao");
}

}  // namespace
