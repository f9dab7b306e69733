// The login screen on the real app against a scripted service.
#include <gtest/gtest.h>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/Random.h"
#include "screens/account/LoginScript.h"
#include "support/StoreLimits.h"
#include "support/AccountHarness.h"

using account_test::Harness;
using account_test::Reply;
using account_test::ScriptedPeer;
using account_test::Seen;

namespace {

const std::string kLoginPath = ScriptedPeer::Api("loginUnity");
// The tests compare these texts whole, so line breaks, the space before a colon and the final full
// stop are part of what is expected.
const char* kOpenText = "Registration ends on:\n 17-12-2022 23:59:00";
const char* kNotYetText = "Registration will start on :\n 15-12-2022 00:00:00.";
const char* kEndedText = "Registration has ended :\n Please wait for the next Event.";

std::string TimeReply(const std::string& t) { return R"({"time":")" + t + R"("})"; }

// loginStatus goes in as raw JSON, so the caller chooses its kind: R"("1")" gives a string, 1 a
// number and true a boolean. The level is already inside quotes here and is passed bare. Slots 1
// and 2 hold players, and slots 3 to 5 hold the text "NA".
std::string FullReply(const std::string& loginStatus, const std::string& level) {
  return R"({"message":"ok","user":{"id":"101","Name":"Asha Rao","Email":"asha@example.org","Phone":"+919000000101",)"
         R"("Team_position":"Team_player1","Team_name":"Red Foxes","loginStatus":)" +
         loginStatus + R"(},"team":{"id":"7","User_id":"101","Event_id":"1","Current_level":")" + level +
         R"(","Team_player1":"+919000000101","Team_player2":"+919000000201","Team_player3":"NA",)"
         R"("Team_player4":"NA","Team_player5":"NA"},)"
         R"("tDetails":{"tp1Name":"Asha Rao","tp2Name":"Ravi Kumar","tp3Name":"NA","tp4Name":"NA","tp5Name":"NA"},)"
         R"("live":{"live_url":"https://live.example.org/stream"}})";
}

// A login screen whose time reply says registration is open.
class LoginScreen : public ::testing::Test {
 protected:
  // Scripted before any test launches the app. A test that needs another time reply calls On again
  // for the same path, and the later script takes over.
  void SetUp() override { h.peer.On(ScriptedPeer::kTimePath, 200, TimeReply("2022-12-15 10:00:00")); }
  // Needs the login scene to be up. It returns after the reply has been handled, so a test can
  // look at the texts, the scene and the store straight away.
  void SignIn(const std::string& mobile, const std::string& password) {
    h.Type("LoginScript.logMobNoTxt", mobile);
    h.Type("LoginScript.logPasswordTxt", password);
    h.Click("LoginScript.LoginBtn");
    h.Settle();
  }
  Harness h;
};

TEST_F(LoginScreen, CreationWritesAddressesAndEventValues) {
  h.ToLogin();
  const auto& r = h.record();
  EXPECT_EQ(r.baseUrl, h.peer.origin() + "/zindra2_0_Vivaza/public/api/");
  EXPECT_EQ(r.resetPassUrl, h.peer.origin() + "/ZindraPassReset/");
  EXPECT_EQ(r.deviceID, h.rt().device().UniqueId());
  EXPECT_EQ(r.event_Id_SO, "1");
  EXPECT_EQ(r.event_Name_SO, "Zindra 2.0");
  EXPECT_EQ(r.event_City_SO, "VIVAZA");
  EXPECT_EQ(r.event_RST_SO, "2022-12-14 23:59:00");
  EXPECT_EQ(r.event_RET_SO, "2022-12-17 23:59:00");
  EXPECT_EQ(r.event_ST_SO, "2022-12-18 12:00:00");
  EXPECT_EQ(r.event_ET_SO, "2022-12-19 23:59:00");
  EXPECT_EQ(r.event_status_SO, "Active");
  EXPECT_FALSE(h.Get("LoginScript._retryBtn")->activeSelf());
  EXPECT_FALSE(h.Get("LoginScript.loadingPanel")->activeSelf());
  // Opening the screen asks for the time once, without any tap.
  EXPECT_EQ(h.peer.Requests(ScriptedPeer::kTimePath).size(), 1u);

  h.Click("ProcessDeepLinkScript.ForgotPassword");
  EXPECT_EQ(h.rt().browser().opened().back(), h.peer.origin() + "/ZindraPassReset/");
}

