/*
 * Plays the level map's code entry against a scripted service: a code is typed, then the message,
 * the buttons, the stored level and the requests sent are checked. OpenAt prepares the store and
 * the record, opens the map and only then plants the expected answer; Submit types and presses. A
 * right code at level 1 or 2 moves the stored level on without a report, while the higher levels
 * tried here are reported to insertLevelData and its reply decides what follows. Advance moves
 * time past the screen's delays and Settle lets requests finish, so the order of these calls is
 * part of what each test checks.
 */
#include "screens/hunt/InputCodeScript.h"
#include "screens/hunt/QRScannerScript.h"
#include "screens/hunt/RiddleTable.h"
#include "support/HuntFixture.h"

namespace {

using hunt_test::HuntFixture;
using Fields = std::vector<std::pair<std::string, std::string>>;

class CodeEntry : public HuntFixture {
 protected:
  // The captain at `level` on the map, the code entry opened, `answer` expected
  // (set once the map has chosen its built-in riddle).
  void OpenAt(const std::string& level, const std::string& answer = "ELNS9D7X") {
    // With fetchCL at 1 the map takes its level from currentLevelSO and asks the service nothing,
    // even above level 3. The preference is set to the same level so that store and record agree
    // at the start.
    prefs().SetString("prefCurrentLevel", level);
    prefs().SetInt("fetchCL", 1);
    record().currentLevelSO = level;
    Open("LevelMapScene");
    record().rAnswer = answer;
    Click("LevelManagerScript._codeBtn");
    // A failed ASSERT here leaves only this helper; the calling test still runs on.
    ASSERT_TRUE(Visible("InputCodeScript._inputCodeText"));
  }
  void Submit(const std::string& code) {
    Get<engine::InputField>("InputCodeScript._inputCodeText")->SetText(code);
    Click("InputCodeScript.InputCode");
  }
  // The one text field carries refusals, VALIDATING, the countdown and the success message, so a
  // later message replaces an earlier one.
  std::string Message() { return Text("InputCodeScript._errorText"); }
  // True needs both buttons. False may mean that just one is hidden, which is why the accepted
  // code below checks them one by one.
  bool ButtonsShown() { return Visible("InputCodeScript._submitBtn") && Visible("InputCodeScript._backBtn"); }
};

TEST_F(CodeEntry, OnlyTheExactCodeIsAccepted) {
  struct Case {
    const char* typed;
    const char* message;
  };
  // The comparison neither trims nor ignores case, and the scanner's form with its R10_ prefix is
  // no typed answer. A single space counts as a code, so it is wrong rather than missing. The
  // empty code must stay last: the check after the loop needs its message on screen while the
  // earlier clears are pending.
  const Case cases[] = {
      {"elns9d7x", "Wrong code! Try Again."},  {"ELNS9D7X ", "Wrong code! Try Again."},
      {" ELNS9D7X", "Wrong code! Try Again."}, {" ", "Wrong code! Try Again."},
      {"ELNS9D7", "Wrong code! Try Again."},   {"R10_ELNS9D7X", "Wrong code! Try Again."},
      {"", "Please enter proper code!"},
  };
  OpenAt("1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    Submit(c.typed);
    EXPECT_EQ(Message(), c.message);
    EXPECT_TRUE(ButtonsShown());
  }
  CollectLog();
  EXPECT_TRUE(Logged("Wrong Input"));
  // A wrong code's message is cleared after about three seconds, whatever the field shows by then.
  // The six wrong codes therefore wipe the message of the empty one that followed them. Once those
  // clears have run, an empty code submitted alone keeps its message, as it starts no clear.
  Advance(3.1);
  EXPECT_EQ(Message(), "") << "the wrong codes' clears are still pending and run";
  Submit("");
  Advance(3.1);
  EXPECT_EQ(Message(), "Please enter proper code!") << "an empty code's message stays";

  Submit("ELNS9D7X");
  EXPECT_EQ(Message(), "VALIDATING");
  EXPECT_FALSE(Visible("InputCodeScript._submitBtn"));
  EXPECT_FALSE(Visible("InputCodeScript._backBtn"));
  CollectLog();
  EXPECT_TRUE(Logged("Input Code : ELNS9D7X"));
  EXPECT_TRUE(Logged("Sending Level Data : 1"));
}

TEST_F(CodeEntry, WithNoExpectedAnswerEveryCodeIsWrong) {
  // An empty expected answer must not let any code through.
  OpenAt("1", "");
  Submit("ELNS9D7X");
  EXPECT_EQ(Message(), "Wrong code! Try Again.");
}

TEST_F(CodeEntry, RiddleTwelveIsAcceptedAtLevelTwoForUnitsTwoAndSevenOnly) {
  for (int unit = 0; unit <= 9; ++unit) {
    SCOPED_TRACE(unit);
    // The last digit of the captain's id picks the built-in riddle: 32 and 37 end in 2 and 7,
    // which get riddle 12 at level 2.
    record().captainIdSO = std::to_string(30 + unit);
    OpenAt("2", "");
    // OpenAt has just emptied the answer the map chose; pressing the hunt button fills it in
    // again. Without this press unit 2 and unit 7 would be refused as well.
    Click("LevelManagerScript.HuntRiddle");
    Submit(hunt::RiddleTable::_l2R12Ans);
    EXPECT_EQ(Message() == "VALIDATING", unit == 2 || unit == 7);
  }
}

// The code printed at the place is accepted straight from the map, the riddle's
// picture never shown: after the lobby, after a solved level, and on the next
// launch of the app. A captain id ending in 0 gets the level-3 draw, made once.
TEST_F(CodeEntry, TheBuiltInCodeIsAcceptedWithoutShowingTheRiddle) {
  int draws = 0;
  // A draw of 3 stands for riddle 18, the one expected below for captain 40 at level 3.
  engine::SetRandomSource([&](int, int) {
    ++draws;
    return 3;
  });
  struct Case {
    const char* captainId;
    int level;
    int riddle;
  };
  const Case cases[] = {{"101", 1, 1}, {"101", 2, 11}, {"101", 3, 16}, {"40", 1, 10},
                        {"40", 2, 15}, {"40", 3, 18},  {"7", 3, 16}};
  for (int launch = 0; launch < 2; ++launch) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("captain ") + c.captainId + " level " + std::to_string(c.level) + " launch " +
                   std::to_string(launch));
      record().captainIdSO = c.captainId;
      // Both are emptied so that what is compared below can only come from this opening of the
      // map.
      record().rAnswer.clear();
      record().rQRdata.clear();
      prefs().SetString("prefCurrentLevel", std::to_string(c.level));
      prefs().SetInt("fetchCL", 0);  // as the lobby and a solved level leave it
      Open("LevelMapScene");
      const hunt::BuiltInRiddle* riddle = hunt::RiddleByNumber(c.riddle);
      EXPECT_EQ(record().rQRdata, riddle->qrData) << "what the scanner compares with";
      Click("LevelManagerScript._codeBtn");
      Submit(std::string(riddle->answer));
      EXPECT_EQ(Message(), "VALIDATING");
      EXPECT_FALSE(Visible("LevelManagerScript._riddlePanel"));
    }
    Launch();
  }
  // Captain 40 opens level 3 once in each of the two launches, so a draw that was not kept would
  // make this 2.
  EXPECT_EQ(draws, 1);
}

