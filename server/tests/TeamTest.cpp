/*
 * Tests team registration and roster changes over HTTP, from the posted form to the stored team.
 * Each test starts its own server, moves its clock into the registration window, posts forms and
 * checks the status together with the exact keys of the reply. What was stored is read back
 * through other endpoints, chiefly a login, whose reply carries the roster. The clock decides what
 * is allowed, and a case table runs against one server, so a case that succeeds can change what
 * later ones meet.
 */
#include "Device.h"

namespace server::test {
namespace {

// Teams register, and change their players, only while registration is open.
void OpenRegistration(TestServer& s) { s.clock.Set(At("2022-12-16 10:00:00")); }

// The form the client posts: slots above the count carry "NA".
httplib::Params TeamForm(const std::string& name, std::vector<std::pair<std::string, std::string>> players,
                         bool withNames = true, std::string count = "") {
  // The count follows the list unless a case passes its own, which lets it contradict the slots:
  // two players with "6" post pCount 6 beside five slots, three of them NA.
  httplib::Params f{{"TeamName", name}, {"pCount", count.empty() ? std::to_string(players.size()) : count}};
  for (size_t k = 1; k <= 5; ++k) {
    bool has = k <= players.size();
    std::string p = "p" + std::to_string(k);
    // Without names the fields are left out altogether, not sent empty; ValidateTeamData accepts
    // such a form, while createAppProfTeamUnity refuses an empty name.
    if (withNames) f.emplace(p + "Name", has ? players[k - 1].first : "NA");
    f.emplace(p + "Phone", has ? players[k - 1].second : "NA");
  }
  return f;
}

// Gives the keys in the object's own order, so expected lists must be written in that order, such
// as "TE" before "p1". A reply that is not an object gives an empty list, which fails the
// comparison and lets the other cases run.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> keys;
  if (j.is_object())
    for (auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

// A name or number already in use gives 409 and malformed input 400; when both occur, 400 wins. In
// the last case Red Foxes is taken and 9000000201 is in a team, but "12" is no phone number, so
// the reply is 400 and still lists TE, p1 and p2 together.
TEST(TeamValidation, RulesAndTheKeysOfEachRefusal) {
  TestServer s;
  OpenRegistration(s);
  // Phones are compared after being brought to one form: 9111100001 and +919111100001 are the same
  // number, and the repeat is reported at the later slot, p2.
  struct Case {
    const char* what;
    httplib::Params form;
    int status;
    std::vector<std::string> keys;
  } cases[] = {
      {"valid", TeamForm("Comets", {{"A", "9111100001"}, {"B", "+919111100002"}}, false), 200, {"message"}},
      {"five players",
       TeamForm("Comets",
                {{"A", "9111100001"},
                 {"B", "9111100002"},
                 {"C", "9111100003"},
                 {"D", "9111100004"},
                 {"E", "9111100005"}},
                false),
       200,
       {"message"}},
      {"name taken, any case",
       TeamForm("blue whales", {{"A", "9111100001"}, {"B", "9111100002"}}, false),
       409,
       {"TE"}},
      {"empty name", TeamForm("", {{"A", "9111100001"}, {"B", "9111100002"}}, false), 400, {"TE"}},
      {"name too long",
       TeamForm(std::string(41, 'x'), {{"A", "9111100001"}, {"B", "9111100002"}}, false),
       400,
       {"TE"}},
      {"one player", TeamForm("Comets", {{"A", "9111100001"}}, false), 400, {"TE"}},
      {"six players",
       TeamForm("Comets", {{"A", "9111100001"}, {"B", "9111100002"}}, false, "6"),
       400,
       {"TE"}},
      {"count not a number",
       TeamForm("Comets", {{"A", "9111100001"}, {"B", "9111100002"}}, false, "2 "),
       400,
       {"TE"}},
      {"bad phone", TeamForm("Comets", {{"A", "9111100001"}, {"B", "91111"}}, false), 400, {"p2"}},
      {"same phone in two forms",
       TeamForm("Comets", {{"A", "9111100001"}, {"B", "+919111100001"}}, false),
       400,
       {"p2"}},
      {"player in a team",
       TeamForm("Comets", {{"A", "9111100001"}, {"B", "9000000203"}, {"C", "9000000101"}}, false),
       409,
       {"p2", "p3"}},
      {"free account joins",
       TeamForm("Comets", {{"A", "9000000120"}, {"B", "9000000121"}}, false),
       200,
       {"message"}},
      {"several at once",
       TeamForm("Red Foxes", {{"A", "12"}, {"B", "9000000201"}}, false),
       400,
       {"TE", "p1", "p2"}},
  };
  // All cases share one server, and several of them accept the name Comets and the number
  // 9111100001 in turn. That works only because the check reserves neither; otherwise the later
  // ones would answer 409.
  for (auto& c : cases) {
    auto a = s.Post("ValidateTeamData", c.form);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    EXPECT_EQ(Keys(a.body), c.keys) << c.what << ": " << a.text;
  }
}

// The first player posted becomes the captain: the login shows that account in Team_player1 and
// its id, 120, as the team's User_id.
TEST(TeamCreation, CreatesTheRosterWithTheCaptainFirst) {
  TestServer s;
  OpenRegistration(s);
  // Three spellings of a phone are posted: ten digits, digits with a space, and the +91 form.
  // Slots 2 and 3 must read back in the last form, so "91111 00002" becomes +919111100002.
  auto a = s.Post(
      "createAppProfTeamUnity",
      TeamForm("Comets", {{"Sana", "9000000120"}, {"New One", "91111 00002"}, {"New Two", "+919111100003"}}));
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_TRUE(a.body["teamSuccess"].is_string());

  auto login =
      s.Post("loginUnity", {{"Phone", "+919000000120"}, {"Password", demoPassword}, {"DeviceID", "d"}});
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body["user"]["Team_name"], "Comets");
  EXPECT_EQ(login.body["user"]["Team_position"], "Team_player1");
  EXPECT_EQ(login.body["team"]["User_id"], "120");
  EXPECT_EQ(login.body["team"]["Current_level"], "1");
  EXPECT_EQ(login.body["team"]["Team_player2"], "+919111100002");
  EXPECT_EQ(login.body["team"]["Team_player3"], "+919111100003");
  EXPECT_EQ(login.body["team"]["Team_player4"], "NA");
  EXPECT_EQ(login.body["tDetails"]["tp1Name"], "Sana Iqbal") << "an account keeps its own name";
  // Slot 2's number has no account name to keep, so the posted one is stored; slot 1 posted "Sana"
  // and kept "Sana Iqbal".
  EXPECT_EQ(login.body["tDetails"]["tp2Name"], "New One");

  // The same team again, or its players in another team, is refused with teamError.
  struct Case {
    httplib::Params form;
    int status;
  } again[] = {
      {TeamForm("comets", {{"X", "9111100008"}, {"Y", "9111100009"}}), 409},
      {TeamForm("Others", {{"X", "9111100008"}, {"Y", "9111100002"}}), 409},
      {TeamForm("Others", {{"", "9111100008"}, {"Y", "9111100009"}}), 400},
      {TeamForm("Others", {{"X", "9111100008"}}), 400},
  };
  // Each form has one reason to be refused: the name in another case, 9111100002 from the team
  // just made, an empty player name, a single player. Creation puts these under teamError, where
  // the check would use TE or the slot's key.
  for (auto& c : again) {
    auto r = s.Post("createAppProfTeamUnity", c.form);
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_EQ(Keys(r.body), std::vector<std::string>{"teamError"}) << r.text;
  }
}

TEST(TeamCreation, HostileNamesAreStoredAsPlainText) {
  TestServer s;
  OpenRegistration(s);
  const std::string name = "x'); DROP TABLE teams;--";
  ASSERT_EQ(
      s.Post("createAppProfTeamUnity", TeamForm(name, {{"<b>A</b>", "9111100001"}, {"B\"", "9111100002"}}))
          .status,
      200);
  // Finding the team by the same name shows that it was stored whole, quote included; the Red
  // Foxes lookup then shows that the other teams are still there.
  auto level = s.Post("getTeamcurrentlevelUnity", {{"TeamName", name}});
  EXPECT_EQ(level.status, 200) << level.text;
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Red Foxes"}}).status, 200)
      << "teams table intact";
  auto page = s.Get("/zindra2_0_Vivaza/public/admin/leaderboardview");
  // The page must carry the apostrophe as a character reference. The rest of the name has nothing
  // that HTML treats specially, so it appears unchanged.
  EXPECT_NE(page.text.find("x&#39;); DROP TABLE teams;--"), std::string::npos);
  // Both numbers are new, so the 400 can only come from the line break in the name.
  EXPECT_EQ(
      s.Post("createAppProfTeamUnity", TeamForm("Bad\nName", {{"A", "9111100003"}, {"B", "9111100004"}}))
          .status,
      400);
}

// Lengths are counted in characters, and every refusal of the registration
// endpoints carries the key their screens show ("TE", "teamError").
TEST(TeamCreation, LengthsInCharactersAndRefusalsUnderTheScreensKeys) {
  ServerOptions small;
  // This size lets the cases tell two limits apart: one field of 5000 characters fits in 16384
  // bytes and meets the field limit, while six pads of 4000 make 24000 bytes and meet the body
  // limit, which answers 413.
  small.maxBody = 16 * 1024;
  small.rateLimit = 0;
  TestServer s(small);
  OpenRegistration(s);
  auto repeat = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const std::string devanagari = "\u0915";  // one character, three bytes
  const std::string fox = "\U0001F98A";     // one character, four bytes
  struct Case {
    const char* what;
    std::string endpoint;
    httplib::Params form;
    int status;
    std::string key;
  } cases[] = {
      {"team name of 40 Devanagari letters", "ValidateTeamData",
       TeamForm(repeat(devanagari, 40), {{"A", "9111100001"}, {"B", "9111100002"}}, false), 200, "message"},
      {"team name of 41 Devanagari letters", "ValidateTeamData",
       TeamForm(repeat(devanagari, 41), {{"A", "9111100001"}, {"B", "9111100002"}}, false), 400, "TE"},
      {"player name of 61 emoji", "createAppProfTeamUnity",
       TeamForm("Foxes", {{repeat(fox, 61), "9111100001"}, {"B", "9111100002"}}), 400, "teamError"},
      {"phone over the field limit", "ValidateTeamData",
       TeamForm("Foxes", {{"A", "9111100001"}, {"B", std::string(5000, '9')}}, false), 400, "TE"},
      {"name over the field limit", "createAppProfTeamUnity",
       TeamForm("Foxes", {{std::string(5000, 'n'), "9111100001"}, {"B", "9111100002"}}), 400, "teamError"},
      {"body over the limit", "createAppProfTeamUnity",
       [&] {
         auto f = TeamForm("Foxes", {{"A", "9111100001"}, {"B", "9111100002"}});
         for (int i = 0; i < 6; ++i) f.emplace("pad" + std::to_string(i), std::string(4000, 'x'));
         return f;
       }(),
       413, "teamError"},
      {"trial team name over the field limit",
       "CreateSPTestTeam",
       {{"TeamName", std::string(5000, 't')}, {"p1Phone", "9000000120"}},
       400,
       "teamError"},
      {"roster change keeps message",
       "editAppProfTeamUnity",
       {{"TeamName", "Red Foxes"},
        {"TeamPosition", "Team_player2"},
        {"oldPhone", "+919000000201"},
        {"newPhone", "9111100009"},
        {"pName", std::string(5000, 'n')},
        {"DelPlayer", "N"}},
       400,
       "message"},
  };
  // No one signs in here, yet the roster change answers 400 and not the 401 that a missing session
  // gives in RosterChanges: the field limit is applied first. Even the 413 must carry the
  // endpoint's key in a JSON body.
  for (auto& c : cases) {
    auto a = s.Post(c.endpoint, c.form);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    EXPECT_EQ(Keys(a.body), std::vector<std::string>{c.key}) << c.what << ": " << a.text;
  }
  // The longest names allowed, 40 characters for a team and 60 for a player, are 120 and 240 bytes
  // here, so a limit counted in bytes would refuse them. The creation also reuses 9111100001 from
  // the refused forms, which must therefore have stored nothing.
  const std::string team = repeat(devanagari, 40), player = repeat(fox, 60);
  auto made = s.Post("createAppProfTeamUnity", TeamForm(team, {{player, "9111100001"}, {"B", "9111100002"}}));
  ASSERT_EQ(made.status, 200) << made.text;
  auto level = s.Post("getTeamcurrentlevelUnity", {{"TeamName", team}});
  EXPECT_EQ(level.status, 200) << level.text;
}

TEST(TestTeam, OnePlayerTrialTeamsStayOffTheLeaderboard) {
  TestServer s;
  OpenRegistration(s);
  EXPECT_EQ(s.Post("ValidateSPTestTeam", {{"TeamName", "Trial"}, {"p1Phone", "9111100001"}}).status, 200);
  // The check above did not reserve the name: this second one, with the number of the Red Foxes'
  // captain, reports only p1 and no TE.
  auto taken = s.Post("ValidateSPTestTeam", {{"TeamName", "Trial"}, {"p1Phone", "9000000101"}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(Keys(taken.body), std::vector<std::string>{"p1"});
  auto made = s.Post("CreateSPTestTeam", {{"TeamName", "Trial"}, {"p1Phone", "9111100001"}});
  EXPECT_EQ(made.status, 200);
  EXPECT_TRUE(made.body["teamSuccess"].is_string());
  // The number is a new one, so it is the name, taken since the creation above, that causes the
  // teamError.
  EXPECT_EQ(
      s.Post("CreateSPTestTeam", {{"TeamName", "Trial"}, {"p1Phone", "9111100002"}}).body.count("teamError"),
      1u);
  auto board = s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json");
  for (auto& t : board.body["teams"]) EXPECT_NE(t["name"], "Trial");
}

// Old phones arrive with +91 in front even when they already have it or the slot is empty, so
// "+91+919000000203" has to be read as +919000000203 and "+91NA" as no player. pCount includes the
// captain, whose slot is not posted: 5 stands for slots 2 to 5.
TEST(RosterCheck, ReportsEachSlotAndAcceptsDoublyPrefixedOldPhones) {
  TestServer s;
  OpenRegistration(s);
  Device captain(s);
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  // Blue Whales: slot 2 +919000000203, slot 3 ...204, slot 4 ...205, slot 5 empty.
  auto a = captain.Post("ValidateNewTeamData", {{"TeamName", "Blue Whales"},
                                          {"pCount", "5"},
                                          {"oldP2Phone", "+91+919000000203"},
                                          {"newP2Phone", "+919000000203"},
                                          {"oldP3Phone", "+91+919000000204"},
                                          {"newP3Phone", "+919000000120"},
                                          {"oldP4Phone", "+91+919000000205"},
                                          {"newP4Phone", "+919111100001"},
                                          {"oldP5Phone", "+91NA"},
                                          {"newP5Phone", "+919000000205"}});
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["pCount"], Json::parse(R"({"pCount":"5"})"));
  // The key tells what the new number is: in this team already, an account without a team, or no
  // player yet. Slot 5 is offered 9000000205, which slot 4 holds, and that still counts as the
  // same team. The spelling matters to the letter: p3existNnoteam has a small e where
  // p3ExistNtaken has a capital.
  EXPECT_EQ(Keys(a.body["p2"]), std::vector<std::string>{"p2ExistNsame"});
  EXPECT_EQ(Keys(a.body["p3"]), std::vector<std::string>{"p3existNnoteam"});
  EXPECT_EQ(Keys(a.body["p4"]), std::vector<std::string>{"p4NonPlayer"});
  EXPECT_EQ(Keys(a.body["p5"]), std::vector<std::string>{"p5ExistNsame"});

  // Slots 2 and 3 both name players of other teams; the 409 must report both and not stop at the
  // first.
  auto taken = captain.Post("ValidateNewTeamData", {{"TeamName", "Blue Whales"},
                                              {"pCount", "3"},
                                              {"oldP2Phone", "+91+919000000203"},
                                              {"newP2Phone", "+919000000201"},
                                              {"oldP3Phone", "+91+919000000204"},
                                              {"newP3Phone", "+919000000206"}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(Keys(taken.body["p2"]), std::vector<std::string>{"p2ExistNtaken"});
  EXPECT_EQ(Keys(taken.body["p3"]), std::vector<std::string>{"p3ExistNtaken"});

  EXPECT_EQ(captain.Post("ValidateNewTeamData", {{"TeamName", "Nobody"},
                                           {"pCount", "2"},
                                           {"oldP2Phone", "+91NA"},
                                           {"newP2Phone", "+919111100001"}})
                .status,
            404);
  // The captain's slot is not in the form, so the server has to bring that number into the
  // comparison itself.
  EXPECT_EQ(captain.Post("ValidateNewTeamData", {{"TeamName", "Blue Whales"},
                                           {"pCount", "2"},
                                           {"oldP2Phone", "+91NA"},
                                           {"newP2Phone", "+91+919000000102"}})
                .status,
            400)
      << "the captain's own number is a repeat";
}

// The slot is not held to 1 to 5, so a case can post Team_player6 and expect the 400.
httplib::Params Change(const std::string& team, int slot, const std::string& oldPhone,
                       const std::string& newPhone, const std::string& name) {
  return {{"TeamName", team},     {"TeamPosition", "Team_player" + std::to_string(slot)},
          {"oldPhone", oldPhone}, {"newPhone", newPhone},
          {"pName", name},        {"DelPlayer", "N"}};
}

// Reads the Blue Whales as stored, through a fresh login of their captain. This leaves the session
// of the test's own device working: PlayerRemoval and RosterChanges go on posting with it
// afterwards.
Json Roster(TestServer& s) {
  auto login =
      s.Post("loginUnity", {{"Phone", "+919000000102"}, {"Password", demoPassword}, {"DeviceID", "d"}});
  return login.body;
}

// The cases run in order on one team and accepted changes last: slot 5 gets 9111100005, then slot
// 3 passes from 9000000204 to 9000000121. The old phone is the sender's view of the slot; when it
// does not match the stored one, as in the stale case, the answer is 409.
TEST(PlayerChange, ReplacesOneSlotAndKeepsTheRules) {
  TestServer s;
  OpenRegistration(s);
  struct Case {
    const char* what;
    httplib::Params form;
    int status;
    const char* key;
  } cases[] = {
      {"new number", Change("Blue Whales", 5, "NA", "9111100005", "Fresh Face"), 200, "pNonPlayer"},
      {"free account", Change("Blue Whales", 3, "+919000000204", "+919000000121", "Dev"), 200,
       "pexistNnoteam"},
      {"already here", Change("Blue Whales", 4, "+919000000205", "9000000203", "Kiran"), 200, "pExistNsame"},
      {"other team", Change("Blue Whales", 4, "+919000000205", "9000000201", "Ravi"), 409, "pExistNtaken"},
      {"stale old phone", Change("Blue Whales", 2, "+919000000999", "9111100006", "X"), 409, "message"},
      {"captain", Change("Blue Whales", 1, "+919000000102", "9111100006", "X"), 400, "message"},
      {"bad position", Change("Blue Whales", 6, "NA", "9111100006", "X"), 400, "message"},
      {"bad phone", Change("Blue Whales", 2, "+919000000203", "12345", "X"), 400, "message"},
      {"empty name", Change("Blue Whales", 2, "+919000000203", "9111100006", ""), 400, "message"},
      {"no such team", Change("Nobody", 2, "NA", "9111100006", "X"), 404, "message"},
  };
  Device captain(s);
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  for (auto& c : cases) {
    auto a = captain.Post("editAppProfTeamUnity", c.form);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.text;
    EXPECT_EQ(Keys(a.body), std::vector<std::string>{c.key}) << c.what << ": " << a.text;
  }
  Json r = Roster(s);
  EXPECT_EQ(r["team"]["Team_player5"], "+919111100005");
  EXPECT_EQ(r["tDetails"]["tp5Name"], "Fresh Face");
  EXPECT_EQ(r["team"]["Team_player3"], "+919000000121");
  // Slot 4 was offered 9000000203, which slot 2 holds. The answer was 200 with pExistNsame, but
  // the slot keeps its player, or one number would stand in two slots.
  EXPECT_EQ(r["team"]["Team_player4"], "+919000000205");
  // The replaced player is free again and may join another team.
  EXPECT_EQ(
      s.Post("ValidateTeamData", TeamForm("Newcomers", {{"Z", "9000000204"}, {"Y", "9111100007"}}, false))
          .status,
      200);
}

// Slot 2 is refused even with its right number, which keeps a team at the two players that
// registration asks for.
TEST(PlayerRemoval, RemovesSlotsThreeToFiveOnly) {
  TestServer s;
  OpenRegistration(s);
  Device captain(s);
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  // Posts one removal as the signed-in captain. The number is checked against the slot: 9000000204
  // sits in slot 3, so naming it at slot 4 gives 409, while the empty slot 5 gives 404.
  auto del = [&](int slot, const std::string& phone, const std::string& team = "Blue Whales") {
    return captain.Post(
        "editDelPlayerUnity",
        {{"TeamName", team}, {"TeamPosition", "Team_player" + std::to_string(slot)}, {"Phone", phone}});
  };
  EXPECT_EQ(del(2, "+919000000203").status, 400);
  EXPECT_EQ(del(4, "+919000000204").status, 409) << "the number is not the one at that position";
  EXPECT_EQ(del(5, "+919000000205").status, 404) << "empty position";
  EXPECT_EQ(del(4, "+919000000205", "Nobody").status, 404);
  auto ok = del(4, "+919000000205");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(Keys(ok.body), std::vector<std::string>{"pDeleted"});
  EXPECT_EQ(del(4, "+919000000205").status, 404) << "already removed";
  Json r = Roster(s);
  EXPECT_EQ(r["team"]["Team_player3"], "+919000000204");
  EXPECT_EQ(r["team"]["Team_player4"], "NA") << "slots do not move up";
  EXPECT_EQ(del(3, "+919000000204").status, 200);
  EXPECT_EQ(Roster(s)["team"]["Team_player3"], "NA");
}

// Only the team's captain, signed in, while registration is open, changes its players.
TEST(RosterChanges, RefusedToOthersAndOutsideTheRegistrationWindow) {
  TestServer s;
  OpenRegistration(s);
  // The four devices act separately against one server. The stranger never signs in, which is what
  // earns it 401; the others are known to the server and get 403.
  Device captain(s, "captain"), member(s, "member"), otherCaptain(s, "other"), stranger(s, "stranger");
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);
  ASSERT_EQ(member.SignIn("9000000203").status, 200);
  ASSERT_EQ(otherCaptain.SignIn("9000000101").status, 200);
  const auto change = Change("Blue Whales", 5, "NA", "9111100005", "Fresh Face");
  const httplib::Params removal{
      {"TeamName", "Blue Whales"}, {"TeamPosition", "Team_player4"}, {"Phone", "+919000000205"}};
  struct Case {
    const char* what;
    Device* device;
    const char* at;
    int status;
  } cases[] = {
      {"no session", &stranger, "2022-12-16 10:00:00", 401},
      {"a member", &member, "2022-12-16 10:00:00", 403},
      {"another team's captain", &otherCaptain, "2022-12-16 10:00:00", 403},
      {"the captain, at the registration's start", &captain, "2022-12-14 23:59:00", 403},
      {"the captain, at its end", &captain, "2022-12-17 23:59:00", 403},
      {"the captain, during the event", &captain, "2022-12-18 12:30:00", 403},
  };
  // The sign-ins were made inside the window and the clock then moves out of it. The captain must
  // still get 403 and not 401, so the session outlasts the window and the refusal is about the
  // time.
  for (auto& c : cases) {
    s.clock.Set(At(c.at));
    for (const char* endpoint : {"editAppProfTeamUnity", "editDelPlayerUnity"}) {
      // The endpoint is a plain C string, and == between two of those compares addresses; the
      // std::string makes it compare the text.
      auto a = c.device->Post(endpoint, std::string(endpoint) == "editDelPlayerUnity" ? removal : change);
      EXPECT_EQ(a.status, c.status) << c.what << ", " << endpoint << ": " << a.text;
      EXPECT_EQ(Keys(a.body), std::vector<std::string>{"message"}) << c.what << ": " << a.text;
    }
  }
  Json r = Roster(s);
  EXPECT_EQ(r["team"]["Team_player4"], "+919000000205");
  EXPECT_EQ(r["team"]["Team_player5"], "NA");

  // One second before the end the very same forms succeed, which shows that the refusals came from
  // the sender or the time and not from the form. The window leaves out both its ends: 23:59:00 is
  // refused on the 14th and on the 17th.
  s.clock.Set(At("2022-12-17 23:58:59"));
  EXPECT_EQ(captain.Post("editAppProfTeamUnity", change).status, 200);
  EXPECT_EQ(captain.Post("editDelPlayerUnity", removal).status, 200);
}

// Registration answers under the keys its screens show, and only while open.
TEST(Registration, RefusedOutsideItsWindowUnderEachScreensKey) {
  TestServer s;  // the event's clock: registration has ended
  // The trial number differs from the team's two, and each check stands before its creation in the
  // table. The last loop needs both: it runs all four in turn, and a check placed after its
  // creation would find the name taken.
  const auto full = TeamForm("Comets", {{"A", "9111100001"}, {"B", "9111100002"}});
  const httplib::Params trial{{"TeamName", "Trial"}, {"p1Phone", "9111100003"}};
  struct Case {
    const char* endpoint;
    httplib::Params form;
    const char* key;
  } cases[] = {
      {"ValidateTeamData", full, "TE"},
      {"createAppProfTeamUnity", full, "teamError"},
      {"ValidateSPTestTeam", trial, "TE"},
      {"CreateSPTestTeam", trial, "teamError"},
  };
  for (const char* at : {"2022-12-14 23:59:00", "2022-12-17 23:59:00", "2022-12-18 12:30:00"}) {
    s.clock.Set(At(at));
    for (auto& c : cases) {
      auto a = s.Post(c.endpoint, c.form);
      EXPECT_EQ(a.status, 403) << at << ", " << c.endpoint << ": " << a.text;
      EXPECT_EQ(Keys(a.body), std::vector<std::string>{c.key}) << at << ", " << c.endpoint;
    }
  }
  // The four teams of the test data are still the only ones listed, so the refused team form
  // stored nothing.
  EXPECT_EQ(s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json").body["teams"].size(), 4u);
  // One minute after the start, which is itself outside the window, the same forms pass.
  s.clock.Set(At("2022-12-15 00:00:00"));
  for (auto& c : cases) EXPECT_EQ(s.Post(c.endpoint, c.form).status, 200) << c.endpoint;
}

}  // namespace
}  // namespace server::test
