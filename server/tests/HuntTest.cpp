#include "Device.h"
#include "commands/Admin.h"
#include "console/ConsoleStore.h"

#include <set>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace server::test {
namespace {

std::string Level(TestServer& s, const std::string& team) {
  auto a = s.Post("getTeamcurrentlevelUnity", {{"TeamName", team}});
  if (a.status != 200) return "status " + std::to_string(a.status);
  return a.body["current_level"]["Current_level"].get<std::string>();
}

int Report(Device& d, const std::string& team, const std::string& level) {
  return d.Post("insertLevelData", {{"Current_level", level}, {"Name", team}}).status;
}

// The demo teams' captains, signed in on their own devices.
struct Captains {
  explicit Captains(TestServer& s) : red(s, "red"), blue(s, "blue"), green(s, "green"), night(s, "night") {
    EXPECT_EQ(red.SignIn("9000000101").status, 200);
    EXPECT_EQ(blue.SignIn("9000000102").status, 200);
    EXPECT_EQ(green.SignIn("9000000107").status, 200);
    EXPECT_EQ(night.SignIn("9000000110").status, 200);
  }
  Device red, blue, green, night;
};

TEST(TeamLevel, ReplyShape) {
  TestServer s;
  auto a = s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Green Owls"}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, Json::parse(R"({"current_level":{"Current_level":"9"}})"));
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Nobody"}}).status, 404);
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {}).status, 404);
}

// The reply is kept by the form that asked for it and follows every write: a report, a team
// registered under a name asked for before, a level an organiser sets beside the service (seen
// within a second). A form that differs anywhere is answered for itself.
TEST(TeamLevel, AKeptReplyFollowsEveryWrite) {
  TestServer s({}, TestServer::AnyPace());
  Captains c(s);
  EXPECT_EQ(Level(s, "Red Foxes"), "1");
  EXPECT_EQ(Level(s, "Red Foxes"), "1");
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "4");
  EXPECT_EQ(Level(s, "red foxes"), "4") << "by its key";
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Red Foxes"}, {"x", "\xff"}}).status, 400);
  EXPECT_EQ(Level(s, "Sea Lions"), "status 404");
  s.store->AddTeam("Sea Lions", {{"9800000001", "Lea"}, {"9800000002", "Max"}});
  EXPECT_EQ(Level(s, "Sea Lions"), "1");
  EXPECT_EQ(Level(s, "Red Foxes"), "4");
  {
    HuntStore organiser(s.dbPath, s.clock, s.storeOptions);
    organiser.SetTeamLevel("Red Foxes", 7);
  }
  s.clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(Level(s, "Red Foxes"), "7");
}

// A report moves its own team's kept reply only: another team's stays kept (an organiser's
// change of it beside the service, not yet looked for, is not seen), until the second is over.
TEST(TeamLevel, AReportMovesOnlyItsOwnTeamsKeptReply) {
  TestServer s({}, TestServer::AnyPace());
  Captains c(s);
  EXPECT_EQ(Level(s, "Red Foxes"), "1");
  const std::string blue = Level(s, "Blue Whales");
  ASSERT_NE(blue, "7");
  {
    HuntStore organiser(s.dbPath, s.clock, s.storeOptions);
    organiser.SetTeamLevel("Blue Whales", 7);
  }
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "4") << "the report's own team moved at once";
  EXPECT_EQ(Level(s, "Blue Whales"), blue) << "another team's kept reply stands";
  EXPECT_EQ(Report(c.red, "Red Foxes", "4"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "5");
  s.clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(Level(s, "Blue Whales"), "7") << "the organiser's change seen within the second";
  EXPECT_EQ(Level(s, "Red Foxes"), "5");
}