// What each solved level reports, stores and makes the map ask next.
TEST_F(CodeEntry, LevelAdvance) {
  struct Case {
    const char* level;
    bool reported;
    const char* serviceLevelAfter;  // what the service answers the map next; null: not asked
    const char* storedAfter;
    const char* mapShows;
  };
  // Levels 1 and 2 advance on the phone alone. From 3 on the solved level is reported, and the
  // reopened map asks the service for the next one. After level 10 the service answers 11, which
  // is stored, but the map goes on showing 10.
  const Case cases[] = {
      {"1", false, nullptr, "2", "2"}, {"2", false, nullptr, "3", "3"}, {"3", true, "4", "4", "4"},
      {"7", true, "8", "8", "8"},      {"10", true, "11", "11", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Forgets the requests of the previous case, so the counts below belong to this one.
    service.Clear();
    service.SetApi("insertLevelData", 200, R"({"message":"done"})");
    if (c.serviceLevelAfter)
      service.SetApi("getTeamcurrentlevelUnity", 200,
                     std::string(R"({"current_level":{"Current_level":")") + c.serviceLevelAfter + "\"}}");
    service.SetApi("sendRiddle", 200, R"({"Riddles":{"Answer":"NEXTCODE"}})");
    OpenAt(c.level, "CODE1234");
    Submit("CODE1234");
    EXPECT_EQ(Message(), "VALIDATING");
    if (c.reported) {
      Settle();
      const auto reports = service.RequestsTo("insertLevelData");
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].fields, (Fields{{"Current_level", c.level}, {"Name", "Red Foxes"}}));
      CollectLog();
      EXPECT_TRUE(Logged("Input Success : {\"message\":\"done\"}"));
    } else {
      // With no report to wait for, the success message comes after a delay of about a second: not
      // yet at 0.9, there at 1.1.
      Advance(0.9);
      EXPECT_EQ(Message(), "VALIDATING");
      Advance(0.2);
    }
    EXPECT_EQ(Message(), "Level Completed Successfully...");
    // The code entry lies on the map's own scene, so the scene name is the same before and after
    // leaving. The message still standing at 2.8 seconds, and the entry gone after 3.1, are what
    // show the reload.
    Advance(2.8);
    EXPECT_EQ(SceneName(), "LevelMapScene");
    EXPECT_EQ(Controller<hunt::InputCodeScript>()->_errorText->text(), "Level Completed Successfully...")
        << "not yet left";
    Advance(0.3);
    Settle();
    // The 0 makes the reopened map go by the stored level, or the service's, instead of the
    // record's old one.
    EXPECT_EQ(prefs().GetInt("fetchCL"), 0);
    EXPECT_TRUE(service.RequestsTo("insertLevelData").size() == (c.reported ? 1u : 0u));
    EXPECT_EQ(service.RequestsTo("getTeamcurrentlevelUnity").size(), c.serviceLevelAfter ? 1u : 0u);
    EXPECT_EQ(prefs().GetString("prefCurrentLevel"), c.storedAfter);
    EXPECT_EQ(Text("LevelManagerScript._currentLevelText"), c.mapShows);
    EXPECT_FALSE(Visible("InputCodeScript._inputCodeText")) << "the map opened afresh";
  }
}

