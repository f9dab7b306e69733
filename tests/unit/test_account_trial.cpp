// The trial build's login screen: public time service, its own event values,
// "loginUnityTest" and its debug lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "screens/account/LoginTestScript.h"
#include "engine/Log.h"
#include "support/AccountHarness.h"

using account_test::Harness;
using account_test::ScriptedPeer;

namespace {

// Checks the trial variant of the login screen, from its time request and registration window to
// login and logging. The reply of the public time service is compared with the event values held
// in the record, and that comparison decides the registration text, the state of the new-account
// button and the debug lines. Replies must be scripted before the harness launches, because the
// time is asked for on the way to the screen. Log lines are collected outside the harness, so they
// are taken once before a scenario, to discard old ones, and once after it.
const std::string kTestLoginPath = ScriptedPeer::Api("loginUnityTest");

// Compares whole lines; checks that know only the start of a line use rfind instead.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TrialLogin : public ::testing::Test {
 protected:
  // The flag is what selects the trial build, so it has to be given when the harness is
  // constructed.
  TrialLogin() : h(true) {}
  void SetUp() override {
    engine::TakeLogLines();
    // Noon on 7 December lies between the registration start, 6 December 00:00, and its end, 7
    // December 23:59, so tests that keep this reply see an open window. The fraction ".5" has to
    // be accepted too.
    h.peer.On(ScriptedPeer::kPublicTimePath, 200,
              R"({"dateTime":"2022-12-07T12:00:00.5","timeZone":"Asia/Kolkata"})");
  }
  Harness h;
};

TEST_F(TrialLogin, OwnEventValuesAddressesAndOpenWindow) {
  h.ToLogin();
  const auto& r = h.record();
  EXPECT_EQ(r.event_RST_SO, "2022-12-06 00:00:00");
  EXPECT_EQ(r.event_RET_SO, "2022-12-07 23:59:00");
  EXPECT_EQ(r.event_ST_SO, "2022-12-05 12:00:00");
  EXPECT_EQ(r.event_ET_SO, "2022-12-19 17:00:00");
  EXPECT_EQ(r.event_Name_SO, "Zindra 2.0");
  EXPECT_EQ(r.resetPassUrl, h.peer.origin() + "/ZindraPassReset");
  EXPECT_EQ(r.baseUrl, h.peer.origin() + "/zindra2_0_Vivaza/public/api/");
  EXPECT_EQ(r.deviceID, h.rt().device().UniqueId());

  const auto asked = h.peer.Requests(ScriptedPeer::kPublicTimePath);
  ASSERT_EQ(asked.size(), 1u);
  // The query is part of the recorded path. Searching for each parameter leaves their order and
  // any others open.
  EXPECT_NE(asked[0].path.find("latitude=22.5726"), std::string::npos);
  EXPECT_NE(asked[0].path.find("longitude=88.3639"), std::string::npos);
  EXPECT_TRUE(h.peer.Requests(ScriptedPeer::kTimePath).empty());

  EXPECT_EQ(h.Text("LoginTestScript.regInfoText"), "Registration ends on:\n 17-12-2022 23:59:00");
  EXPECT_TRUE(h.Get<engine::Button>("LoginTestScript.newAccBtn")->interactable());
  EXPECT_TRUE(r.reg_status_SO);
  EXPECT_FALSE(h.Get("LoginTestScript.loadingPanel")->activeSelf());
  // The trial screen has no cooldown, retry or no-internet panel.
  EXPECT_EQ(h.rt().activeScene()->Find("LoginTestScript._retryBtn"), nullptr);
  EXPECT_EQ(h.rt().activeScene()->Find("LoginScript.LoginBtn"), nullptr);

  const auto lines = engine::TakeLogLines();
  EXPECT_TRUE(HasLine(lines, "2022-12-07T12:00:00.5"));
  EXPECT_TRUE(HasLine(lines, "Reg has started"));
  // Only the part up to the arrow is compared; what the line says after it is left open.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("RSTTest : 2022-12-06 00:00:00 | 2022-12-07T12:00:00.5 -----> ", 0) == 0;
  }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("RETTest : 2022-12-07 23:59:00 | 2022-12-07T12:00:00.5 -----> ", 0) == 0;
  }));
}

TEST_F(TrialLogin, TimeMembersAndWindowStates) {
  // Against a window from 6 December 00:00 to 7 December 23:59:00, 5 December 12:00 is before the
  // start and 8 December 00:00 is after the end. The last row is exactly the end: it counts as
  // neither open nor ended, leaves the text blank and logs "Reg Not Yet Started". The button is
  // off in all four rows.
  struct Case {
    const char* body;
    const char* regInfo;
    const char* line;  // nullptr: no check ran
    bool open;
  } cases[] = {
      // "time" alone only sets the current time.
      {R"({"time":"2022-12-07 12:00:00"})", "", nullptr, false},
      {R"({"dateTime":"2022-12-05T12:00:00"})", "Registration will start on :\n 15-12-2022 00:00:00.",
       "Reg Will Start on", false},
      {R"({"dateTime":"2022-12-08T00:00:00"})", "Registration has ended :\n Please wait for the next Event.",
       "Reg has Ended", false},
      {R"({"dateTime":"2022-12-07T23:59:00"})", "", "Reg Not Yet Started", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A new harness per row starts with its own preferences and scripted reply; the fixture's own
    // h is not launched in this test.
    Harness one(true);
    one.peer.On(ScriptedPeer::kPublicTimePath, 200, c.body);
    engine::TakeLogLines();
    one.ToLogin();
    EXPECT_EQ(one.Text("LoginTestScript.regInfoText"), c.regInfo);
    EXPECT_EQ(one.Get<engine::Button>("LoginTestScript.newAccBtn")->interactable(), c.open);
    // Holds for the ended row as well: this screen does not store that registration is over.
    EXPECT_FALSE(one.prefs().HasKey("RegEnded"));
    EXPECT_FALSE(one.Get("LoginTestScript.loadingPanel")->activeSelf());
    const auto lines = engine::TakeLogLines();
    if (c.line) {
      EXPECT_TRUE(HasLine(lines, c.line));
    } else {
      // Noon on 7 December would be inside the window, but under the "time" member it only fills
      // currentTime. The comparison never runs, so the button stays off and no RSTTest line
      // appears.
      EXPECT_EQ(one.Controller<account::LoginTestScript>()->currentTime, "2022-12-07 12:00:00");
      EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("RSTTest", 0) == 0; }));
    }
  }
}