TEST(LevelReport, AcceptedOnlyForTheCurrentLevelAndMovesToTheNext) {
  TestServer s({}, TestServer::AnyPace());
  Captains c(s);
  // Red Foxes start at 1: levels 1 and 2 are played on the device.
  EXPECT_EQ(Report(c.red, "Red Foxes", "2"), 400);
  EXPECT_EQ(Report(c.red, "Red Foxes", "4"), 409) << "no skipping";
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "4");
  // The report of the level just done, sent again (its reply lost on the way),
  // is answered as done and counts once.
  auto again = c.red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}});
  EXPECT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["Current_level"], "4");
  EXPECT_EQ(Level(s, "Red Foxes"), "4") << "a level counts once";
  EXPECT_EQ(Report(c.red, "Red Foxes", "5"), 409);
  EXPECT_EQ(Report(c.red, "Red Foxes", "4"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "5");
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 409) << "only the level just done";
  for (const char* bad : {"", "abc", "4.0", " 5", "11", "-1", "5'; --"})
    EXPECT_EQ(Report(c.red, "Red Foxes", bad), 400) << bad;
  EXPECT_EQ(Report(c.red, "Nobody", "5"), 404);
  EXPECT_EQ(Level(s, "Red Foxes"), "5");

  // Green Owls at 9 finish the hunt: 11 means complete.
  EXPECT_EQ(Report(c.green, "Green Owls", "9"), 200);
  EXPECT_EQ(Report(c.green, "Green Owls", "10"), 200);
  EXPECT_EQ(Level(s, "Green Owls"), "11");
  EXPECT_EQ(Report(c.green, "Green Owls", "10"), 200) << "sent again";
  EXPECT_EQ(Level(s, "Green Owls"), "11");
  EXPECT_EQ(Report(c.green, "Green Owls", "9"), 409);
  auto ok = c.red.Post("insertLevelData", {{"Current_level", "5"}, {"Name", "Red Foxes"}});
  EXPECT_EQ(ok.body["Current_level"], "6");
  // The clock set back behind the last report (a service started again on a
  // fixed clock): with no least time, nothing is refused for it.
  s.clock.Advance(std::chrono::seconds(-600));
  EXPECT_EQ(Report(c.red, "Red Foxes", "6"), 200);
}

// Only the team's captain, signed in, inside the event window, moves its level.
TEST(LevelReport, RefusedToStrangersOtherTeamsMembersAndOutsideTheEvent) {
  TestServer s({}, TestServer::AnyPace());
  Captains c(s);
  Device member(s, "member"), stranger(s, "stranger");
  ASSERT_EQ(member.SignIn("9000000201").status, 200);  // Red Foxes, slot 2
  struct Case {
    const char* what;
    Device* device;
    int status;
  } cases[] = {
      {"no session", &stranger, 401},
      {"a forged cookie", &stranger, 401},
      {"a member who is not the captain", &member, 403},
      {"another team's captain", &c.blue, 403},
  };
  for (auto& k : cases) {
    if (std::string(k.what) == "a forged cookie") stranger.cookie = std::string(64, 'a');
    auto a = k.device->Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}});
    EXPECT_EQ(a.status, k.status) << k.what << ": " << a.text;
    EXPECT_TRUE(a.body["message"].is_string()) << k.what;
  }
  EXPECT_EQ(Level(s, "Red Foxes"), "1");

  s.clock.Set(At("2022-12-18 12:00:00"));
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 403) << "the start itself is not yet open";
  s.clock.Set(At("2022-12-19 23:59:00"));
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 401) << "the session ends with the event";
  s.clock.Set(At("2022-12-20 08:00:00"));
  ASSERT_EQ(c.red.SignIn("9000000101").status, 200);
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 403) << "signed in again after the end";
  s.clock.Set(At("2022-12-18 12:00:01"));
  EXPECT_EQ(Report(c.red, "Red Foxes", "3"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "4");
}

// An organiser's command on the running service's store; its printed lines.
std::string Command(TestServer& s, std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunAdminCommand(*s.store, args, in, out, err), 0) << args[0] << ": " << err.str();
  return out.str();
}