TEST_F(CodeEntry, RefusedReportShowsTheRefusalAndKeepsTheLevel) {
  service.SetApi("insertLevelData", 409, R"({"message":"not the current level"})");
  OpenAt("5", "CODE1234");
  Submit("CODE1234");
  Settle();
  EXPECT_EQ(Message(), "Incorrect Code... TRY AGAIN!");
  EXPECT_TRUE(ButtonsShown());
  // The refusal is cleared like a wrong code's message, and the player stays at level 5 on the
  // same map.
  Advance(3.1);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(SceneName(), "LevelMapScene");
  EXPECT_EQ(record().currentLevelSO, "5");
  CollectLog();
  EXPECT_TRUE(Logged("Input Error : {\"message\":\"not the current level\"}"));
}

TEST_F(CodeEntry, TooManyReportsDisableSubmitForAMinuteAndTheWaitIsNotStartedTwice) {
  service.SetApi("insertLevelData", 429, R"({"message":"slow down"})");
  OpenAt("4", "CODE1234");
  auto* submit = Get<engine::Button>("InputCodeScript._submitBtn");
  Submit("CODE1234");
  Settle();
  EXPECT_EQ(Message(), "Too Many Tries,\n Try Again after 60 Seconds.");
  // The submit button stays visible during the wait and is only made not interactable, so
  // visibility alone does not show the block.
  EXPECT_TRUE(ButtonsShown());
  Advance(1.0);
  EXPECT_EQ(Message(), "Too Many Tries,\n Try Again after 59 Seconds.");
  EXPECT_FALSE(submit->interactable());
  EXPECT_TRUE(Get<engine::Button>("InputCodeScript._backBtn")->interactable()) << "leaving stays possible";
  Advance(2.5);
  EXPECT_EQ(Message(), "Too Many Tries,\n Try Again after 57 Seconds.")
      << "the refusal's clear is overwritten";
  // 1.0 + 2.5 + 57.0 makes 60.5 seconds, just past the end of the countdown.
  Advance(57.0);
  EXPECT_EQ(Message(), "Please Retry!");
  EXPECT_TRUE(submit->interactable());
  // The flag stays set after the wait, which is why the second 429 below gets the plain refusal
  // and no countdown.
  EXPECT_TRUE(Controller<hunt::InputCodeScript>()->isWaiting);

  Submit("CODE1234");
  Settle();
  EXPECT_EQ(Message(), "Incorrect Code... TRY AGAIN!");
  // Longer than one countdown step and shorter than the three seconds to the clear, so a second
  // countdown would show here.
  Advance(1.5);
  EXPECT_EQ(Message(), "Incorrect Code... TRY AGAIN!") << "no second countdown";
  EXPECT_TRUE(submit->interactable());
}

