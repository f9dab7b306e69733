// The account screens end to end: the real client through the automation
// driver, against the reference service and against a scripted one for the
// replies the service never gives.
#include <gtest/gtest.h>

#include "support/E2ETest.h"
#include "support/AccountHarness.h"

using account_test::Reply;
using account_test::ScriptedPeer;
using account_test::Seen;
using testing_support::E2EClient;
using testing_support::E2EServer;
using testing_support::Json;

namespace {

// Groups the cases that run against the reference service. Each case starts its own server at a
// chosen time, since that time decides whether registration is open.
class AccountE2E : public testing_support::E2ETest {};

// Compared whole, line break and following space included. A service time of 2022-12-15 10:00:00
// must give this text; 2022-12-18 00:00:00, one minute past the end shown here, must give the
// ended one.
const char* kOpenText = "Registration ends on:\n 17-12-2022 23:59:00";
const char* kEndedText = "Registration has ended :\n Please wait for the next Event.";

// `script` names the controller whose form is filled in, LoginScript or the trial build's
// LoginTestScript. SignInOnForm takes it last, so the order of the arguments changes here.
void SignIn(E2EClient& c, const std::string& script, const std::string& mobile, const std::string& password) {
  testing_support::SignInOnForm(c, mobile, password, script);
}

// After a logout's reply: the screen fades out and the sign-in screen comes up.
void FadeToLogin(E2EClient& c) {
  // Callers have already stepped and settled the client so that the logout's reply is in; this
  // covers only the fade and the change of scene.
  c.Advance(0.6);
  c.Settle();
  c.Step(2);
  c.Settle();
  c.Step(2);
}

// An element whose data has no such member counts as not interactable.
bool Interactable(E2EClient& c, const std::string& path) { return c.Get(path).value("interactable", false); }

// Matches by substring and keeps the log's order, so the size of the result is the number of
// matching lines and an empty result means there were none.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// Three launches share one data folder: the first signs in, the second is restored from the store
// and logs out, the third must ask for a sign-in again. The folder is declared outside the blocks
// so that it outlives each client, and each block ends its client before the next one opens the
// same data.
TEST_F(AccountE2E, SignInIsRememberedUntilLogout) {
  E2EServer server("2022-12-15 10:00:00");
  const Json settings = E2EClient::SettingsFor(server.origin());
  const testing_support::TempDir data("account-e2e");
  {
    E2EClient c(settings, data);
    c.Step();
    c.Settle();
    // Together with the 0.15 further down this brackets the splash's stay: still up after 2.9
    // seconds, left once 3.05 have passed.
    c.Advance(2.9);
    EXPECT_EQ(c.Scene(), "splash");
    EXPECT_FALSE(c.Visible("CheckBuildUpdateScript._updateBuildPanel"));
    c.Advance(0.15);
    c.Settle();
    c.Step(2);
    c.Settle();
    c.Step(2);
    ASSERT_EQ(c.Scene(), "LoginScene");
    EXPECT_EQ(c.Text("LoginScript.regInfoText"), kOpenText);
    EXPECT_TRUE(Interactable(c, "LoginScript.newAccBtn"));
    EXPECT_FALSE(c.Visible("LoginScript.loadingPanel"));
    EXPECT_TRUE(c.Get("LoginScript.logPasswordTxt")["masked"]);

    SignIn(c, "LoginScript", "9000000101", "hunt2022");
    ASSERT_EQ(c.Scene(), "HomeScene");
    const Json r = c.Record();
    EXPECT_EQ(r["hasLoggedInSO"], true);
    EXPECT_EQ(r["pNameSO"], "Asha Rao");
    // The form was given ten digits, 9000000101; the record holds the number with +91 in front.
    EXPECT_EQ(r["pPhoneSO"], "+919000000101");
    EXPECT_EQ(r["pTeamName"], "Red Foxes");
    EXPECT_EQ(r["pTeamPosition"], "Team_player1");
    EXPECT_EQ(r["userIdSO"], "101");
    EXPECT_EQ(r["captainIdSO"], "101");
    // The level is held as text, so it is compared with "1" and not with the number.
    EXPECT_EQ(r["currentLevelSO"], "1");
    EXPECT_EQ(r["team_player2_Name"], "Ravi Kumar");
    EXPECT_EQ(r["reg_status_SO"], true);
    // The same sign-in as the store holds it. An entry keeps its value under "int" or "text"
    // according to its type, and the next launch depends on these entries.
    const Json p = c.Prefs();
    EXPECT_EQ(p["loginStatus"]["int"], 1);
    EXPECT_EQ(p["prefPname"]["text"], "Asha Rao");
    EXPECT_EQ(p["prefTeamName"]["text"], "Red Foxes");
    EXPECT_EQ(p["prefP2p"]["text"], "+919000000201");
    EXPECT_EQ(p["prefCurrentLevel"]["text"], "1");
    // The password must not turn up in any log line; the line at fault is printed when it does.
    for (const auto& l : c.Log()) EXPECT_EQ(l.find("hunt2022"), std::string::npos) << l;
    EXPECT_EQ(c.Quit(), 0);
  }
  {
    // The next launch on the same phone restores the sign-in and goes straight home.
    E2EClient c(settings, data);
    // ToLogin takes the client past the splash, and the scene it ends in depends on the store:
    // with loginStatus at 1 that is HomeScene.
    c.ToLogin();
    ASSERT_EQ(c.Scene(), "HomeScene");
    const Json r = c.Record();
    EXPECT_EQ(r["hasLoggedInSO"], true);
    EXPECT_EQ(r["pNameSO"], "Asha Rao");
    EXPECT_EQ(r["team_player2"], "+919000000201");
    EXPECT_EQ(r["userIdSO"], "");  // not in the stored sign-in: no login reply was read

    c.Click("LogOutScript.Logout");
    c.Step();
    c.Settle();
    c.Step();
    // Checked before the fade, so the stored flag has to be cleared by then and not only once the
    // sign-in screen is up.
    EXPECT_EQ(c.Prefs()["loginStatus"]["int"], 0);
    FadeToLogin(c);
    EXPECT_EQ(c.Scene(), "LoginScene");
    EXPECT_FALSE(c.Visible("LoginScript.loadingPanel"));
    EXPECT_EQ(c.Record()["hasLoggedInSO"], false);
    // Logging out clears the flag but leaves the player's details in the store, so a stored name
    // alone does not mean that someone is signed in.
    EXPECT_EQ(c.Prefs()["prefPname"]["text"], "Asha Rao");
    EXPECT_FALSE(LinesWith(c.Log(), "Logging Out!!!").empty());
    EXPECT_EQ(c.Quit(), 0);
  }
  {
    // The name is still stored but loginStatus is 0, and the flag must win.
    E2EClient c(settings, data);
    c.ToLogin();
    EXPECT_EQ(c.Scene(), "LoginScene");
    EXPECT_FALSE(c.Visible("LoginScript.loadingPanel"));
    EXPECT_EQ(c.Quit(), 0);
  }
}

// On the event's day another team's player signs in, gets the team's record and
// signs out. The client must leave the splash for the sign-in screen: staying
// there fails the case.
TEST_F(AccountE2E, EventDaySignInOfAnotherTeamAndSignOut) {
  // This time is past the end of registration, which must not keep an existing player from signing
  // in.
  E2EServer server("2022-12-18 12:30:00");
  Json settings = E2EClient::SettingsFor(server.origin());
  settings["organiserPhone"] = "+919000000001";
  E2EClient c(settings);
  // Pins the starting point before any step, so that the LoginScene check below shows a real move
  // away from the splash.
  ASSERT_EQ(c.Scene(), "splash");
  c.ToLogin();
  ASSERT_EQ(c.Scene(), "LoginScene");
  SignIn(c, "LoginScript", "9000000102", "hunt2022");
  ASSERT_EQ(c.Scene(), "HomeScene");
  const Json r = c.Record();
  EXPECT_EQ(r["pTeamName"], "Blue Whales");
  EXPECT_EQ(r["pTeamPosition"], "Team_player1");
  EXPECT_EQ(r["captainIdSO"], "102");
  // This team is at level 4 where the other case's team is at 1, so a default or a record of the
  // wrong team would show.
  EXPECT_EQ(r["currentLevelSO"], "4");

  c.Click("LogOutScript.Logout");
  c.Step();
  c.Settle();
  FadeToLogin(c);
  EXPECT_EQ(c.Scene(), "LoginScene");
  // Compares the whole entry, so a further member beside "int" would fail as well.
  EXPECT_EQ(c.Prefs()["loginStatus"], Json({{"int", 0}}));
  EXPECT_EQ(c.Quit(), 0);
}

// Starting while the service is down is no outdated app: the splash shows the
// no-internet panel and its retry, never the update panel, and the retry goes on
// to the sign-in screen once the service is back.
TEST_F(AccountE2E, StartingWhileTheServiceIsDownOffersTheRetryNotAnUpdate) {
  // Started first so that origin() names a real address, then stopped so that requests to that
  // address fail.
  E2EServer server("2022-12-15 10:00:00");
  server.Stop();
  E2EClient c(E2EClient::SettingsFor(server.origin()));
  c.Step();
  c.Settle();
  c.Step();
  // Longer than the splash's usual stay of about 3 seconds, so still being on the splash shows
  // that the client does not move on without an answer.
  c.Advance(5);
  c.Settle();
  EXPECT_EQ(c.Scene(), "splash");
  EXPECT_TRUE(c.Visible("CheckBuildUpdateScript._noIntPanel"));
  EXPECT_FALSE(c.Visible("CheckBuildUpdateScript._updateBuildPanel"));
  EXPECT_FALSE(c.Visible("CheckBuildUpdateScript._updateBtn"));
  EXPECT_NE(c.Text("CheckBuildUpdateScript.versionText"), "New Version Available");

  // Retried while still down: the same panel again.
  c.Click("CheckBuildUpdateScript._noIntPanel.RetryLogin");
  c.Step();
  c.Settle();
  c.Step();
  EXPECT_TRUE(c.Visible("CheckBuildUpdateScript._noIntPanel"));
  EXPECT_FALSE(c.Visible("CheckBuildUpdateScript._updateBuildPanel"));

  // The client got its address when it was built, so the service has to come back at the same
  // origin for the retry to reach it.
  server.Restart();
  c.Click("CheckBuildUpdateScript._noIntPanel.RetryLogin");
  c.ToLogin();
  EXPECT_EQ(c.Scene(), "LoginScene");
  EXPECT_EQ(c.Text("LoginScript.regInfoText"), kOpenText);
  EXPECT_EQ(c.Quit(), 0);
}

// Ten newer sign-ins of the same player elsewhere: the service keeps only the
// newest few sessions, and this phone's is gone (401). Log Out still signs the
// player out here, rather than leaving them signed in with nothing said.
TEST_F(AccountE2E, LogOutOfASessionTheServiceNoLongerKeepsSignsOutHere) {
  E2EServer server("2022-12-15 10:00:00");
  E2EClient c(E2EClient::SettingsFor(server.origin()));
  c.ToLogin();
  SignIn(c, "LoginScript", "9000000101", "hunt2022");
  ASSERT_EQ(c.Scene(), "HomeScene");
  // All ten sign-ins have to succeed. With fewer, this phone's session might still be kept and the
  // logout below would be an ordinary one, so the case stops here.
  ASSERT_EQ(testing_support::SignInElsewhere(server, "+919000000101", "hunt2022", 10), 10);
  c.Click("LogOutScript.Logout");
  c.Step();
  c.Settle();
  c.Step();
  // The refused logout must leave the same stored flag as an accepted one.
  EXPECT_EQ(c.Prefs()["loginStatus"]["int"], 0);
  FadeToLogin(c);
  EXPECT_EQ(c.Scene(), "LoginScene");
  EXPECT_EQ(c.Record()["hasLoggedInSO"], false);
  EXPECT_FALSE(c.Visible("LoginScript.loadingPanel"));
  EXPECT_EQ(c.Quit(), 0);
}

// Covers a refusal by the service first, then one by the form itself, each with its own message.
TEST_F(AccountE2E, WrongPasswordShowsTheServiceMessage) {
  E2EServer server("2022-12-15 10:00:00");
  E2EClient c(E2EClient::SettingsFor(server.origin()));
  c.ToLogin();
  SignIn(c, "LoginScript", "9000000101", "not-the-password");
  EXPECT_EQ(c.Scene(), "LoginScene");
  EXPECT_EQ(c.Text("LoginScript.valText"), "Invalid phone number or password.");
  // The number stays in its field after the refusal, so only the password has to be typed again.
  EXPECT_EQ(c.Get("LoginScript.logMobNoTxt")["text"], "9000000101");
  // The message is cleared after a time; 3.05 seconds is late enough for it to be gone.
  c.Advance(3.05);
  EXPECT_EQ(c.Text("LoginScript.valText"), "");
  // The entry must be absent, not 0: a failed sign-in on a fresh store writes no login state.
  EXPECT_FALSE(c.Prefs().contains("loginStatus"));
  for (const auto& l : c.Log()) EXPECT_EQ(l.find("not-the-password"), std::string::npos) << l;

  // The form's own checks send nothing.
  SignIn(c, "LoginScript", "900000010", "hunt2022");
  // The number typed has nine digits, one short of the ten that the other sign-ins use.
  EXPECT_EQ(c.Text("LoginScript.valText"), "Invalid Mobile number.");
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(AccountE2E, RegistrationEndedIsMarkedAndKept) {
  E2EServer server("2022-12-18 12:30:00");
  const Json settings = E2EClient::SettingsFor(server.origin());
  const testing_support::TempDir data("account-e2e");
  // Both launches must look the same to the player. The first starts with an empty store and the
  // second with the RegEnded mark that the first one left in the shared folder.
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    E2EClient c(settings, data);
    c.ToLogin();
    ASSERT_EQ(c.Scene(), "LoginScene");
    EXPECT_EQ(c.Text("LoginScript.regInfoText"), kEndedText);
    EXPECT_FALSE(Interactable(c, "LoginScript.newAccBtn"));
    EXPECT_EQ(c.Prefs()["RegEnded"]["int"], 1);
    EXPECT_EQ(c.Quit(), 0);
  }
}

// Runs the trial sign-in, whose elements belong to LoginTestScript, so the paths here differ from
// those of the other cases.
TEST_F(AccountE2E, TrialLoginUsesThePublicTimeAndTheTestEndpoint) {
  E2EServer server("2022-12-07 12:00:00");
  Json settings = E2EClient::SettingsFor(server.origin());
  // Has to be set before the client is built, as the settings are handed over in its constructor.
  settings["trialLogin"] = true;
  E2EClient c(settings);
  c.ToLogin();
  ASSERT_EQ(c.Scene(), "LoginScene");
  EXPECT_EQ(c.Text("LoginTestScript.regInfoText"), kOpenText);
  EXPECT_TRUE(Interactable(c, "LoginTestScript.newAccBtn"));
  EXPECT_EQ(c.Record()["resetPassUrl"], server.origin() + "/ZindraPassReset");
  SignIn(c, "LoginTestScript", "9000000102", "hunt2022");
  ASSERT_EQ(c.Scene(), "HomeScene");
  EXPECT_EQ(c.Record()["pTeamName"], "Blue Whales");
  EXPECT_EQ(c.Prefs()["prefCurrentLevel"]["text"], "4");
  const auto lines = c.Log();
  // Exactly one line, so a login reply that was handled twice would fail here.
  EXPECT_EQ(LinesWith(lines, "Login Success : ").size(), 1u);
  EXPECT_FALSE(LinesWith(lines, "Reg has started").empty());
  EXPECT_TRUE(LinesWith(lines, "hunt2022").empty());
  EXPECT_EQ(c.Quit(), 0);
}

// Replies the reference service never gives.
class AccountScriptedE2E : public testing_support::E2ETest {
 protected:
  // Sets the replies that let a client through to the sign-in screen: build version 3, which it
  // accepts, and a time before the end of registration. A case that needs something else calls On
  // again for the same path, and its reply is then the one served.
  void SetUp() override {
    E2ETest::SetUp();
    peer.On(ScriptedPeer::Api("getBuildVersion"), 200, R"({"build_version":"3"})");
    peer.On(ScriptedPeer::kTimePath, 200, R"({"time":"2022-12-15 10:00:00"})");
  }
  // Built from the peer's own origin, so the client talks to the scripted replies and not to a
  // reference service.
  Json Settings() { return E2EClient::SettingsFor(peer.origin()); }
  ScriptedPeer peer;
};

TEST_F(AccountScriptedE2E, BuildMismatchOffersTheUpdatePage) {
  // Takes the place of the version 3 set in SetUp; the different number alone must bring up the
  // update panel.
  peer.On(ScriptedPeer::Api("getBuildVersion"), 200, R"({"build_version":"4"})");
  E2EClient c(Settings());
  c.Step();
  c.Settle();
  c.Step();
  EXPECT_TRUE(c.Visible("CheckBuildUpdateScript._updateBuildPanel"));
  EXPECT_TRUE(c.Visible("CheckBuildUpdateScript._updateBtn"));
  EXPECT_EQ(c.Text("CheckBuildUpdateScript.versionText"), "New Version Available");
  c.Click("ProcessDeepLinkScript.UpdateVersionLink");
  c.Step();
  // Compares the full list of opened pages, so opening the page twice or opening another one
  // beside it fails.
  EXPECT_EQ(c.Op("browser")["opened"], Json::array({peer.origin() + "/home"}));
  // Well past the splash's usual stay: an outdated client must not go on to the sign-in screen.
  c.Advance(5);
  EXPECT_EQ(c.Scene(), "splash");
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(AccountScriptedE2E, SplashCooldownCountsDownThenRetries) {
  // `nth` counts the requests to this path from 1, so the first is refused with 429 and each later
  // one gets the accepted version.
  peer.On(ScriptedPeer::Api("getBuildVersion"), [](const Seen&, int nth) {
    return nth == 1 ? Reply{429, R"({"message":"Too Many Attempts."})"}
                    : Reply{200, R"({"build_version":"3"})"};
  });
  E2EClient c(Settings());
  c.Step();
  c.Settle();
  c.Step();
  const std::string text = "CheckBuildUpdateScript.versionText";
  // The first text and the ticking ones differ in wording, comma and spacing, and each is compared
  // exactly; a change to the client's texts has to be made here too.
  EXPECT_EQ(c.Text(text), "Connection Issue!\n Please Try Again\n in 60 Seconds.");
  c.Advance(1.0);
  EXPECT_EQ(c.Text(text), "Connection Issue!,\n Please Try Again after\n in59 Seconds.");
  EXPECT_TRUE(c.Visible("CheckBuildUpdateScript._retryBtn"));
  EXPECT_FALSE(Interactable(c, "CheckBuildUpdateScript._retryBtn"));
  // While the cooldown runs the press must be ignored. The request count at the end backs this up,
  // since a press that got through would add a third request.
  EXPECT_TRUE(c.Click("CheckBuildUpdateScript.RetryLogin")["ignored"]);
  c.Advance(1.0);
  EXPECT_EQ(c.Text(text), "Connection Issue!,\n Please Try Again after\n in58 Seconds.");
  // 1 + 1 + 58 makes up the full 60 seconds, the moment at which the button has to work again.
  c.Advance(58.0);
  EXPECT_EQ(c.Text(text), "Please Retry!");
  EXPECT_TRUE(Interactable(c, "CheckBuildUpdateScript._retryBtn"));
  EXPECT_FALSE(c.Click("CheckBuildUpdateScript.RetryLogin")["ignored"]);
  c.ToLogin();
  EXPECT_EQ(c.Scene(), "LoginScene");
  // One refused request and one retry.
  EXPECT_EQ(peer.Requests(ScriptedPeer::Api("getBuildVersion")).size(), 2u);
  EXPECT_EQ(c.Quit(), 0);
}

TEST_F(AccountScriptedE2E, LoginTimeCooldownAndBothTimeMembers) {
  // The second reply holds two times on either side of the end, 17-12-2022 23:59:00: "time" is one
  // minute after it and "dateTime" more than two days before.
  peer.On(ScriptedPeer::kTimePath, [](const Seen&, int nth) {
    // Both members: the second check's texts stay, and the first one's mark is kept.
    return nth == 1 ? Reply{429, "{}"}
                    : Reply{200, R"({"time":"2022-12-18 00:00:00","dateTime":"2022-12-15T10:00:00.25"})"};
  });
  E2EClient c(Settings());
  c.ToLogin();
  ASSERT_EQ(c.Scene(), "LoginScene");
  const std::string text = "LoginScript._dataProgressText";
  EXPECT_EQ(c.Text(text), "Too Many Tries,\n Try Again after 60 Seconds.");
  EXPECT_TRUE(c.Visible("LoginScript.loadingPanel"));
  c.Advance(1.0);
  EXPECT_EQ(c.Text(text), "Too Many Tries,\n Try Again after 59 Seconds.");
  EXPECT_FALSE(Interactable(c, "LoginScript._retryBtn"));
  // With the second already spent this reaches 60, when the waiting text gives way to the progress
  // figure and the retry opens.
  c.Advance(59.0);
  EXPECT_EQ(c.Text(text), "0.0%");
  EXPECT_TRUE(Interactable(c, "LoginScript._retryBtn"));
  c.Click("LoginScript.RetryLogin");
  c.Step();
  c.Settle();
  c.Step(2);
  EXPECT_EQ(peer.Requests(ScriptedPeer::kTimePath).size(), 2u);
  // The open text comes from "dateTime", which is judged last and so decides what the screen
  // shows.
  EXPECT_EQ(c.Text("LoginScript.regInfoText"), kOpenText);
  EXPECT_TRUE(Interactable(c, "LoginScript.newAccBtn"));
  // The mark set for "time" stays although the screen says that registration is open, so the mark
  // and the text have to be checked separately.
  EXPECT_EQ(c.Prefs()["RegEnded"]["int"], 1);
  EXPECT_FALSE(c.Visible("LoginScript.loadingPanel"));
  EXPECT_EQ(c.Quit(), 0);
}

// The first launch learns from the service that registration has ended and stores it; the second
// must show the same text from the store.
TEST_F(AccountScriptedE2E, StoredRegistrationEndSendsNoTimeRequest) {
  peer.On(ScriptedPeer::kTimePath, 200, R"({"time":"2022-12-18 00:00:00"})");
  const testing_support::TempDir data("account-e2e");
  for (int launch = 0; launch < 2; ++launch) {
    E2EClient c(Settings(), data);
    c.ToLogin();
    EXPECT_EQ(c.Text("LoginScript.regInfoText"), kEndedText);
    EXPECT_EQ(c.Quit(), 0);
  }
  // Counted over both launches: the single request belongs to the first, and a second one would
  // mean that the stored mark was not used.
  EXPECT_EQ(peer.Requests(ScriptedPeer::kTimePath).size(), 1u);
}

// The second launch on the same data folder goes home from the store alone.
TEST_F(AccountScriptedE2E, SecondLaunchRestoresTheSignInWithoutALoginRequest) {
  // The adjacent raw strings join into one JSON body. It has four parts, user, team, tDetails and
  // live, and the checks after the second launch draw on values from user, tDetails and live.
  peer.On(ScriptedPeer::Api("loginUnity"), 200,
          R"({"user":{"Name":"Asha Rao","Phone":"+919000000101","Team_name":"Red Foxes","loginStatus":"1"},)"
          R"("team":{"User_id":"101","Current_level":"2","Team_player2":"+919000000201"},)"
          R"("tDetails":{"tp2Name":"Ravi Kumar"},"live":{"live_url":"https://live.example.org/s"}})");
  const testing_support::TempDir data("account-e2e");
  {
    // The inner block ends the first client before another one opens the same data folder.
    E2EClient c(Settings(), data);
    c.ToLogin();
    SignIn(c, "LoginScript", "9000000101", "pw-secret-1");
    ASSERT_EQ(c.Scene(), "HomeScene");
    EXPECT_EQ(c.Quit(), 0);
  }
  E2EClient c(Settings(), data);
  c.ToLogin();
  EXPECT_EQ(c.Scene(), "HomeScene");
  const Json r = c.Record();
  EXPECT_EQ(r["hasLoggedInSO"], true);
  EXPECT_EQ(r["pNameSO"], "Asha Rao");
  // Sent as tDetails.tp2Name in the first launch's login reply. The second launch sends no login
  // request, so the name, like the live link below, can only have come from the store.
  EXPECT_EQ(r["team_player2_Name"], "Ravi Kumar");
  EXPECT_EQ(r["youtube_link_SO"], "https://live.example.org/s");
  EXPECT_EQ(c.Quit(), 0);
  // The one login request is the first launch's own, which shows that the second was restored
  // without asking the service.
  EXPECT_EQ(peer.Requests(ScriptedPeer::Api("loginUnity")).size(), 1u);
  // Two launches make two time requests here, against one in the case above, where a stored end of
  // registration saves the second.
  EXPECT_EQ(peer.Requests(ScriptedPeer::kTimePath).size(), 2u);
}

}  // namespace