// No team on foot solves a level in seconds: a report sooner than the least time
// after the team's previous level is refused as the answer screens show a refusal
// (not 200; 429 also holds the answer button for a minute), and fast reports or
// a marked team's are listed for the organiser, who can undo them with set-level.
TEST(LevelReport, TooFastIsRefusedAndFastOnesAreListedAndUndone) {
  TestServer s;  // the default least time, 30 s; the clock stands at 12:30, the event began at 12:00
  ASSERT_EQ(StoreOptions{}.minSolveSeconds, 30);
  Captains c(s);
  Command(s, {"min-solve", "5", "120"});
  struct Step {
    const char* what;
    int advance;  // seconds, before the report
    const char* level;
    int status;
    const char* teamLevel;  // after it
  } steps[] = {
      {"level 3, half an hour after the start", 0, "3", 200, "4"},
      {"level 4 at once", 0, "4", 429, "4"},
      {"level 4 a second short of the least time", 29, "4", 429, "4"},
      {"level 4 at the least time", 1, "4", 200, "5"},
      {"level 4 again, its reply lost: done as the first time", 0, "4", 200, "5"},
      {"level 5 under its own least time", 119, "5", 429, "5"},
      {"level 5 at its own least time", 1, "5", 200, "6"},
  };
  for (auto& k : steps) {
    s.clock.Advance(std::chrono::seconds(k.advance));
    auto a = c.red.Post("insertLevelData", {{"Current_level", k.level}, {"Name", "Red Foxes"}});
    EXPECT_EQ(a.status, k.status) << k.what << ": " << a.text;
    if (k.status == 200) {
      EXPECT_EQ(a.body["Current_level"], std::to_string(std::stoi(k.level) + 1)) << k.what;
    } else {
      EXPECT_TRUE(a.body["message"].is_string()) << k.what << ": the refusal's key";
      EXPECT_FALSE(a.body.contains("Current_level")) << k.what;
    }
    EXPECT_EQ(Level(s, "Red Foxes"), k.teamLevel) << k.what;
  }
  auto tooSoon = c.red.Post("insertLevelData", {{"Current_level", "6"}, {"Name", "Red Foxes"}});
  EXPECT_EQ(tooSoon.body["message"], "Too soon after the previous level: try again in 30 seconds.");

  // Blue Whales, marked, report level 4 long after the start; Green Owls level 9, unmarked.
  Command(s, {"mark", "Blue Whales"});
  ASSERT_EQ(Report(c.blue, "Blue Whales", "4"), 200);
  ASSERT_EQ(Report(c.green, "Green Owls", "9"), 200);
  EXPECT_EQ(Command(s, {"suspicious"}),
            "team Red Foxes  level 4  took 30 s  at 2022-12-18 12:30:30\n"
            "team Blue Whales  level 4  took 1950 s  at 2022-12-18 12:32:30  marked\n"
            "team Red Foxes  level 5  took 120 s  at 2022-12-18 12:32:30\n");
  EXPECT_EQ(Command(s, {"suspicious", "--under", "60"}),
            "team Red Foxes  level 4  took 30 s  at 2022-12-18 12:30:30\n"
            "team Blue Whales  level 4  took 1950 s  at 2022-12-18 12:32:30  marked\n");

  // Undone: Red Foxes back at 4, logged; the reports of 4 and 5 no longer stand.
  EXPECT_EQ(Command(s, {"set-level", "Red Foxes", "4"}), "team Red Foxes at level 4 (was 6)\n");
  EXPECT_EQ(Level(s, "Red Foxes"), "4");
  auto audit = ConsoleStore(*s.store).AuditLog(10, "Red Foxes");
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit.front().action, "level set");
  EXPECT_EQ(audit.front().before, "level 6");
  EXPECT_EQ(audit.front().after, "level 4");
  Command(s, {"unmark", "Blue Whales"});
  EXPECT_EQ(Command(s, {"suspicious"}), "");
  // Played again, level 4 counts from the team's level 3, long ago.
  EXPECT_EQ(Report(c.red, "Red Foxes", "4"), 200);
  EXPECT_EQ(Level(s, "Red Foxes"), "5");
}

