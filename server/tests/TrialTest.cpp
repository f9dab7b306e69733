// Trial play stays apart from the event: off until the organiser turns it on,
// practice riddles only, never an event team's number, cleared by a command.
#include "Device.h"
#include "ServerFixture.h"
#include "commands/Admin.h"
#include "store/Db.h"

#include <set>
#include <sstream>

namespace server::test {
namespace {

// Runs an admin command straight on the server's store, so the next request meets its effect, and
// returns what it printed. The input is empty, so a command used here must not need any. A failing
// command marks the test failed with its error text, but the test goes on.
std::string Admin(HuntStore& store, std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunAdminCommand(store, args, in, out, err), 0) << err.str();
  return out.str();
}

httplib::Params TrialForm(const std::string& team, const std::string& phone) {
  return {{"TeamName", team}, {"p1Phone", phone}};
}

// Carries player names because creation refuses empty ones; the check is given the same form.
httplib::Params EventForm(const std::string& team, const std::string& first, const std::string& second) {
  return {{"TeamName", team}, {"pCount", "2"},     {"p1Name", "Ann"}, {"p1Phone", first},
          {"p2Name", "Bea"},  {"p2Phone", second}, {"p3Name", "NA"},  {"p3Phone", "NA"},
          {"p4Name", "NA"},   {"p4Phone", "NA"},   {"p5Name", "NA"},  {"p5Phone", "NA"}};
}

// The tests move between these two times: trial teams are made in the registration window, and
// levels are reported on the event day.
const char* registration = "2022-12-16 10:00:00";
const char* eventDay = "2022-12-18 12:30:00";

TEST(TrialPlay, OffByDefaultAndEveryTrialEndpointSaysSoUnderItsScreensKey) {
  // The last argument keeps the fixture from turning trial play on; the other tests leave it out
  // and can create trial teams at once.
  TestServer s({}, TestServer::FastStore(), false);
  // The account must exist before the table runs, as the loginUnityTest case needs a valid
  // password to reach 200 once trial play is on.
  s.store->AddPlayer("9555500001", "Tia", "", "tia-secret");
  EXPECT_FALSE(s.store->TrialPlay()) << "a new database has trial play off";
  s.clock.Set(At(registration));
  struct Case {
    const char* endpoint;
    httplib::Params form;
    const char* key;
  } cases[] = {
      {"ValidateSPTestTeam", TrialForm("Solo", "9555500001"), "TE"},
      {"CreateSPTestTeam", TrialForm("Solo", "9555500001"), "teamError"},
      {"loginUnityTest", {{"Phone", "9555500001"}, {"Password", "tia-secret"}, {"DeviceID", "d"}}, "message"},
  };
  for (auto& c : cases) {
    auto r = s.Post(c.endpoint, c.form);
    EXPECT_EQ(r.status, 403) << c.endpoint << ": " << r.text;
    EXPECT_EQ(r.body.value(c.key, ""), "Trial play is not open.") << c.endpoint << ": " << r.text;
  }

  EXPECT_EQ(Admin(*s.store, {"trial-play"}), "trial play: off\n");
  const std::string on = Admin(*s.store, {"trial-play", "on"});
  // With position 0, rfind can match only at the very start, so this tests the first line of the
  // output.
  EXPECT_EQ(on.rfind("trial play: on\n", 0), 0u) << on;
  EXPECT_EQ(std::count(on.begin(), on.end(), '\n'), 8) << "the state and a practice riddle per level 4 to 10";
  // The order of the table matters here: the check passes while Solo is free, the creation makes
  // the team, and the trial login follows with its player in it.
  for (auto& c : cases) EXPECT_EQ(s.Post(c.endpoint, c.form).status, 200) << c.endpoint;

  // A trial team plays only while trial play is on.
  Device tia(s);
  ASSERT_EQ(tia.SignIn("9555500001", "tia-secret", "loginUnityTest").status, 200);
  s.clock.Set(At(eventDay));
  ASSERT_EQ(tia.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Solo"}}).status, 200);
  EXPECT_EQ(Admin(*s.store, {"trial-play", "off"}), "trial play: off\n");
  // Solo and its number are taken by now, yet the answer is 403 and not 409: the switch is looked
  // at before the name and the number.
  for (auto& c : cases) EXPECT_EQ(s.Post(c.endpoint, c.form).status, 403) << c.endpoint;
  // This session began while trial play was on, but that gives no right to play on: the riddle and
  // the next report are both refused.
  auto riddle = tia.Post("sendRiddle", {{"id", "1"}, {"level", "4"}});
  EXPECT_EQ(riddle.status, 403) << riddle.text;
  EXPECT_EQ(riddle.body.value("message", ""), "Trial play is not open.");
  EXPECT_EQ(tia.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Solo"}}).status, 403);
  EXPECT_EQ(tia.SignIn("9555500001", "tia-secret").status, 200) << "the event's sign-in stays open";
}

// The leak as a cheat would try it: a one-player trial team alternating
// reports and riddle requests sees no payload of the event's.
TEST(TrialPlay, TrialTeamsGetPracticeRiddlesNeverTheEvents) {
  TestServer s;
  std::set<std::string> eventPayloads;
  // The event's codes are collected before any practice riddle is added, and the size check shows
  // seven distinct ones. Without it, an empty list would let the comparisons below pass for
  // nothing.
  for (auto& r : s.store->Riddles()) {
    EXPECT_FALSE(r.practice);
    eventPayloads.insert(r.qrData);
  }
  ASSERT_EQ(eventPayloads.size(), 7u);
  Admin(*s.store, {"add-practice-riddle", "5", "PRAC5ONE", "The organiser's own practice card."});

  s.clock.Set(At(registration));
  ASSERT_EQ(s.Post("CreateSPTestTeam", TrialForm("Lone Wolf", "9000000120")).status, 200);
  s.clock.Set(At(eventDay));
  Device sana(s);
  ASSERT_EQ(sana.SignIn("9000000120", demoPassword, "loginUnityTest").status, 200);
  ASSERT_EQ(sana.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Lone Wolf"}}).status, 200);
  // The loop follows the order of play: level 3 is already reported, then the riddle for 4 is
  // asked for, 4 is reported, and so on to 10, which leaves the team at level 11 in the list
  // below.
  for (int level = 4; level <= 10; ++level) {
    auto r = sana.Post("sendRiddle", {{"id", "1"}, {"level", std::to_string(level)}});
    ASSERT_EQ(r.status, 200) << level << ": " << r.text;
    const std::string qr = r.body["Riddles"]["QRCodeData"], answer = r.body["Riddles"]["Answer"];
    EXPECT_EQ(eventPayloads.count(qr), 0u) << level << ": " << qr;
    if (level == 5) {
      EXPECT_EQ(answer, "PRAC5ONE") << "the organiser's practice riddle first";
    } else {
      // A generated code starts with P and the last digit of the level: P4 for level 4, P0 for
      // level 10.
      EXPECT_EQ(answer.substr(0, 2), "P" + std::to_string(level % 10)) << level;
      EXPECT_NE(r.body["Riddles"]["Question"].get<std::string>().find(answer), std::string::npos)
          << "a generated card tells its code, for typing";
    }
    auto picture =
        sana.Get("/zindra2_0_Vivaza/public/riddles/" + r.body["Riddles"]["id"].get<std::string>() + ".png");
    EXPECT_EQ(picture.status, 200) << "the practice card's picture";
    auto report =
        sana.Post("insertLevelData", {{"Current_level", std::to_string(level)}, {"Name", "Lone Wolf"}});
    EXPECT_EQ(report.status, 200) << level << ": " << report.text;
  }
  // The event's teams still get the event's riddles, and the practice ones never.
  Device vikram(s);
  // The same rule from the other side: a practice riddle for level 4 has been handed out by now,
  // and an event team must still get the event's code for that level.
  ASSERT_EQ(vikram.SignIn("9000000102").status, 200);
  auto event = vikram.Post("sendRiddle", {{"id", "2"}, {"level", "4"}});
  EXPECT_EQ(event.body["Riddles"]["QRCodeData"], "R19_TWR4K9QZ");
  const std::string list = Admin(*s.store, {"list"});
  EXPECT_NE(list.find("trial team Lone Wolf  level 11\n"), std::string::npos) << list;
  EXPECT_NE(list.find("practice level 5  riddle "), std::string::npos) << list;
}

// A trial team never takes an event team's number; an event team takes a
// trial team's, which then goes.
TEST(TrialPlay, NumbersGoToTheEventNeverFromIt) {
  TestServer s;
  s.clock.Set(At(registration));
  // This number plays for the Red Foxes, an event team, so creation and check both refuse it.
  auto refused = s.Post("CreateSPTestTeam", TrialForm("Borrowed", "9000000201"));
  EXPECT_EQ(refused.status, 409) << refused.text;
  EXPECT_EQ(refused.body.value("teamError", ""), "Player 1 is already in a team.");
  EXPECT_EQ(s.Post("ValidateSPTestTeam", TrialForm("Borrowed", "9000000201")).status, 409);

  struct Case {
    const char* how;
    std::string trialPhone;
  } cases[] = {{"registration", "9000000121"}, {"roster check and change", "9000000120"}};
  ASSERT_EQ(s.Post("CreateSPTestTeam", TrialForm("Trial One", cases[0].trialPhone)).status, 200);
  ASSERT_EQ(s.Post("CreateSPTestTeam", TrialForm("Trial Two", cases[1].trialPhone)).status, 200);

  // Now the other direction: the check passes although 9000000121 is in Trial One, and the
  // creation then takes the number. The trial team had only that player, so it must be gone and
  // its name give 404.
  auto check = s.Post("ValidateTeamData", EventForm("Squad", "9555500011", cases[0].trialPhone));
  EXPECT_EQ(check.status, 200) << check.text;
  auto made = s.Post("createAppProfTeamUnity", EventForm("Squad", "9555500011", cases[0].trialPhone));
  ASSERT_EQ(made.status, 200) << made.text;
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Trial One"}}).status, 404) << "dissolved";

  Device asha(s);
  ASSERT_EQ(asha.SignIn("9000000101").status, 200);
  // Slot 2 sends its own number again and stays as it is. Slot 3 offers Trial Two's player, who is
  // reported as an account without a team: membership of a trial team does not count here.
  auto roster = asha.Post("ValidateNewTeamData", {{"TeamName", "Red Foxes"},
                                                  {"pCount", "3"},
                                                  {"oldP2Phone", "+919000000201"},
                                                  {"newP2Phone", "9000000201"},
                                                  {"oldP3Phone", "+919000000202"},
                                                  {"newP3Phone", cases[1].trialPhone}});
  EXPECT_EQ(roster.status, 200) << roster.text;
  EXPECT_TRUE(roster.body["p3"].contains("p3existNnoteam")) << roster.text;
  auto change = asha.Post("editAppProfTeamUnity", {{"TeamName", "Red Foxes"},
                                                   {"TeamPosition", "Team_player3"},
                                                   {"oldPhone", "+919000000202"},
                                                   {"newPhone", cases[1].trialPhone},
                                                   {"pName", "Sana Iqbal"},
                                                   {"DelPlayer", "N"}});
  EXPECT_EQ(change.status, 200) << change.text;
  EXPECT_TRUE(change.body.contains("pexistNnoteam")) << change.text;
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Trial Two"}}).status, 404) << "dissolved";
  Device sana(s);
  auto login = sana.SignIn(cases[1].trialPhone);
  EXPECT_EQ(login.body["user"]["Team_name"], "Red Foxes") << login.text;
}

TEST(TrialPlay, TrialTeamsAndThePlayersTheyBroughtAreClearedByACommand) {
  TestServer s;
  s.clock.Set(At(registration));
  // One player has an account and the other exists only through the trial team, which is why the
  // command must report two teams but one player.
  ASSERT_EQ(s.Post("CreateSPTestTeam", TrialForm("Has Account", "9000000120")).status, 200);
  ASSERT_EQ(s.Post("CreateSPTestTeam", TrialForm("No Account", "9555500021")).status, 200);
  s.clock.Set(At(eventDay));
  Device sana(s);
  ASSERT_EQ(sana.SignIn("9000000120", demoPassword, "loginUnityTest").status, 200);
  // A level is reported so that the team has progress to clear; the level_log query below looks
  // for rows left without their team.
  ASSERT_EQ(sana.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Has Account"}}).status, 200);
  const auto boardBefore = s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json").body["teams"];

  EXPECT_EQ(Admin(*s.store, {"clear-trial"}), "cleared 2 trial teams and 1 players without an account\n");
  EXPECT_TRUE(s.store->TrialTeams().empty());
  for (const char* gone : {"Has Account", "No Account"})
    EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", gone}}).status, 404) << gone;
  EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json").body["teams"], boardBefore);
  auto login = sana.SignIn("9000000120");
  ASSERT_EQ(login.status, 200) << "an account stays: " << login.text;
  EXPECT_EQ(login.body["user"]["Team_name"], "NA");
  // The database file is opened directly to see what the replies do not show. In the last query
  // the LEFT JOIN keeps a level record whose team is gone and gives it a null t.id, which the
  // WHERE then picks out.
  Db db(s.dbPath);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM players WHERE phone = '+919555500021'", {}), 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM teams WHERE is_test = 1", {}), 0);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM level_log l LEFT JOIN teams t ON t.id = l.team_id "
                        "WHERE t.id IS NULL",
                        {}),
            0);
  // A second run finds nothing and still succeeds, so the command can be repeated.
  EXPECT_EQ(Admin(*s.store, {"clear-trial"}), "cleared 0 trial teams and 0 players without an account\n");
  // Trial teams can be made only while registration is open, so the clock goes back first.
  s.clock.Set(At(registration));
  EXPECT_EQ(s.Post("CreateSPTestTeam", TrialForm("Has Account", "9000000120")).status, 200)
      << "the name and the number are free again";
}

}  // namespace
}  // namespace server::test