// Both bounds are strict. At exactly 23:59:00 on the 14th registration has not started, and one
// second later it is open. At exactly 23:59:00 on the 17th it is neither open nor ended, so no
// text is written. Fractions count: 23:59:00.5 on the 17th is already past the end. With two time
// members the button follows the last check, but an end found by the first one stays stored.
TEST_F(LoginScreen, RegistrationWindowAroundItsEdges) {
  struct Case {
    std::string body;
    const char* regInfo;  // nullptr: the authored text stays
    bool open;
    bool regEnded;
  } cases[] = {
      {TimeReply("2022-12-14 23:58:59"), kNotYetText, false, false},
      {TimeReply("2022-12-14 23:59:00"), kNotYetText, false, false},
      {TimeReply("2022-12-14 23:59:01"), kOpenText, true, false},
      {TimeReply("2022-12-17 23:58:59"), kOpenText, true, false},
      {TimeReply("2022-12-17 23:59:00"), nullptr, false, false},
      {TimeReply("2022-12-17 23:59:01"), kEndedText, false, true},
      {R"({"dateTime":"2022-12-15T10:00:00.1234567"})", kOpenText, true, false},
      {R"({"dateTime":"2022-12-17T23:59:00.5"})", kEndedText, false, true},
      // Both members: two checks in member order, the second one's texts stay.
      {R"({"dateTime":"2022-12-14T12:00:00","time":"2022-12-16 12:00:00"})", kOpenText, true, false},
      {R"({"time":"2022-12-18 00:00:00","dateTime":"2022-12-16T12:00:00"})", kOpenText, true, true},
      {R"({"now":"2022-12-16 12:00:00"})", nullptr, false, false},
      {R"({"time":"soon"})", nullptr, false, false},
      // Hostile bodies: no check runs, the decision still does.
      {R"({"time":20221216})", nullptr, false, false},
      {R"({"time":["2022-12-16 12:00:00"]})", nullptr, false, false},
      {"", nullptr, false, false},
      {std::string(100000, '[') + std::string(100000, ']'), nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A new app for each row, because a stored RegEnded would make the next login screen skip its
    // time request.
    Harness one;
    one.peer.On(ScriptedPeer::kTimePath, 200, c.body);
    one.ToLogin();
    const std::string authored = "";
    EXPECT_EQ(one.Text("LoginScript.regInfoText"), c.regInfo ? c.regInfo : authored);
    EXPECT_EQ(one.Get<engine::Button>("LoginScript.newAccBtn")->interactable(), c.open);
    EXPECT_EQ(one.record().reg_status_SO, c.open);
    // Only a check that finds registration over writes the key. A body that cannot be read must
    // not, or the device would go on treating registration as closed.
    EXPECT_EQ(one.prefs().HasKey("RegEnded"), c.regEnded);
    EXPECT_FALSE(one.Get("LoginScript.loadingPanel")->activeSelf());
  }
}

// An empty password is reported before the number is looked at, as the row with both fields empty
// shows. The number is judged by length alone, so ten letters or digits with a space pass. Lengths
// are in UTF-16 units: eight digits and an emoji make 8 + 2 = 10 and are sent, seven digits and an
// emoji make 9 and are refused.
TEST_F(LoginScreen, FormMessagesAndTheLengthRule) {
  h.ToLogin();
  struct Case {
    const char* mobile;
    const char* password;
    const char* message;  // nullptr: a login request goes out
  } cases[] = {
      {"9876543210", "", "Enter Valid Details."},
      {"", "secret1", "Invalid Mobile number."},
      {"987654321", "secret1", "Invalid Mobile number."},
      {"", "", "Enter Valid Details."},
      {"98765 4321", "secret1", nullptr},
      {"abcdefghij", "secret1", nullptr},
      // The field counts 16-bit units: an emoji beyond the basic plane is two.
      {"98765432\xF0\x9F\x98\x80", "secret1", nullptr},
      {"9876543\xF0\x9F\x98\x80", "secret1", "Invalid Mobile number."},
  };
  // A refusal without a "message" shows no text and keeps the login scene, so the next row can use
  // the same form.
  h.peer.On(kLoginPath, 401, R"({"error":"x"})");
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mobile) + "/" + c.password);
    SignIn(c.mobile, c.password);
    auto* btnText = h.Get<engine::Label>("LoginScript.loginBtnText");
    // The button text is green right after the tap, whether or not the form was accepted. A
    // rejected form turns it red by the time its message has gone.
    EXPECT_EQ(btnText->color(), engine::kGreen);
    EXPECT_EQ(h.Text("LoginScript.valText"), c.message ? c.message : "");
    if (!c.message) {
      ASSERT_EQ(h.peer.Requests(kLoginPath).size(), ++sent);
      // The country prefix is put before the number just as typed, inner space or emoji included.
      EXPECT_EQ(h.peer.Requests(kLoginPath).back().Field("Phone"), std::string("+91") + c.mobile);
    }
    // Checked for the rejected rows too: their count must not move, so a form that fails the rule
    // sends nothing.
    EXPECT_EQ(h.peer.Requests(kLoginPath).size(), sent);
    // Just past the 3 s for which a message stays up.
    h.Advance(3.05);
    EXPECT_EQ(h.Text("LoginScript.valText"), "");
    if (c.message) {
      EXPECT_EQ(btnText->color(), engine::kRed);
    }
  }
}

