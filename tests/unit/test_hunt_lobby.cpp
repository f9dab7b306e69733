/*
 * Drives the Enter Hunt button of the home scene through the shared fixture and checks what
 * follows: the message line, the scene reached, stored preferences, requests sent and log lines. A
 * test first fills the player record and the scripted time reply, then opens HomeScene, presses
 * the button and calls Settle so that the reply is handled. Messages given without asking the
 * service can be read before Settle. Advance then moves time on to check when a message goes or a
 * countdown drops.
 */
#include <algorithm>

#include "screens/hunt/EventManagerScript.h"
#include "support/HuntFixture.h"

namespace {

using hunt_test::HuntFixture;
using Lobby = HuntFixture;

// Several outcomes leave the player in HomeScene, so the tests tell them apart by the text of this
// one label: refusals, event messages and the cooldown countdown all appear in it.
constexpr const char* kInfo = "EventManagerScript._eventInfoText";

TEST_F(Lobby, GreetsThePlayerShowsTheTeamPictureAndResetsTheLevelSource) {
  // A value other than 0 is stored first, so the 0 read further down can only come from opening
  // the scene.
  prefs().SetInt("fetchCL", 1);
  Open("HomeScene");
  EXPECT_EQ(Text("EventManagerScript._pNameText"), "Asha Rao");
  auto* picture = Get<engine::Image>("EventManagerScript._eventregStatusPanel");
  EXPECT_EQ(picture->source(), Controller<hunt::EventManagerScript>()->regOn);
  EXPECT_EQ(prefs().GetInt("fetchCL"), 0);
  EXPECT_EQ(Text(kInfo), "");
  EXPECT_TRUE(service.Requests().empty()) << "the lobby asks the time only when Enter Hunt is pressed";

  // A team name of "NA" means no team. Opening the scene again picks up the changed record, and
  // the same image switches from regOn to regOff.
  record().pTeamName = "NA";
  Open("HomeScene");
  EXPECT_EQ(Get<engine::Image>("EventManagerScript._eventregStatusPanel")->source(),
            Controller<hunt::EventManagerScript>()->regOff);
}

TEST_F(Lobby, OrganiserEntersTheMapWithoutTeamOrTimeCheck) {
  record().pPhoneSO = "+919999900000";
  // The next test shows a player with team "NA" being refused. Here the same team name must not
  // stop the way to the map.
  record().pTeamName = "NA";
  record().pTeamPosition = "";
  service.SetTime("2022-12-25 10:00:00");  // long after the end: never asked
  Open("HomeScene");
  Click("EventManagerScript.EnterEvent");
  Settle();
  EXPECT_EQ(SceneName(), "LevelMapScene");
  EXPECT_TRUE(service.RequestsTo(hunt_test::ScriptedService::kTime).empty());
}

TEST_F(Lobby, PlayersWhoMayNotEnterAreToldWhyForThreeSeconds) {
  struct Case {
    const char* team;
    const char* position;
    const char* message;
  };
  // The first row has no team. The other two have one and differ only in position, so there it is
  // the position that refuses them.
  const Case cases[] = {
      {"NA", "Team_player1", "You can participate only as a Team."},
      {"Red Foxes", "Team_player2", "Follow your Captain please!"},
      {"Red Foxes", "Team_player5", "Follow your Captain please!"},
  };
  // This time lies inside the event window, so the hours of the event cannot be the cause of a
  // refusal.
  service.SetTime("2022-12-18 12:30:00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    record().pTeamName = c.team;
    record().pTeamPosition = c.position;
    Open("HomeScene");
    Click("EventManagerScript.EnterEvent");
    EXPECT_EQ(Text(kInfo), c.message);
    Settle();
    // The two steps bracket the three seconds: at 2.9 the message still stands, at 3.1 it is gone.
    Advance(2.9);
    EXPECT_EQ(Text(kInfo), c.message);
    Advance(0.2);
    EXPECT_EQ(Text(kInfo), "");
    EXPECT_EQ(SceneName(), "HomeScene");
  }
  // Checked once after the loop, so it covers all three refusals: none of them may have asked for
  // the time.
  EXPECT_TRUE(service.RequestsTo(hunt_test::ScriptedService::kTime).empty());
}

// The event runs from 2022-12-18 12:00:00 to 2022-12-19 23:59:00.
TEST_F(Lobby, EventWindowBoundaries) {
  struct Case {
    const char* now;
    const char* scene;
    const char* message;
    // True for a single row: the message given at exactly the closing second goes by itself, while
    // the other messages are still there after 3.1 seconds.
    bool clearedAfter3s;
    int regEnded;
    const char* logLine;
  };
  // Both ends of the window are excluded. 12:00:00 still counts as before the start and 12:00:01
  // enters; 23:58:59.5 enters and 23:59:00 does not. The exact end has its own message and stores
  // nothing, and one second later the event has ended and RegEnded becomes 1. One row has a "T"
  // and a fraction, so both spellings of a time must be read.
  const Case cases[] = {
      {"2022-12-18 11:59:59", "HomeScene", "Event will start on :\n 18-12-2022 12:00 PM.", false, 0,
       "Reg Will Start on"},
      {"2022-12-18 12:00:00", "HomeScene", "Event will start on :\n 18-12-2022 12:00 PM.", false, 0,
       "Reg Will Start on"},
      {"2022-12-18 12:00:01", "LevelMapScene", "", false, 0, "Event has started"},
      {"2022-12-19T23:58:59.5", "LevelMapScene", "", false, 0, "Event has started"},
      {"2022-12-19 23:59:00", "HomeScene", "Event will Start on:\n 18-12-2022 12:00 PM.", true, 0,
       "Event has not yet started"},
      {"2022-12-19 23:59:01", "HomeScene", "Event has Ended:\n Please wait for the next Event.", false, 1,
       "Reg has Ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    // Starting over for each row keeps a RegEnded of 1 stored by one row from reaching the next,
    // so rows can stand in any order.
    app.reset();  // a fresh phone: its old folder goes
    dataDir = testing_support::TempDir("lobby");
    Launch();
    service.SetTime(c.now);
    Open("HomeScene");
    EXPECT_TRUE(Visible("EventManagerScript._fetchDataPanel"));
    EXPECT_FALSE(Visible("EventManagerScript._eventPanel"));
    Click("EventManagerScript.EnterEvent");
    Settle();
    EXPECT_EQ(SceneName(), c.scene);
    EXPECT_EQ(prefs().GetInt("RegEnded"), c.regEnded);
    // Emptied first, so that Logged finds only lines collected for this row.
    log.clear();
    CollectLog();
    EXPECT_TRUE(Logged("Time Recieved : {\"time\":\"" + std::string(c.now) + "\"}"));
    EXPECT_TRUE(Logged(c.logLine));
    // Rows that reach the map have left HomeScene, so its panels and message cannot be checked for
    // them.
    if (std::string(c.scene) != "HomeScene") continue;
    EXPECT_FALSE(Visible("EventManagerScript._fetchDataPanel"));
    EXPECT_TRUE(Visible("EventManagerScript._eventPanel"));
    EXPECT_EQ(Text(kInfo), c.message);
    Advance(3.1);
    EXPECT_EQ(Text(kInfo), c.clearedAfter3s ? "" : c.message);
  }
}

TEST_F(Lobby, TimeReplyWithBothMembersChecksTwiceInTheirOrder) {
  // The first member lies after the end and the second before the start, so each leaves a
  // different trace. The order of the log and of the messages follows the reply's text, not the
  // names of the members.
  service.Set(hunt_test::ScriptedService::kTime,
              {200, R"({"dateTime":"2022-12-19T23:59:01","time":"2022-12-18 11:00:00"})"});
  Open("HomeScene");
  Click("EventManagerScript.EnterEvent");
  Settle();
  CollectLog();
  EXPECT_TRUE(Logged("Reg has Ended"));
  EXPECT_TRUE(Logged("Reg Will Start on"));
  // The later member's text wins; the ended mark stays stored.
  EXPECT_EQ(Text(kInfo), "Event will start on :\n 18-12-2022 12:00 PM.");
  EXPECT_EQ(prefs().GetInt("RegEnded"), 1);

  // Both inside the window: the map is asked for twice, and the app lands on it.
  service.Set(hunt_test::ScriptedService::kTime,
              {200, R"({"time":"2022-12-18 12:30:00","dateTime":"2022-12-18T12:30:00.25"})"});
  Open("HomeScene");
  Click("EventManagerScript.EnterEvent");
  Settle();
  log.clear();
  CollectLog();
  // One line for each member: the second is still checked although the first has already asked for
  // the map.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Event has started"), 2);
  EXPECT_EQ(SceneName(), "LevelMapScene");
}

TEST_F(Lobby, TooManyRequestsDisablesEnterHuntForSixtySecondsThenAllowsANewCooldown) {
  service.SetTime("", 429);
  Open("HomeScene");
  auto* enter = Get<engine::Button>("EventManagerScript._enterHuntBtn");
  Click("EventManagerScript.EnterEvent");
  Settle();
  EXPECT_EQ(Text(kInfo), "Too Many Tries, Try Again after 60 Seconds.");
  // The countdown starts at 60 as soon as the reply is handled and drops by one with each second.
  Advance(1.0);
  EXPECT_EQ(Text(kInfo), "Too Many Tries, Try Again after 59 Seconds.");
  EXPECT_FALSE(enter->interactable());
  EXPECT_TRUE(enter->Visible());
  EXPECT_TRUE(Controller<hunt::EventManagerScript>()->isWaiting);

  // A second 429 while counting changes nothing (pressed through the driver-free path).
  Controller<hunt::EventManagerScript>()->EnterEvent();
  Settle();
  // A restarted countdown would show 60 again here, and a second one running beside the first
  // would make the next second read 57 instead of 58.
  EXPECT_EQ(Text(kInfo), "Too Many Tries, Try Again after 59 Seconds.");
  Advance(1.0);
  EXPECT_EQ(Text(kInfo), "Too Many Tries, Try Again after 58 Seconds.");

  // Two of the 60 seconds have passed above, so 58 more bring the countdown to its end.
  Advance(58.0);
  EXPECT_EQ(Text(kInfo), "");
  EXPECT_TRUE(enter->interactable());
  EXPECT_FALSE(Controller<hunt::EventManagerScript>()->isWaiting);
  // The counter must be back at 60 when the cooldown ends, because the next 429 counts down from
  // it, as the last steps show.
  EXPECT_EQ(Controller<hunt::EventManagerScript>()->waitTime, 60);

  Click("EventManagerScript.EnterEvent");
  Settle();
  EXPECT_EQ(Text(kInfo), "Too Many Tries, Try Again after 60 Seconds.");
  Advance(1.0);
  EXPECT_EQ(Text(kInfo), "Too Many Tries, Try Again after 59 Seconds.");
}

TEST_F(Lobby, OtherErrorStatusOnlyLogs) {
  // The body holds a time that would open the map with status 200, so only the status can be what
  // keeps the player here.
  service.Set(hunt_test::ScriptedService::kTime, {500, R"({"time":"2022-12-18 12:30:00"})"});
  Open("HomeScene");
  Click("EventManagerScript.EnterEvent");
  Settle();
  CollectLog();
  EXPECT_TRUE(Logged("TimeFetch Error : {\"time\":\"2022-12-18 12:30:00\"}"));
  EXPECT_EQ(SceneName(), "HomeScene");
  EXPECT_EQ(Text(kInfo), "");
}

TEST_F(Lobby, OfflineShowsThePanelStillAsksAndRetryReloads) {
  service.SetTime("2022-12-18 12:30:00");
  Open("HomeScene");
  // Only the device's own report of its connection changes. The scripted service still answers,
  // which is why the map opens below.
  app->rt->device().SetReachableOverride(false);
  Click("EventManagerScript.EnterEvent");
  EXPECT_TRUE(Visible("EventManagerScript._noIntPanel"));
  Settle();
  EXPECT_EQ(SceneName(), "LevelMapScene") << "the reply that arrives is still handled";

  Open("HomeScene");
  Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Visible("EventManagerScript._noIntPanel"));
  // Pressed before any Settle: once the reply was handled, the scene would change to the map as
  // above and the panel would be gone.
  Click("EventManagerScript.RetryLogin");
  EXPECT_EQ(SceneName(), "HomeScene");
  EXPECT_FALSE(Visible("EventManagerScript._noIntPanel"));
}

TEST_F(Lobby, UnreachableTimeServiceOnlyLogs) {
  app->ctx.settings.timeService = "http://127.0.0.1:1";  // nothing listens there
  Open("HomeScene");
  Click("EventManagerScript.EnterEvent");
  Settle();
  CollectLog();
  // Refused at once, or completed later with no status: either way only the log says so.
  bool errorLogged = false;
  // Searching with rfind at position 0 matches only at the start, so the first test is for a
  // prefix. The second wants the whole line, with nothing after the colon, because a request
  // without a reply has no body to log.
  for (const auto& l : log) errorLogged |= l.rfind("Error : ", 0) == 0 || l == "TimeFetch Error : ";
  EXPECT_TRUE(errorLogged);
  EXPECT_EQ(SceneName(), "HomeScene");
  EXPECT_EQ(Text(kInfo), "");
}

}  // namespace