TEST(Riddles, ServedPerLevelWithPictureAndCodes) {
  TestServer s;
  s.store->SetTeamLevel("Blue Whales", 11);
  Captains c(s);
  std::set<std::string> payloads;
  for (int level = 4; level <= 10; ++level) {
    auto a = c.blue.Post("sendRiddle", {{"id", "2"}, {"level", std::to_string(level)}});
    ASSERT_EQ(a.status, 200) << a.text;
    const Json& r = a.body["Riddles"];
    std::vector<std::string> keys;
    for (auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "Question", "Image", "Answer", "QRCodeData"}));
    std::string answer = r["Answer"], qr = r["QRCodeData"];
    EXPECT_EQ(qr, "R" + r["id"].get<std::string>() + "_" + answer);
    EXPECT_EQ(answer.size(), 8u);
    EXPECT_TRUE(payloads.insert(qr).second) << "each level has its own riddle";

    std::string image = r["Image"];
    std::string origin = "http://127.0.0.1:" + std::to_string(s.port);
    ASSERT_EQ(image.rfind(origin + "/", 0), 0u) << image;
    auto pic = c.blue.Get(image.substr(origin.size()));
    ASSERT_EQ(pic.status, 200);
    int w, h, n;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(pic.text.data()),
                                              static_cast<int>(pic.text.size()), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << "a PNG the client can decode";
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    stbi_image_free(px);
  }
  // The riddle is the signed-in team's, whatever id the form carries.
  auto byLevel = c.blue.Post("sendRiddle", {{"id", ""}, {"level", "6"}});
  auto other = c.blue.Post("sendRiddle", {{"id", "1"}, {"level", "6"}});
  EXPECT_EQ(byLevel.status, 200);
  EXPECT_EQ(byLevel.body, other.body);
  for (const char* bad : {"3", "11", "", "x"})
    EXPECT_EQ(c.blue.Post("sendRiddle", {{"id", "2"}, {"level", bad}}).status, 400);
  EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/riddles/999.png").status, 404);
  EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/riddles/..%2F..%2Fetc%2Fpasswd.png").status, 404);
}

TEST(Riddles, ImageAddressFollowsTheHostTheClientUsed) {
  TestServer s;
  Device c(s);
  ASSERT_EQ(c.SignIn("9000000102").status, 200);
  auto r = c.Post("sendRiddle", {{"id", ""}, {"level", "4"}}, {{"Host", "hunt.local:9443"}});
  EXPECT_EQ(r.body["Riddles"]["Image"], "http://hunt.local:9443/zindra2_0_Vivaza/public/riddles/19.png");
  auto r2 = c.Post("sendRiddle", {{"id", ""}, {"level", "4"}}, {{"Host", "x\"/><script>"}});
  EXPECT_EQ(r2.body["Riddles"]["Image"],
            "http://127.0.0.1:" + std::to_string(s.port) + "/zindra2_0_Vivaza/public/riddles/19.png");
}

TEST(Riddles, SeveralOnOneLevelAreSharedOutByTeam) {
  TestServer s;
  s.store->AddRiddle(5, "A second riddle for level five.", "ALT5CODE", {});
  s.store->SetTeamLevel("Red Foxes", 5);
  s.store->SetTeamLevel("Blue Whales", 5);
  Captains c(s);
  auto a = c.red.Post("sendRiddle", {{"id", "1"}, {"level", "5"}});
  auto b = c.blue.Post("sendRiddle", {{"id", "2"}, {"level", "5"}});
  EXPECT_NE(a.body["Riddles"]["id"], b.body["Riddles"]["id"]);
  EXPECT_EQ(a.body, c.red.Post("sendRiddle", {{"id", "1"}, {"level", "5"}}).body) << "stable per team";
}