TEST_F(LoginScreen, LoginPostsTheFormAndFillsRecordAndStore) {
  h.peer.On(kLoginPath, 200, FullReply(R"("1")", "4"));
  h.ToLogin();
  SignIn("9000000101", "hunt2022");
  const auto sent = h.peer.Requests(kLoginPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  // Comparing the whole list fixes the order of the fields and rules out extra ones, not just the
  // three values.
  EXPECT_EQ(
      sent[0].form,
      (std::vector<std::pair<std::string, std::string>>{
          {"Phone", "+919000000101"}, {"Password", "hunt2022"}, {"DeviceID", h.rt().device().UniqueId()}}));
  EXPECT_EQ(h.scene(), "HomeScene");
  const auto& r = h.record();
  EXPECT_TRUE(r.hasLoggedInSO);
  EXPECT_EQ(r.userIdSO, "101");
  EXPECT_EQ(r.pNameSO, "Asha Rao");
  EXPECT_EQ(r.pEmailSO, "asha@example.org");
  EXPECT_EQ(r.pPhoneSO, "+919000000101");
  EXPECT_EQ(r.pTeamPosition, "Team_player1");
  EXPECT_EQ(r.pTeamName, "Red Foxes");
  EXPECT_EQ(r.teamIdSO, "7");
  EXPECT_EQ(r.captainIdSO, "101");
  EXPECT_EQ(r.teamEventIdSO, "1");
  EXPECT_EQ(r.currentLevelSO, "4");
  EXPECT_EQ(r.Player(2).phone, "+919000000201");
  EXPECT_EQ(r.Player(2).name, "Ravi Kumar");
  // An unused slot is copied as the text "NA" and not turned into an empty value.
  EXPECT_EQ(r.Player(5).phone, "NA");
  EXPECT_EQ(r.youtube_link_SO, "https://live.example.org/stream");

  auto& p = h.prefs();
  EXPECT_EQ(p.GetInt("loginStatus"), 1);
  const std::pair<const char*, const char*> stored[] = {
      {"prefPname", "Asha Rao"},
      {"prefPphone", "+919000000101"},
      {"prefTeamPos", "Team_player1"},
      {"prefTeamName", "Red Foxes"},
      {"prefCapId", "101"},
      {"prefP1p", "+919000000101"},
      {"prefP2p", "+919000000201"},
      {"prefP3p", "NA"},
      {"prefP1n", "Asha Rao"},
      {"prefP2n", "Ravi Kumar"},
      {"prefP5n", "NA"},
      {"prefYTLink", "https://live.example.org/stream"},
      {"prefCurrentLevel", "4"},
  };
  for (auto [key, value] : stored) EXPECT_EQ(p.GetString(key), value) << key;
  // The email and the two ids reach the record but not the store, so a restored sign-in cannot
  // bring them back.
  for (const char* none : {"prefEmail", "userIdSO", "teamIdSO"}) EXPECT_FALSE(p.HasKey(none));
  // Goes through every stored text, so the password would be noticed under any key, also as part
  // of a longer value.
  for (const auto& [key, value] : p.All()) {
    if (auto* s = std::get_if<std::string>(&value)) {
      EXPECT_EQ(s->find("hunt2022"), std::string::npos) << key;
    }
  }
}

// Only a status that reads as "1" signs the player in, though each of these replies leads to
// HomeScene. The reply gives level 1: with nothing stored that becomes the level, while a stored 3
// is kept in both the record and the store.
TEST_F(LoginScreen, LoginStatusAndStoredLevelRules) {
  struct Case {
    std::string loginStatus;  // as JSON
    const char* storedLevel;  // nullptr: none stored
    bool signedIn;
    const char* level;
  } cases[] = {
      {R"("1")", nullptr, true, "1"},  {R"("1")", "3", true, "3"},
      {R"("0")", nullptr, false, "1"}, {"1", nullptr, true, "1"},  // a number reads as "1"
      {"true", nullptr, false, "1"},                               // a boolean reads as "True"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loginStatus + "/" + (c.storedLevel ? c.storedLevel : "-"));
    Harness one;
    one.peer.On(ScriptedPeer::kTimePath, 200, TimeReply("2022-12-15 10:00:00"));
    one.peer.On(kLoginPath, 200, FullReply(c.loginStatus, "1"));
    one.ToLogin();
    // Stored once the login screen is up, so the value is there when the reply is handled.
    if (c.storedLevel) {
      one.prefs().SetString("prefCurrentLevel", c.storedLevel);
    }
    one.Type("LoginScript.logMobNoTxt", "9000000101");
    one.Type("LoginScript.logPasswordTxt", "pw123456");
    one.Click("LoginScript.LoginBtn");
    one.Settle();
    EXPECT_EQ(one.scene(), "HomeScene");
    EXPECT_EQ(one.record().hasLoggedInSO, c.signedIn);
    EXPECT_EQ(one.prefs().GetInt("loginStatus"), c.signedIn ? 1 : 0);
    EXPECT_EQ(one.record().currentLevelSO, c.level);
    EXPECT_EQ(one.prefs().GetString("prefCurrentLevel"), c.level);
  }
}

TEST_F(LoginScreen, RefusedLoginShowsTheMessageForThreeSeconds) {
  h.peer.On(kLoginPath, 401, R"({"status":"error","message":"Invalid phone number or password."})");
  h.ToLogin();
  SignIn("9000000101", "wrong-pass");
  EXPECT_EQ(h.scene(), "LoginScene");
  EXPECT_EQ(h.Text("LoginScript.valText"), "Invalid phone number or password.");
  // A refusal leaves the typed number in its field, so the player need not enter it again.
  EXPECT_EQ(h.Get<engine::InputField>("LoginScript.logMobNoTxt")->text(), "9000000101");
  // 2.9 s and then 0.2 s more fall on either side of the 3 s display time.
  h.Advance(2.9);
  EXPECT_EQ(h.Text("LoginScript.valText"), "Invalid phone number or password.");
  h.Advance(0.2);
  EXPECT_EQ(h.Text("LoginScript.valText"), "");
  EXPECT_FALSE(h.record().hasLoggedInSO);
  // The key must be absent altogether: a refused login does not store a 0 either.
  EXPECT_FALSE(h.prefs().HasKey("loginStatus"));

  // No "message": nothing shows, nothing is stored.
  h.peer.On(kLoginPath, 500, R"({"error":"down"})");
  SignIn("9000000101", "wrong-pass");
  EXPECT_EQ(h.Text("LoginScript.valText"), "");
  EXPECT_EQ(h.scene(), "LoginScene");
}

// A busy service (503) says how long to wait: the screen shows it is busy, waits that long and a
// drawn part more, a longer part after each busy answer in a row, and then signs in again by
// itself with what was typed last; a tap meanwhile sends nothing more.
TEST_F(LoginScreen, ABusyServiceIsWaitedForAndTheSignInGoesAgainByItself) {
  const char* busyText = "The service is busy. Try again in a moment.";
  const std::string busy = std::string(R"({"message":")") + busyText + R"(","retry_after":4})";
  // A retry's reply is held until the frames that sent it are over, so the next wait is counted
  // from a known moment, however fast the loopback answers.
  std::mutex m;
  std::condition_variable cv;
  // Highest request number whose reply may go out. The first is free, and later ones wait until
  // letGo raises the limit.
  int let = 1;
  auto letGo = [&](int nth) {
    std::lock_guard l(m);
    let = nth;
    cv.notify_all();
  };
  // If an ASSERT leaves the test early, the peer could still be waiting for its turn. This
  // destructor lets the remaining replies through before the mutex and the condition variable are
  // destroyed.
  struct LetAll {
    std::function<void()> go;
    ~LetAll() { go(); }
  } letAll{[&] { letGo(1 << 30); }};
  h.peer.On(kLoginPath, [&](const Seen&, int nth) {
    {
      std::unique_lock l(m);
      cv.wait(l, [&] { return nth <= let; });
    }
    if (nth == 1 || nth == 2) return Reply{503, busy};
    if (nth == 3) return Reply{503, "<html>Service Unavailable</html>"};
    return Reply{200, FullReply(R"("1")", "4")};
  });
  std::vector<std::pair<int, int>> draws;
  bool most = false;
  // Stands in for the random source and notes each range asked for. The upper bound is exclusive,
  // so the most that can be drawn from {0, 80} is 79, which is 7.9 s in tenths.
  engine::SetRandomSource([&](int lo, int hi) {
    draws.emplace_back(lo, hi);
    return most ? hi - 1 : lo;
  });
  // The source refers to draws and most, which are locals. It is taken out again before they are
  // destroyed, even when an assertion ends the test early.
  struct Unfix {
    ~Unfix() { engine::SetRandomSource(nullptr); }
  } unfix;
  h.ToLogin();
  // Forgets whatever was drawn on the way to the login screen, so the list holds only the waits of
  // the sign-in.
  draws.clear();
  auto sent = [&] { return h.peer.Requests(kLoginPath).size(); };

  SignIn("9000000101", "hunt2022");
  EXPECT_EQ(h.Text("LoginScript.valText"), busyText);
  EXPECT_EQ(h.scene(), "LoginScene");
  EXPECT_EQ(draws, (std::vector<std::pair<int, int>>{{0, 40}})) << "4 s and up to 4 s more, in tenths";
  // Typed during the wait. The tap sends nothing, but the automatic retry below carries this
  // password.
  h.Type("LoginScript.logPasswordTxt", "hunt2023");
  h.Click("LoginScript.LoginBtn");
  h.Settle();
  EXPECT_EQ(sent(), 1u) << "a tap while the sign-in waits sends nothing";
  EXPECT_EQ(h.Text("LoginScript.valText"), busyText);

  // The first wait drew 0 and so lasts exactly 4 s. Draws from here on take the largest value.
  most = true;
  h.Advance(3.9);
  EXPECT_EQ(sent(), 1u);
  h.Advance(0.2);
  // The retry went out during the step above with its reply held back. Letting it go only now
  // starts the next wait at this point.
  letGo(2);
  h.Settle();
  ASSERT_EQ(sent(), 2u) << "after the least wait the sign-in goes again";
  EXPECT_EQ(h.peer.Requests(kLoginPath).back().Field("Password"), "hunt2023");
  EXPECT_EQ(draws.back(), (std::pair<int, int>{0, 80})) << "the second busy answer in a row spreads twice as far";
  // The wait is 4 + 7.9 = 11.9 s. After 11.8 s nothing has gone out, and the next 0.2 s bring the
  // third request.
  h.Advance(11.8);  // 4 s and 7.9 s drawn
  EXPECT_EQ(sent(), 2u);
  h.Advance(0.2);
  letGo(3);
  h.Settle();
  ASSERT_EQ(sent(), 3u);
  // A busy page that says nothing (a proxy's): the screen's own text, 2 s and up to 8 s more.
  EXPECT_EQ(h.Text("LoginScript.valText"), busyText);
  // The spread is the base wait times 1, 2, 4 for busy answers in a row: 4 x 1 = 4 s, 4 x 2 = 8 s,
  // and here 2 x 4 = 8 s.
  EXPECT_EQ(draws.back(), (std::pair<int, int>{0, 80}));
  // The wait is 2 + 7.9 = 9.9 s, so 9.8 s is still too early and 10 s is enough.
  h.Advance(9.8);
  EXPECT_EQ(sent(), 3u);
  h.Advance(0.2);
  letGo(4);
  h.Settle();
  EXPECT_EQ(sent(), 4u);
  EXPECT_EQ(h.scene(), "HomeScene");
}

TEST_F(LoginScreen, SuccessBodyThatIsNotJsonKeepsTheForm) {
  h.peer.On(kLoginPath, 200, "<html><body>Sign in to the hotel Wi-Fi</body></html>");
  h.ToLogin();
  SignIn("9000000101", "hunt2022");
  // Gives a late scene change the time to happen before the scene is checked.
  h.Advance(1);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
  EXPECT_FALSE(h.prefs().HasKey("loginStatus"));
}

// A sign-in the store cannot keep is no sign-in: the form stays, and nothing of
// the reply is stored (its values are one batch, refused whole).
TEST_F(LoginScreen, ASignInTheStoreCannotKeepStaysOnTheForm) {
  h.peer.On(kLoginPath, 200, FullReply(R"("1")", "4"));
  h.ToLogin();
  {
    // The limit holds only inside this block, so it is lifted before the store is read back below.
    testing_support::FileSizeLimit noRoom(1);
    SignIn("9000000101", "hunt2022");
  }
  h.Advance(1);
  h.Settle();
  EXPECT_EQ(h.scene(), "LoginScene");
  // The request did go out and was answered, so the form stays because of the store. The sign-in
  // is not sent again by itself.
  EXPECT_EQ(h.peer.Requests(kLoginPath).size(), 1u);
  for (const char* key : {"loginStatus", "prefPname", "prefTeamName", "prefCurrentLevel"})
    EXPECT_FALSE(h.prefs().HasKey(key)) << key;
}

// Status-200 login bodies that are odd or hostile: no crash, and no stored value
// is lost or overwritten by what the body does not give.
TEST_F(LoginScreen, OddLoginBodiesNeverCrashOrLoseStoredValues) {
  // 4 x 2^20 bytes, a 4 MiB name that must come back from the store whole.
  const std::string bigName(4u << 20, 'n');
  struct Case {
    std::string body;
    // A body that is not usable JSON keeps the form. One that parses to an object moves on to
    // HomeScene, even when its members are of the wrong kind.
    const char* scene;
    // Without a usable name the earlier one stays. A name given as an object is stored as its JSON
    // text.
    const char* storedName;  // "prefPname" afterwards
  } cases[] = {
      {std::string(200000, '{'), "LoginScene", "Earlier"},  // not JSON
      {std::string(100000, '[') + std::string(100000, ']'), "LoginScene", "Earlier"},
      // Named members of the wrong kind count as empty objects.
      {R"({"user":"Asha","team":[1,2],"tDetails":null,"live":7})", "HomeScene", "Earlier"},
      {R"({"user":{"Name":{"first":"Asha"},"loginStatus":true},"team":{"Current_level":1}})", "HomeScene",
       R"({"first":"Asha"})"},
      {R"({"user":{"Name":")" + bigName + R"("}})", "HomeScene", bigName.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    Harness one;
    one.peer.On(ScriptedPeer::kTimePath, 200, TimeReply("2022-12-15 10:00:00"));
    one.peer.On(kLoginPath, 200, c.body);
    one.ToLogin();
    one.prefs().SetString("prefPname", "Earlier");
    one.prefs().SetString("prefCurrentLevel", "3");
    one.Type("LoginScript.logMobNoTxt", "9000000101");
    one.Type("LoginScript.logPasswordTxt", "pw123456");
    one.Click("LoginScript.LoginBtn");
    one.Settle();
    EXPECT_EQ(one.scene(), c.scene);
    EXPECT_EQ(one.prefs().GetString("prefPname"), c.storedName);
    // No row may replace the stored level, not even the reply that gives Current_level as 1.
    EXPECT_EQ(one.prefs().GetString("prefCurrentLevel"), "3");
    // The key may be missing or hold another value. What none of these bodies may leave behind is
    // a stored sign-in.
    EXPECT_FALSE(one.prefs().HasKey("loginStatus") && one.prefs().GetInt("loginStatus") == 1);
  }
}

TEST_F(LoginScreen, StoredSignInIsRestoredWithoutALoginRequest) {
  // Launch comes first because it makes the store available, and the values must be in before the
  // login screen reads them at the end of the splash.
  h.Launch();
  auto& p = h.prefs();
  p.SetInt("loginStatus", 1);
  const std::pair<const char*, const char*> stored[] = {
      {"prefPname", "Asha Rao"},
      {"prefPphone", "+919000000101"},
      {"prefTeamPos", "Team_player1"},
      {"prefTeamName", "Red Foxes"},
      {"prefCapId", "101"},
      {"prefP1p", "+919000000101"},
      {"prefP2p", "+919000000201"},
      {"prefP1n", "Asha Rao"},
      {"prefP2n", "Ravi Kumar"},
      {"prefYTLink", "https://live.example.org/stream"},
  };
  for (auto [key, value] : stored) p.SetString(key, value);
  // The team id is not kept in the store. Marking it here shows that the restore leaves it alone
  // instead of clearing it.
  h.record().teamIdSO = "launch value";
  h.Settle();
  // Runs past the 3 s splash wait, after which the login screen finds the stored sign-in and goes
  // on to HomeScene.
  h.Advance(3.05);
  h.Settle();
  EXPECT_EQ(h.scene(), "HomeScene");
  EXPECT_TRUE(h.peer.Requests(kLoginPath).empty());
  const auto& r = h.record();
  EXPECT_TRUE(r.hasLoggedInSO);
  EXPECT_EQ(r.pNameSO, "Asha Rao");
  EXPECT_EQ(r.pPhoneSO, "+919000000101");
  EXPECT_EQ(r.pTeamName, "Red Foxes");
  EXPECT_EQ(r.captainIdSO, "101");
  EXPECT_EQ(r.Player(2).name, "Ravi Kumar");
  EXPECT_EQ(r.Player(3).phone, "");  // a missing key reads as the empty text
  EXPECT_EQ(r.youtube_link_SO, "https://live.example.org/stream");
  EXPECT_EQ(r.teamIdSO, "launch value");
}

TEST_F(LoginScreen, StoredRegistrationEndSkipsTheTimeRequest) {
  h.Launch();
  h.prefs().SetInt("RegEnded", 1);
  // Set by hand to see whether the stored end changes it. It does not: the button is disabled and
  // the ended text shown, while this flag stays true.
  h.record().reg_status_SO = true;
  h.Settle();
  h.Advance(3.05);
  h.Settle();
  ASSERT_EQ(h.scene(), "LoginScene");
  EXPECT_TRUE(h.peer.Requests(ScriptedPeer::kTimePath).empty());
  EXPECT_EQ(h.Text("LoginScript.regInfoText"), kEndedText);
  EXPECT_FALSE(h.Get<engine::Button>("LoginScript.newAccBtn")->interactable());
  EXPECT_FALSE(h.Get("LoginScript.loadingPanel")->activeSelf());
  EXPECT_TRUE(h.record().reg_status_SO);

  // A stored sign-in is restored on that road too.
  h.prefs().SetInt("loginStatus", 1);
  h.prefs().SetString("prefPname", "Asha Rao");
  // Opens the login scene again in the same run, now with both RegEnded and a sign-in stored. The
  // restore has to work although no time reply arrives to set it off.
  h.rt().LoadSceneNow(h.rt().BuildIndexOf("LoginScene"));
  h.Settle();
  EXPECT_EQ(h.scene(), "HomeScene");
  EXPECT_EQ(h.record().pNameSO, "Asha Rao");
  EXPECT_TRUE(h.peer.Requests(ScriptedPeer::kTimePath).empty());
}

// The second pass leaves out only the level, and then the name and position that are stored must
// not be copied either. No loginStatus is stored, so this copying does not depend on a sign-in.
TEST_F(LoginScreen, StoredTeamIsCopiedOnlyWhenAllThreeKeysExist) {
  for (bool all : {true, false}) {
    SCOPED_TRACE(all);
    Harness one;
    one.peer.On(ScriptedPeer::kTimePath, 200, TimeReply("2022-12-15 10:00:00"));
    one.Launch();
    one.prefs().SetString("teamName", "Old Team");
    one.prefs().SetString("teamPos", "Team_player2");
    if (all) one.prefs().SetString("prefCurrentLevel", "5");
    one.Settle();
    one.Advance(3.05);
    one.Settle();
    EXPECT_EQ(one.record().pTeamName, all ? "Old Team" : "");
    EXPECT_EQ(one.record().pTeamPosition, all ? "Team_player2" : "");
    EXPECT_EQ(one.record().currentLevelSO, all ? "5" : "");
  }
}

// The count shows 60 at once, 59 after 1 s and 1 after 59 s, and ends after 60 s. The retry button
// shows from the first tick but cannot be pressed before the end.
TEST_F(LoginScreen, TimeRequestCooldownThenRetryAsksAgain) {
  h.peer.On(ScriptedPeer::kTimePath, [](const Seen&, int nth) {
    return nth == 1 ? Reply{429, R"({"message":"Too Many Attempts."})"}
                    : Reply{200, TimeReply("2022-12-15 10:00:00")};
  });
  h.ToLogin();
  auto* retry = h.Get<engine::Button>("LoginScript._retryBtn");
  EXPECT_EQ(h.Get("LoginScript.RetryLogin"), retry);
  EXPECT_EQ(h.Text("LoginScript._dataProgressText"), "Too Many Tries,\n Try Again after 60 Seconds.");
  EXPECT_TRUE(h.Get("LoginScript.loadingPanel")->Visible());
  EXPECT_FALSE(retry->Visible());
  h.Advance(1.0);
  EXPECT_EQ(h.Text("LoginScript._dataProgressText"), "Too Many Tries,\n Try Again after 59 Seconds.");
  EXPECT_TRUE(retry->Visible());
  EXPECT_FALSE(retry->interactable());
  auto* login = h.Controller<account::LoginScript>();
  EXPECT_TRUE(login->isWaiting);
  h.Advance(58.0);
  EXPECT_EQ(h.Text("LoginScript._dataProgressText"), "Too Many Tries,\n Try Again after 1 Seconds.");
  h.Advance(1.0);
  EXPECT_EQ(h.Text("LoginScript._dataProgressText"), "0.0%");
  EXPECT_TRUE(retry->interactable());
  EXPECT_FALSE(login->isWaiting);
  // The counter is back at its full value, so another refusal would count down from 60 again.
  EXPECT_EQ(login->waitTime, 60);

  h.Click("LoginScript.RetryLogin");
  h.Settle();
  // The cooldown itself sends nothing. The second request comes from the tap.
  EXPECT_EQ(h.peer.Requests(ScriptedPeer::kTimePath).size(), 2u);
  EXPECT_EQ(h.Text("LoginScript.regInfoText"), kOpenText);
  EXPECT_FALSE(h.Get("LoginScript.loadingPanel")->activeSelf());
}

TEST_F(LoginScreen, OfflineShowsTheNoInternetPanelAndStillAsks) {
  h.Launch();
  h.Settle();
  // Switched off only after the build check has been answered, so the splash still leads on to the
  // login screen.
  h.rt().device().SetReachableOverride(false);
  h.Advance(3.05);
  h.Settle();
  ASSERT_EQ(h.scene(), "LoginScene");
  EXPECT_TRUE(h.Get("LoginScript._noIntPanel")->Visible());
  // The override changes what the device reports and not the connection to the peer, so the
  // request still goes out and its reply fills in the text behind the panel.
  EXPECT_EQ(h.peer.Requests(ScriptedPeer::kTimePath).size(), 1u);
  EXPECT_EQ(h.Text("LoginScript.regInfoText"), kOpenText);
  // The retry starts the screen over: a new time request, the panel again while offline.
  h.Click("LoginScript._noIntPanel.RetryLogin");
  h.Settle();
  EXPECT_EQ(h.peer.Requests(ScriptedPeer::kTimePath).size(), 2u);
  // Reporting a network again is followed by another retry, and the screen that starts over then
  // comes up without the panel.
  h.rt().device().SetReachableOverride(true);
  h.Click("LoginScript._noIntPanel.RetryLogin");
  h.Settle();
  EXPECT_FALSE(h.Get("LoginScript._noIntPanel")->Visible());
}

// The picture shows what a tap will do: the hide picture while the password is readable, the show
// picture while it is masked. Toggling twice must leave the typed text as it was.
TEST_F(LoginScreen, PasswordEyeTogglesMasking) {
  h.ToLogin();
  auto* field = h.Get<engine::InputField>("LoginScript.logPasswordTxt");
  auto* eye = h.Get<engine::Button>("ShowPasswordScript.ShowUserPassword");
  EXPECT_TRUE(field->masked());
  h.Type("LoginScript.logPasswordTxt", "hunt2022");
  h.Click("ShowPasswordScript.ShowUserPassword");
  EXPECT_FALSE(field->masked());
  EXPECT_EQ(eye->picture(), "ui/eye_hide");
  h.Click("ShowPasswordScript.ShowUserPassword");
  EXPECT_TRUE(field->masked());
  EXPECT_EQ(eye->picture(), "ui/eye_show");
  EXPECT_EQ(field->text(), "hunt2022");
}

}  // namespace
