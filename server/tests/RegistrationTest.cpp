// Registration as a stranger would send it: a team registered by someone else cannot keep a
// player out of their own team or hold numbers for good, one network registers and checks only
// a few teams an hour, and the roster check answers only the captain who may change the roster.
#include "Device.h"
#include "ServerFixture.h"
#include "commands/Admin.h"
#include "console/ConsoleStore.h"

#include <set>
#include <sstream>

namespace server::test {
namespace {

// Two moments on either side of the close of registration: at the first the tests' teams are
// accepted, at the second even a captain's roster check is answered with 403.
const char* registration = "2022-12-16 10:00:00";
const char* eventDay = "2022-12-18 12:30:00";

// Runs the command in this process on the server's own store, with empty input, and returns what
// it printed. A non-zero result fails the test but does not stop it, so a command that is expected
// to fail has to call RunAdminCommand itself.
std::string Admin(HuntStore& store, std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunAdminCommand(store, args, in, out, err), 0) << err.str();
  return out.str();
}

// The registration form as the screen sends it: every slot above the count carries "NA".
httplib::Params TeamForm(const std::string& name, const std::vector<std::pair<std::string, std::string>>& players) {
  // Two players give pCount "2", real values in p1 and p2, and "NA" in p3 to p5. pCount comes from
  // the list itself, so a list longer than five would announce more players than the form carries.
  httplib::Params f{{"TeamName", name}, {"pCount", std::to_string(players.size())}};
  for (size_t k = 1; k <= 5; ++k) {
    const bool has = k <= players.size();
    const std::string p = "p" + std::to_string(k);
    // Slots count from 1 and the list from 0; the list is indexed only when the slot is filled.
    f.emplace(p + "Name", has ? players[k - 1].first : "NA");
    f.emplace(p + "Phone", has ? players[k - 1].second : "NA");
  }
  return f;
}

// Anything but an object gives an empty list. A key missing from a reply therefore fails the
// comparison, since indexing the reply with it yields null. Comparing whole lists also catches
// keys nobody expected.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> keys;
  if (j.is_object())
    for (auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST(Squatting, AStrangersTeamOnlyInvitesAccountHoldersAndTheirOwnTeamWinsAtSignIn) {
  // Starts without the demo data, so Ana and Bo are the only accounts. The other numbers in this
  // test belong to nobody with a password.
  TestServer s({}, TestServer::FastStore(), false);
  s.clock.Set(At(registration));
  s.store->AddPlayer("9555500001", "Ana", "", "ana-secret");
  s.store->AddPlayer("9555500002", "Bo", "", "bo-secret");
  Device stranger(s, "stranger"), ana(s, "ana"), bo(s, "bo");

  // Ahead of the real team a stranger registers both numbers: the usual reply, nothing taken.
  auto early = stranger.Post("createAppProfTeamUnity",
                             TeamForm("Early", {{"X", "9555500090"}, {"Ana", "9555500001"}, {"Bo", "9555500002"}}));
  ASSERT_EQ(early.status, 200) << early.text;
  EXPECT_TRUE(early.body["teamSuccess"].is_string());
  // Repeats Ana's and Bo's numbers from Early. Cy's number is new, because a number without an
  // account would be held by the first team that names it.
  const auto owls = TeamForm("Owls", {{"Ana", "9555500001"}, {"Bo", "9555500002"}, {"Cy", "9555500003"}});
  auto check = ana.Post("ValidateTeamData", owls);
  EXPECT_EQ(check.status, 200) << "an invitation keeps nobody out: " << check.text;
  auto made = ana.Post("createAppProfTeamUnity", owls);
  ASSERT_EQ(made.status, 200) << made.text;
  // rfind with position 0 matches only at the start, so this is a prefix test and the rest of the
  // message may vary.
  EXPECT_EQ(made.body["teamSuccess"].get<std::string>().rfind("Team Owls is registered.", 0), 0u) << made.text;
  ASSERT_FALSE(ana.registered.empty()) << "the registering phone is given a cookie: " << ana.setCookie;
  for (const char* attribute : {"; Path=/", "; HttpOnly", "; SameSite=Strict"})
    EXPECT_NE(ana.setCookie.find(attribute), std::string::npos) << attribute << ": " << ana.setCookie;
  // After it the stranger invites Ana again, to a newer team.
  ASSERT_EQ(stranger.Post("createAppProfTeamUnity", TeamForm("Late", {{"Ana", "9555500001"}, {"Y", "9555500091"}}))
                .status,
            200);

  // Ana signs in on the phone she registered from: her own registration wins.
  auto a = ana.SignIn("9555500001", "ana-secret");
  // Three teams name Ana by now: Early, Owls and Late. Neither the oldest nor the newest may win,
  // so Owls in the middle shows that order of registration does not decide.
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["user"]["Team_name"], "Owls");
  EXPECT_EQ(a.body["user"]["Team_position"], "Team_player1");
  // Numbers go in with ten digits and come back with the country prefix: 9555500002 is returned as
  // +919555500002.
  EXPECT_EQ(a.body["team"]["Team_player2"], "+919555500002") << "the invited player is on the roster";
  EXPECT_EQ(a.body["tDetails"]["tp2Name"], "Bo");
  // Bo signs in on his own phone: the team whose captain has signed in wins over the stranger's.
  auto b = bo.SignIn("9555500002", "bo-secret");
  // Bo's phone registered nothing, so only Ana's earlier sign-in can favour Owls over Early.
  // Signing Bo in before Ana would test a different case.
  ASSERT_EQ(b.status, 200) << b.text;
  EXPECT_EQ(b.body["user"]["Team_name"], "Owls");
  EXPECT_EQ(b.body["user"]["Team_position"], "Team_player2");
  EXPECT_EQ(b.body["team"]["Team_player1"], "+919555500001");

  // Members now: a registration naming them is refused as for anyone in a team.
  auto third = stranger.Post("ValidateTeamData", TeamForm("Third", {{"Ana", "9555500001"}, {"Bo", "9555500002"}}));
  // The same two numbers passed the check for Owls while they were only invited. Each refused slot
  // gets its own key, so both players must be named.
  EXPECT_EQ(third.status, 409) << third.text;
  EXPECT_EQ(Keys(third.body), (std::vector<std::string>{"p1", "p2"})) << third.text;
  EXPECT_EQ(third.body["p1"], "Player 1 is already in a team.");
  // The captain of the team is Ana alone: the stranger's team cannot change Owls.
  EXPECT_EQ(ana.Post("editDelPlayerUnity", {{"TeamName", "Owls"}, {"TeamPosition", "Team_player3"},
                                            {"Phone", "+919555500003"}})
                .status,
            200);
}

TEST(Squatting, ACaptainOnlyInvitesAnAccountAndReplacingItLeavesThePlayerFree) {
  // Uses the demo data: Red Foxes, its captain and the numbers starting with 90000 come from
  // there.
  TestServer s;
  s.clock.Set(At(registration));
  Device asha(s, "asha"), sana(s, "sana");
  ASSERT_EQ(asha.SignIn("9000000101").status, 200);  // captain of Red Foxes
  // Sana Iqbal (9000000120) has an account and no team: the captain's change invites her.
  auto change = asha.Post("editAppProfTeamUnity", {{"TeamName", "Red Foxes"}, {"TeamPosition", "Team_player3"},
                                                   {"oldPhone", "+919000000202"}, {"newPhone", "9000000120"},
                                                   {"pName", "Sana"}, {"DelPlayer", "N"}});
  ASSERT_EQ(change.status, 200) << change.text;
  EXPECT_EQ(Keys(change.body), std::vector<std::string>{"pexistNnoteam"});
  // The old numbers carry the prefix twice and the new ones once. The answer for slot 3 shows that
  // +91+919000000120 and +919000000120 count as the same number.
  auto same = asha.Post("ValidateNewTeamData", {{"TeamName", "Red Foxes"}, {"pCount", "3"},
                                                {"oldP2Phone", "+91+919000000201"}, {"newP2Phone", "+919000000201"},
                                                {"oldP3Phone", "+91+919000000120"}, {"newP3Phone", "+919000000120"}});
  EXPECT_EQ(Keys(same.body["p3"]), std::vector<std::string>{"p3ExistNsame"}) << "on the roster: " << same.text;
  // Until she signs in another team may invite her too; replacing her frees the slot and her.
  auto back = asha.Post("editAppProfTeamUnity", {{"TeamName", "Red Foxes"}, {"TeamPosition", "Team_player3"},
                                                 {"oldPhone", "+919000000120"}, {"newPhone", "9000000202"},
                                                 {"pName", "Meera"}, {"DelPlayer", "N"}});
  ASSERT_EQ(back.status, 200) << back.text;
  // Sana signs in only after she has been replaced. A sign-in while the invitation stood would
  // have made her a member, and the test would no longer show that an invitation can be withdrawn.
  auto login = sana.SignIn("9000000120");
  ASSERT_EQ(login.status, 200) << login.text;
  EXPECT_EQ(login.body["user"]["Team_name"], "NA");
  // The captain signs in again because that reply carries the roster; slot 3 must hold the number
  // it had before the first change.
  EXPECT_EQ(asha.SignIn("9000000101").body["team"]["Team_player3"], "+919000000202");
}

TEST(Squatting, NumbersWithoutAPasswordAreHeldOnlyUntilTheOrganiserReleasesTeamsNobodySignedInTo) {
  TestServer s({}, TestServer::FastStore(), false);
  s.clock.Set(At(registration));
  // Only Ana and Dee get accounts. N1, N2 and Cy have none, so their numbers are held as soon as a
  // team names them.
  s.store->AddPlayer("9555500001", "Ana", "", "ana-secret");
  s.store->AddPlayer("9555500004", "Dee", "", "dee-secret");
  Device stranger(s, "stranger"), ana(s, "ana"), dee(s, "dee");
  ASSERT_EQ(stranger.Post("createAppProfTeamUnity", TeamForm("Hold", {{"N1", "9555500011"}, {"N2", "9555500012"}}))
                .status,
            200);
  ASSERT_EQ(ana.Post("createAppProfTeamUnity", TeamForm("Owls", {{"Ana", "9555500001"}, {"Cy", "9555500013"}}))
                .status,
            200);
  // This sign-in is the one difference that matters between Owls and Hold: it keeps Owls out of
  // the list and out of the release below.
  ASSERT_EQ(ana.SignIn("9555500001", "ana-secret").status, 200);

  // Shares only N1's number, 9555500011, with Hold. Dee is free, so the refusal has to name slot
  // 2.
  const auto kites = TeamForm("Kites", {{"Dee", "9555500004"}, {"N1", "9555500011"}});
  auto held = dee.Post("ValidateTeamData", kites);
  EXPECT_EQ(held.status, 409) << held.text;
  EXPECT_EQ(held.body["p2"], "Player 2 is already in a team.");
  EXPECT_EQ(Admin(*s.store, {"unconfirmed"}), "team Hold  nobody has signed in\n");
  EXPECT_EQ(Admin(*s.store, {"release-unconfirmed"}), "removed team Hold\n");
  // The list is empty though Owls still has a player who never signed in: one sign-in is enough
  // for the whole team.
  EXPECT_EQ(Admin(*s.store, {"unconfirmed"}), "");
  auto log = ConsoleStore(*s.store).AuditLog(10);
  // front() needs at least one entry, so an empty log ends the test here.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().who, "huntserver release-unconfirmed");
  EXPECT_EQ(log.front().action, "team removed");
  EXPECT_EQ(log.front().subject, "Hold");
  // The very form that was refused above now registers, which shows that the release freed N1's
  // number.
  EXPECT_EQ(dee.Post("createAppProfTeamUnity", kites).status, 200);
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Owls"}}).status, 200) << "a team that signed in stays";
}

TEST(OrganiserCommands, RemoveATeamReleaseAPlayerAndLimitTheTeamsEachLogged) {
  TestServer s;
  s.clock.Set(At(registration));
  // The two numbers sit in different demo teams, 9000000204 in Blue Whales and 9000000201 in Red
  // Foxes. The form can pass only after both commands below have done their part.
  const auto whales = TeamForm("Comets", {{"Asha", "9000000204"}, {"Ravi", "9000000201"}});
  EXPECT_EQ(s.Post("ValidateTeamData", whales).status, 409);

  EXPECT_EQ(Admin(*s.store, {"release-player", "9000000204"}), "Zoya Khan released from Blue Whales.\n");
  // The name is typed in lower case and still finds Red Foxes; the output repeats it as typed.
  EXPECT_EQ(Admin(*s.store, {"remove-team", "red foxes"}), "team red foxes removed; its numbers are free\n");
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Red Foxes"}}).status, 404);
  EXPECT_EQ(s.Post("ValidateTeamData", whales).status, 200) << "both numbers are free";

  // Three event teams are left; a limit of four lets one more register.
  EXPECT_EQ(Admin(*s.store, {"max-teams", "4"}), "team limit: 4 event teams\n");
  // Three teams and this one make four, which fills the event exactly: the limit is the last
  // number allowed, not the first refused.
  EXPECT_EQ(s.Post("createAppProfTeamUnity", whales).status, 200);
  const std::string full = "The event is full: no more teams can register.";
  // Both numbers are new to the store, so the limit alone can cause the refusals that follow.
  const auto more = TeamForm("Meteors", {{"A", "9555500031"}, {"B", "9555500032"}});
  auto check = s.Post("ValidateTeamData", more);
  EXPECT_EQ(check.status, 409);
  EXPECT_EQ(check.body["TE"], full) << "the registration screen shows TE";
  auto create = s.Post("createAppProfTeamUnity", more);
  EXPECT_EQ(create.status, 409);
  EXPECT_EQ(create.body["teamError"], full) << "and teamError";
  EXPECT_EQ(Admin(*s.store, {"max-teams", "off"}), "team limit: none\n");
  EXPECT_EQ(s.Post("createAppProfTeamUnity", more).status, 200);

  // Compared as a set because only the presence of each pair counts; the order of the log and its
  // other entries do not matter.
  std::set<std::pair<std::string, std::string>> logged;
  for (auto& line : ConsoleStore(*s.store).AuditLog(20)) logged.emplace(line.who, line.action);
  for (auto& expected : std::set<std::pair<std::string, std::string>>{
           {"huntserver release-player", "player released"},
           {"huntserver remove-team", "team removed"},
           {"huntserver max-teams", "event team limit set"}})
    EXPECT_TRUE(logged.count(expected)) << expected.first << ": " << expected.second;

  std::istringstream in;
  std::ostringstream out, err;
  // Called directly because Admin expects success. An unknown team gives result 1 and a message on
  // the error stream.
  EXPECT_EQ(RunAdminCommand(*s.store, {"remove-team", "Nobody"}, in, out, err), 1);
  EXPECT_EQ(err.str(), "huntserver remove-team: no team Nobody\n");
}

TEST(RegistrationLimits, OneNetworksRegistrationsAndChecksAreCountedPerHourWhateverTheOtherLimits) {
  ServerOptions o;
  // With the general limit out of the way, the 429 answers below come from the two registration
  // counters.
  o.rateLimit = 0;
  o.registrationLimit = 3;
  o.registrationCheckLimit = 4;
  TestServer s(o);
  s.clock.Set(At(registration));
  s.store->SetTrialPlay(true);
  // Each n gives its own pair of numbers: team(0) has 9555510000 and 9555510001, team(1) has
  // 9555510002 and 9555510003. No refusal can then come from a number used twice.
  auto team = [](int n) {
    const std::string a = "95555" + std::to_string(10000 + 2 * n), b = "95555" + std::to_string(10001 + 2 * n);
    return TeamForm("Team " + std::to_string(n), {{"A", a}, {"B", b}});
  };
  // Three event checks and the trial check after them use up the limit of four, so both kinds draw
  // on one count.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(s.Post("ValidateTeamData", team(n)).status, 200);
  EXPECT_EQ(s.Post("ValidateSPTestTeam", {{"TeamName", "Solo"}, {"p1Phone", "9555520001"}}).status, 200);
  const std::string checks = "Too many team checks from this network. Try again later.";
  const std::string teams = "Too many teams registered from this network. Try again later.";
  struct Refused {
    const char* endpoint;
    httplib::Params form;
    const char* key;
    const std::string& text;
  };
  for (const Refused& r : {Refused{"ValidateTeamData", team(3), "TE", checks},
                           Refused{"ValidateSPTestTeam", {{"TeamName", "Solo"}, {"p1Phone", "9555520001"}}, "TE", checks}}) {
    auto a = s.Post(r.endpoint, r.form);
    EXPECT_EQ(a.status, 429) << r.endpoint;
    EXPECT_EQ(a.body[r.key], r.text) << r.endpoint << ": " << a.text;
  }

  // Checks are already exhausted, yet registrations still pass: the two are counted apart. Two
  // event teams and one trial team reach the limit of three.
  EXPECT_EQ(s.Post("createAppProfTeamUnity", team(0)).status, 200);
  EXPECT_EQ(s.Post("createAppProfTeamUnity", team(1)).status, 200);
  EXPECT_EQ(s.Post("CreateSPTestTeam", {{"TeamName", "Solo"}, {"p1Phone", "9555520001"}}).status, 200);
  // Sent through a plain client because Read keeps only status, text and body, and the Retry-After
  // header is needed here.
  auto refused = s.Client().Post((apiPath + "createAppProfTeamUnity").c_str(), team(2));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(Read(refused).body["teamError"], teams) << refused->body;
  // The clock has not been moved since the first registration, so the whole hour of 3600 seconds
  // remains, plus one.
  EXPECT_EQ(refused->get_header_value("Retry-After"), "3601");
  auto trial = s.Post("CreateSPTestTeam", {{"TeamName", "Duo"}, {"p1Phone", "9555520002"}});
  EXPECT_EQ(trial.status, 429);
  EXPECT_EQ(trial.body["teamError"], teams);
  // Nothing else is held: sign-ins and the team's level answer.
  EXPECT_EQ(s.Post("loginUnity", {{"Phone", "9000000101"}, {"Password", demoPassword}, {"DeviceID", "d"}}).status,
            200);
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Team 0"}}).status, 200);

  // One hour is enough to free both counts. team(2) was refused before, so its name and numbers
  // are still unused.
  s.clock.Advance(std::chrono::hours(1));
  EXPECT_EQ(s.Post("ValidateTeamData", team(2)).status, 200);
  EXPECT_EQ(s.Post("createAppProfTeamUnity", team(2)).status, 200);
}

TEST(RosterCheck, AnswersOnlyTheTeamsSignedInCaptainWhileRegistrationIsOpen) {
  TestServer s;
  s.clock.Set(At(registration));
  Device captain(s, "captain"), member(s, "member"), otherCaptain(s, "other"), nobody(s, "nobody");
  ASSERT_EQ(captain.SignIn("9000000102").status, 200);       // Blue Whales
  ASSERT_EQ(member.SignIn("9000000203").status, 200);        // Blue Whales, slot 2
  ASSERT_EQ(otherCaptain.SignIn("9000000101").status, 200);  // Red Foxes
  // Asks whether Red Foxes' player 2 is in a team: only the captain is told.
  const httplib::Params ask = {{"TeamName", "Blue Whales"}, {"pCount", "2"},
                               {"oldP2Phone", "+91+919000000203"}, {"newP2Phone", "+919000000201"}};
  // Holds the device by reference, so each case posts with the session its sign-in above created.
  struct Case {
    const char* who;
    Device& device;
    int status;
    const char* message;
  } cases[] = {
      {"no session", nobody, 401, "Sign in first."},
      {"a player of the team", member, 403, "Only the team's captain changes its players."},
      {"another team's captain", otherCaptain, 403, "Only the team's captain changes its players."},
  };
  for (auto& c : cases) {
    // Each device sends the identical form, so the answers differ only by who asks.
    auto a = c.device.Post("ValidateNewTeamData", ask);
    EXPECT_EQ(a.status, c.status) << c.who << ": " << a.text;
    // The screen reads only "p2".."p5": it shows nothing, and learns nothing.
    EXPECT_EQ(Keys(a.body), std::vector<std::string>{"message"}) << c.who;
    EXPECT_EQ(a.body["message"], c.message) << c.who;
  }
  // 9000000201 is player 2 of Red Foxes, so the captain learns that it is taken; this is the
  // answer the three cases above must not contain.
  auto told = captain.Post("ValidateNewTeamData", ask);
  EXPECT_EQ(told.status, 409);
  EXPECT_EQ(Keys(told.body["p2"]), std::vector<std::string>{"p2ExistNtaken"}) << told.text;

  // Only the clock moves. The captain is still signed in, so the refusal is 403 and not the 401 of
  // a missing session.
  s.clock.Set(At(eventDay));
  auto late = captain.Post("ValidateNewTeamData", ask);
  EXPECT_EQ(late.status, 403);
  EXPECT_EQ(late.body["message"], "Registration has ended: the team can no longer be changed.");
}

}  // namespace
}  // namespace server::test