// A riddle goes to a signed-in player of a team that has reached its level.
TEST(Riddles, OnlyUpToTheSignedInTeamsLevel) {
  TestServer s;
  Captains c(s);  // Blue Whales at 4, Green Owls at 9
  Device member(s, "member"), loner(s, "loner"), stranger(s, "stranger");
  ASSERT_EQ(member.SignIn("9000000204").status, 200);  // Blue Whales, slot 3
  ASSERT_EQ(loner.SignIn("9000000120").status, 200);   // no team
  struct Case {
    const char* what;
    Device* device;
    std::string level;
    int status;
  } cases[] = {
      {"the team's level", &c.blue, "4", 200},
      {"a member, the team's level", &member, "4", 200},
      {"one level ahead", &c.blue, "5", 403},
      {"the last level, asked early", &member, "10", 403},
      {"levels already passed", &c.green, "5", 200},
      {"the team's own level", &c.green, "9", 200},
      {"no team", &loner, "4", 403},
      {"no session", &stranger, "4", 401},
  };
  for (auto& k : cases) {
    auto a = k.device->Post("sendRiddle", {{"id", "3"}, {"level", k.level}});
    EXPECT_EQ(a.status, k.status) << k.what << ": " << a.text;
    EXPECT_EQ(a.body.contains("Riddles"), k.status == 200) << k.what;
  }
}

// A riddle's picture as a stranger, a player behind or ahead, a trial team
// and anyone before the event would ask for it; ids run in sequence.
TEST(RiddlePictures, OnlyForASignedInPlayerOfATeamThatPlaysItOnceTheEventHasBegun) {
  TestServer s;
  const long long second = s.store->AddRiddle(4, "A second riddle for level four.", "ALT4CODE", {});
  s.clock.Set(At("2022-12-16 10:00:00"));
  ASSERT_EQ(s.Post("CreateSPTestTeam", {{"TeamName", "Practice Pals"}, {"p1Phone", "9000000121"}}).status,
            200);
  s.store->SetTeamLevel("Practice Pals", 5);
  s.clock.Set(At("2022-12-18 12:30:00"));
  Captains c(s);  // Blue Whales (team 2) at 4, Green Owls at 9, Red Foxes at 1
  Device member(s, "member"), loner(s, "loner"), trial(s, "trial"), stranger(s, "stranger");
  ASSERT_EQ(member.SignIn("9000000204").status, 200);  // Blue Whales, slot 3
  ASSERT_EQ(loner.SignIn("9000000120").status, 200);   // no team
  ASSERT_EQ(trial.SignIn("9000000121").status, 200);
  const std::string practice = trial.Post("sendRiddle", {{"id", "1"}, {"level", "5"}}).body["Riddles"]["id"];
  auto path = [](auto id) { return "/zindra2_0_Vivaza/public/riddles/" + std::to_string(id) + ".png"; };
  const std::string practicePath = "/zindra2_0_Vivaza/public/riddles/" + practice + ".png";
  struct Case {
    const char* what;
    Device* device;
    std::string path;
    int status;
  } cases[] = {
      {"the team's level, its captain", &c.blue, path(19), 200},
      {"the team's level, a member", &member, path(19), 200},
      {"a passed level", &c.green, path(22), 200},
      {"one level ahead", &c.blue, path(20), 403},
      {"the last level, asked early", &member, path(25), 403},
      {"a team at level 1", &c.red, path(19), 403},
      {"the other riddle of the level, another team's", &c.blue, path(second), 403},
      {"no team", &loner, path(19), 403},
      {"no session", &stranger, path(19), 401},
      {"no session, every riddle", &stranger, path(25), 401},
      {"a trial team, the event's riddle of its level", &trial, path(20), 403},
      {"a trial team, its practice card", &trial, practicePath, 200},
      {"an event team, a practice card", &c.green, practicePath, 403},
      {"no such riddle", &c.blue, path(999), 404},
  };
  for (auto& k : cases) {
    auto a = k.device->Get(k.path);
    EXPECT_EQ(a.status, k.status) << k.what << ": " << (a.status == 200 ? "" : a.text);
    if (a.status != 200) {
      EXPECT_TRUE(a.body["message"].is_string()) << k.what;
    }
  }
  auto raw = s.Client().Get(path(19).c_str(), {{"Cookie", sessionCookie + "=" + c.blue.cookie}});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(raw->get_header_value("Cache-Control"), "private, no-store") << "no shared cache keeps it";

  s.clock.Set(At("2022-12-18 12:00:00"));
  auto early = c.green.Get(path(19));
  EXPECT_EQ(early.status, 403) << "nothing before the event, not even a passed level";
  EXPECT_EQ(early.body.value("message", ""), "The event has not started.");
  s.store->SetTrialPlay(false);
  s.clock.Set(At("2022-12-18 12:30:00"));
  EXPECT_EQ(trial.Get(practicePath).status, 403) << "no trial play, no practice card";
}