TEST_F(TrialLogin, StoredRegistrationEndIsIgnored) {
  // The steps are written out instead of calling ToLogin so that RegEnded can be stored between
  // launch and startup.
  h.Launch();
  h.prefs().SetInt("RegEnded", 1);
  h.Settle();
  h.Advance(3.05);
  h.Settle();
  // One request shows that the stored flag did not replace asking for the time.
  EXPECT_EQ(h.peer.Requests(ScriptedPeer::kPublicTimePath).size(), 1u);
  EXPECT_EQ(h.Text("LoginTestScript.regInfoText"), "Registration ends on:\n 17-12-2022 23:59:00");
}

TEST_F(TrialLogin, FailedTimeRequestKeepsTheLoadingPanel) {
  h.peer.On(ScriptedPeer::kPublicTimePath, 429, R"({"message":"slow"})");
  h.Launch();
  // Even with a stored sign-in, the failed time request leaves the player on the login scene
  // behind the loading panel.
  h.prefs().SetInt("loginStatus", 1);
  h.Settle();
  h.Advance(3.05);
  h.Settle();
  // Over a minute passes without the panel going away, so nothing here recovers by itself.
  h.Advance(61);
  EXPECT_EQ(h.scene(), "LoginScene");
  EXPECT_TRUE(h.Get("LoginTestScript.loadingPanel")->Visible());
  EXPECT_TRUE(HasLine(engine::TakeLogLines(), R"(TimeFetch Error : {"message":"slow"})"));
}

TEST_F(TrialLogin, LoginAlwaysStoresTheRepliedLevelAndLogsWithoutThePassword) {
  // A service that echoes the password back in its reply.
  h.peer.On(kTestLoginPath, 200,
            R"({"echo":"pw-Secret-77","user":{"Name":"Asha Rao","Phone":"+919000000101","loginStatus":"1"},)"
            R"("team":{"Current_level":"1"}})");
  h.ToLogin();
  // The stored level 3 is higher than the replied 1. Both the record and the preference must end
  // at 1, so the reply replaces the level instead of the higher one winning.
  h.prefs().SetString("prefCurrentLevel", "3");
  h.Type("LoginTestScript.logMobNoTxt", "9000000101");
  h.Type("LoginTestScript.logPasswordTxt", "pw-Secret-77");
  h.Click("LoginTestScript.LoginBtn");
  h.Settle();
  EXPECT_EQ(h.scene(), "HomeScene");
  EXPECT_EQ(h.record().currentLevelSO, "1");
  EXPECT_EQ(h.prefs().GetString("prefCurrentLevel"), "1");
  const auto sent = h.peer.Requests(kTestLoginPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].form,
            (std::vector<std::pair<std::string, std::string>>{{"Phone", "+919000000101"},
                                                              {"Password", "pw-Secret-77"},
                                                              {"DeviceID", h.rt().device().UniqueId()}}));
  // The ordinary login address must not be used at all, not even in addition to the trial one.
  for (const auto& seen : h.peer.Requests()) EXPECT_NE(seen.path, ScriptedPeer::Api("loginUnity"));

  const auto lines = engine::TakeLogLines();
  // Without this flag the loop would pass when no success line was logged.
  bool success = false;
  for (const auto& l : lines) {
    // The reply echoes the password, so logging the raw body would fail here. The check covers all
    // lines taken, not just the success line.
    EXPECT_EQ(l.find("pw-Secret-77"), std::string::npos) << l;
    if (l.rfind("Login Success : ", 0) == 0) {
      success = true;
      EXPECT_NE(l.find(R"("Name":"Asha Rao")"), std::string::npos) << l;
      // The suffix is 16 characters: 3 for " : " and 13 for the number. The prefix matched above
      // is also 16 long, so size() - 16 cannot wrap below zero.
      EXPECT_EQ(l.substr(l.size() - 16), " : +919000000101") << l;
    }
  }
  EXPECT_TRUE(success);
}

TEST_F(TrialLogin, RefusedLoginLogsAndShowsTheMessage) {
  h.peer.On(kTestLoginPath, 401, R"({"message":"Invalid phone number or password."})");
  h.ToLogin();
  h.Type("LoginTestScript.logMobNoTxt", "9000000101");
  h.Type("LoginTestScript.logPasswordTxt", "nope-nope");
  h.Click("LoginTestScript.LoginBtn");
  h.Settle();
  EXPECT_EQ(h.Text("LoginTestScript.valText"), "Invalid phone number or password.");
  // The line carries the raw reply body and the number with its +91 prefix, although the field was
  // typed without it.
  EXPECT_TRUE(HasLine(engine::TakeLogLines(),
                      R"(Login Error : {"message":"Invalid phone number or password."} : +919000000101)"));
  // The message is temporary and must be gone 3.05 s later.
  h.Advance(3.05);
  EXPECT_EQ(h.Text("LoginTestScript.valText"), "");
}

}  // namespace