TEST_F(CodeEntry, LeavingKeepsTheLevelWithoutAnyRequest) {
  OpenAt("6");
  Click("InputCodeScript.ExitBack");
  Settle();
  // Still 1, so the reopened map reads level 6 from the record and needs no service.
  EXPECT_EQ(prefs().GetInt("fetchCL"), 1);
  EXPECT_EQ(SceneName(), "LevelMapScene");
  EXPECT_EQ(Text("LevelManagerScript._currentLevelText"), "6");
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(CodeEntry, OfflineReportShowsThePanelAndTheRetryStartsOver) {
  service.SetApi("insertLevelData", 200, "{}");
  OpenAt("4", "CODE1234");
  // Only what the device says about its connection changes. The scripted service still answers, so
  // the report goes out and its reply arrives behind the panel.
  app->rt->device().SetReachableOverride(false);
  Submit("CODE1234");
  EXPECT_TRUE(Visible("InputCodeScript._noIntPanel"));
  Settle();
  EXPECT_EQ(Message(), "Level Completed Successfully...") << "the reply that arrives is still handled";
  // The report has been answered by now, so this retry reloads the map. In the next test, where no
  // reply came, the same handler sends the report again.
  Click("InputCodeScript.RetryLogin");
  Frames(1, 0);
  EXPECT_EQ(SceneName(), "LevelMapScene");
  EXPECT_FALSE(Visible("InputCodeScript._noIntPanel"));
  EXPECT_FALSE(Visible("InputCodeScript._inputCodeText"));
}

// A report lost on the network (a port that refuses), the device online: the
// no-internet panel offers its retry, which sends the report again without a
// reload; the answer stays given and the level unchanged until it is accepted.
TEST_F(CodeEntry, AReportLostOnTheNetworkIsSentAgainByThePanelsRetry) {
  std::string closed;
  {
    // The server lives just long enough to be given a port; leaving the block closes it, and
    // connections to that port are then refused.
    testing_support::LoopbackServer<> gone([](httplib::Server&) {});
    closed = gone.origin();
  }
  record().baseUrl = closed + hunt_test::ScriptedService::kApi;
  OpenAt("4", "CODE1234");
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    if (attempt == 0)
      Submit("CODE1234");
    else
      Click("InputCodeScript.RetryLogin");
    Settle();
    // Five seconds outlast both the clear of a refusal and the reload after a success, so neither
    // may have been started by the lost report.
    Advance(5);
    EXPECT_TRUE(Visible("InputCodeScript._noIntPanel"));
    EXPECT_EQ(Message(), "VALIDATING");
    EXPECT_FALSE(ButtonsShown());
    EXPECT_TRUE(Visible("InputCodeScript._inputCodeText")) << "no reload";
    EXPECT_TRUE(Controller<hunt::InputCodeScript>()->ReportUnsettled());
    EXPECT_EQ(record().currentLevelSO, "4");
  }
  CollectLog();
  EXPECT_TRUE(Logged("Sending Level Data : 4"));
}

// A session the service no longer keeps (401) ends on the phone too: the player
// is signed out and taken to sign in again, told why, whether the report of a
// solved level or the riddle's request met it. The level stays on the service.
TEST_F(CodeEntry, ASessionTheServiceNoLongerKeepsTakesThePlayerToSignInAgain) {
  for (const bool atReport : {true, false}) {
    SCOPED_TRACE(atReport ? "the level report" : "the riddle request");
    Launch();
    service.SetTime("2022-12-18 12:30:00");
    service.SetApi("insertLevelData", 401, R"({"message":"Sign in first."})");
    // Level 5 is beyond the built-in riddles, so in the second pass the map goes on to ask for the
    // riddle and meets the 401 there. In the first pass it opens from the record, and the report
    // is the first request.
    service.SetApi("getTeamcurrentlevelUnity", 200, R"({"current_level":{"Current_level":"5"}})");
    service.SetApi("sendRiddle", atReport ? 200 : 401, atReport ? "{}" : R"({"message":"Sign in first."})");
    prefs().SetInt("loginStatus", 1);
    record().hasLoggedInSO = true;
    if (atReport) {
      OpenAt("5", "CODE1234");
      Submit("CODE1234");
    } else {
      prefs().SetString("prefCurrentLevel", "5");
      prefs().SetInt("fetchCL", 0);
      Open("LevelMapScene");
    }
    Settle();
    // The sign-out is in the store and the record before time moves on to the sign-in screen.
    EXPECT_EQ(prefs().GetInt("loginStatus"), 0);
    EXPECT_FALSE(record().hasLoggedInSO);
    Advance(0.5);
    Settle();
    Advance(0.1);
    Settle();
    ASSERT_EQ(SceneName(), "LoginScene");
    EXPECT_EQ(Text("LoginScript.valText"), "Your session has ended. Please sign in again.");
    EXPECT_FALSE(Visible("LoginScript.loadingPanel")) << "the form shows";
    EXPECT_EQ(prefs().GetString("prefCurrentLevel"), "5");
    Advance(5.1);
    EXPECT_EQ(Text("LoginScript.valText"), "");
  }
}

}  // namespace