TEST(TimeService, FollowsTheEventClock) {
  TestServer s;
  auto a = s.Get("/zindra2_0_test/public/api/getCurrentTime");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, Json::parse(R"({"time":"2022-12-18 12:30:00"})"));
  s.clock.Advance(std::chrono::seconds(90) + std::chrono::milliseconds(250));
  EXPECT_EQ(s.Get("/zindra2_0_test/public/api/getCurrentTime").body["time"], "2022-12-18 12:31:30");

  auto pub = s.Get("/api/Time/current/coordinate?latitude=22.5726&longitude=88.3639");
  EXPECT_EQ(pub.status, 200);
  EXPECT_EQ(pub.body.begin().key(), "dateTime");
  EXPECT_EQ(pub.body["dateTime"], "2022-12-18T12:31:30.2500000");
  EXPECT_EQ(s.Get("/api/Time/current/coordinate").status, 200);
  EXPECT_EQ(s.Get("/api/Time/current/coordinate?latitude=north&longitude=88").status, 400);
  EXPECT_EQ(s.Get("/api/Time/current/coordinate?latitude=95&longitude=88").status, 400);
}

TEST(Leaderboard, RanksByLevelThenByWhoGotThereFirst) {
  TestServer s;
  Captains c(s);
  s.clock.Advance(std::chrono::minutes(1));
  ASSERT_EQ(Report(c.night, "Night Hawks", "3"), 200);
  s.clock.Advance(std::chrono::minutes(1));
  ASSERT_EQ(Report(c.red, "Red Foxes", "3"), 200);
  s.clock.Advance(std::chrono::minutes(1));
  ASSERT_EQ(Report(c.red, "Red Foxes", "4"), 200);
  s.clock.Advance(std::chrono::minutes(1));
  ASSERT_EQ(Report(c.blue, "Blue Whales", "4"), 200);
  // Green Owls 9; Red Foxes 5 since 12:33; Blue Whales 5 since 12:34; Night Hawks 4.
  auto board = s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json");
  ASSERT_EQ(board.status, 200);
  std::vector<std::string> order;
  for (auto& t : board.body["teams"]) order.push_back(t["name"]);
  EXPECT_EQ(order, (std::vector<std::string>{"Green Owls", "Red Foxes", "Blue Whales", "Night Hawks"}));
  EXPECT_EQ(board.body["teams"][1]["since"], "2022-12-18 12:33:00");

  auto page = s.Get("/zindra2_0_Vivaza/public/admin/leaderboardview");
  ASSERT_EQ(page.status, 200);
  const std::string& html = page.text;
  EXPECT_LT(html.find("Green Owls"), html.find("Red Foxes"));
  EXPECT_LT(html.find("Red Foxes"), html.find("Blue Whales"));
  EXPECT_LT(html.find("Blue Whales"), html.find("Night Hawks"));
  EXPECT_NE(html.find("leaderboard.json"), std::string::npos) << "refreshes itself";
  EXPECT_NE(html.find("setInterval"), std::string::npos);
  for (const char* outside : {"src=\"http", "href=\"http", "<link", "@import", "//cdn", "src=\"//"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST(Pages, ResetAndUpdatePagesAreSelfContained) {
  TestServer s;
  for (const char* path : {"/ZindraPassReset/", "/ZindraPassReset", "/home", "/live"}) {
    auto c = s.Client();
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_NE(r->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_EQ(r->body.find("http"), std::string::npos) << path << " names no outside address";
    EXPECT_NE(r->body.find("</html>"), std::string::npos);
  }
}

}  // namespace
}  // namespace server::test
