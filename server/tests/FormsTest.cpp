// Forms read into the store's requests: what is refused from the form alone, what is passed on
// as values, and that a fault the store must look at first keeps its place behind the store's
// own refusals on the wire.
#include "Device.h"
#include "http/Forms.h"

#include <functional>

namespace server::test {
namespace {

// Stands in as the caller for each reader called directly in these tests. Its third value is the
// address, which the sign-in test reads back as login.caller.address, so changing it here means
// changing it there.
const Caller phone{"http://127.0.0.1", "", "10.0.0.7", false};

// Reads a form with one endpoint's reader; the refusal, or an empty reply when it was read.
using Reader = std::function<std::optional<Reply>(const Form&)>;

// Wraps a reader so that readers of different request types fit in one table. Request is deduced
// from the function pointer, and the returned Reader keeps only the question of whether the form
// was refused: a value that was read is dropped and becomes nullopt.
template <class Request>
Reader Refusal(FromForm<Request> (*read)(const Form&, const Caller&)) {
  return [read](const Form& f) -> std::optional<Reply> {
    // The result needs a name because get_if takes its address. The reply is copied out before r
    // goes away.
    auto r = read(f, phone);
    if (auto* refused = std::get_if<Reply>(&r)) return *refused;
    return std::nullopt;
  };
}

// Does the same for the two team readers, which Refusal cannot take because they have a third
// parameter: the key the refusal's text is answered under. With "TE" the body is {"TE": text},
// with "teamError" it is {"teamError": text}.
Reader TeamRefusal(const std::string& key, bool trial) {
  // The key is captured by copy. Callers pass a literal, so the reference is bound to a temporary
  // string that is gone by the time the table's loop calls the reader.
  return [key, trial](const Form& f) -> std::optional<Reply> {
    auto r = trial ? ReadTrialTeamEntry(f, phone, key) : ReadTeamEntry(f, phone, key);
    if (auto* refused = std::get_if<Reply>(&r)) return *refused;
    return std::nullopt;
  };
}

// Unwraps a form that should have been read. It returns a copy, so a test can pass a reader's
// temporary result and use the request afterwards.
template <class Request>
Request Read(const FromForm<Request>& r) {
  // ADD_FAILURE only records the refusal's body and goes on; an ASSERT could not be used in a
  // function that returns a value. The std::get below then throws on a refused form, so the test
  // does not go on with a made-up request.
  if (auto* refused = std::get_if<Reply>(&r)) ADD_FAILURE() << "refused: " << refused->body.dump();
  return std::get<Request>(r);
}

// Runs each refusal through its reader alone, without a server or store. Several forms also show
// which check comes first: the captain's edit has neither name nor number, yet it is the position
// that is refused.
TEST(Requests, WhatTheFormAloneRefusesWithItsTextAndKey) {
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The string serves both as a field's
  // value and as a field's name, since either one has the form refused.
  const std::string broken = "\xff\xfe";
  // One row is a form with the exact reply it must get. Lengths are built to be just too long,
  // such as 41 digits for a phone. The new number with 31 spaces before its 10 digits is also 41
  // characters, and is refused although the digits alone are a valid number.
  struct Case {
    const char* what;
    Reader read;
    Form form;
    int status;
    std::string key, text;
  } cases[] = {
      {"sign-in, broken text", Refusal(&ReadLogin), {{"Phone", broken}, {"Password", "x"}}, 400, "message",
       "A field is not valid text."},
      {"sign-in, broken name of a field", Refusal(&ReadLogin),
       {{"Phone", "9000000101"}, {"Password", "x"}, {broken, "1"}}, 400, "message", "A field is not valid text."},
      {"sign-in, no password", Refusal(&ReadLogin), {{"Phone", "9000000101"}}, 400, "message",
       "Enter phone number and password."},
      {"sign-in, no number", Refusal(&ReadLogin), {{"Phone", "+91NA"}, {"Password", "x"}}, 400, "message",
       "Enter phone number and password."},
      {"sign-in, number too long", Refusal(&ReadLogin), {{"Phone", std::string(41, '9')}, {"Password", "x"}}, 400,
       "message", "Invalid phone number or password."},
      {"sign-in, password too long", Refusal(&ReadLogin),
       {{"Phone", "9000000101"}, {"Password", std::string(257, 'x')}}, 400, "message",
       "Invalid phone number or password."},
      {"sign-in, device id too long", Refusal(&ReadLogin),
       {{"Phone", "9000000101"}, {"Password", "x"}, {"DeviceID", std::string(201, 'd')}}, 400, "message",
       "Invalid phone number or password."},
      {"sign-in, no mobile number", Refusal(&ReadLogin), {{"Phone", "12"}, {"Password", "x"}}, 400, "message",
       "Invalid Mobile number."},
      {"sign-out, no mobile number", Refusal(&ReadLogout), {{"Phone", "x"}}, 400, "message",
       "Invalid Mobile number."},
      {"roster check, six players", Refusal(&ReadRosterCheck), {{"TeamName", "Red Foxes"}, {"pCount", "6"}}, 400,
       "message", "A team has 2 to 5 players."},
      {"roster check, no count", Refusal(&ReadRosterCheck), {{"TeamName", "Red Foxes"}}, 400, "message",
       "A team has 2 to 5 players."},
      {"edit, no such position", Refusal(&ReadPlayerEdit), {{"TeamPosition", "Team_player6"}}, 400, "message",
       "Unknown team position."},
      {"edit, position not a number", Refusal(&ReadPlayerEdit), {{"TeamPosition", "Team_player2x"}}, 400,
       "message", "Unknown team position."},
      {"edit, the captain", Refusal(&ReadPlayerEdit), {{"TeamPosition", "Team_player1"}}, 400, "message",
       "The captain cannot be changed."},
      {"edit, no name", Refusal(&ReadPlayerEdit),
       {{"TeamPosition", "Team_player2"}, {"pName", "  "}, {"newPhone", "9111100001"}}, 400, "message",
       "Name must be 1 to 60 characters."},
      {"edit, name of mixed scripts", Refusal(&ReadPlayerEdit),
       {{"TeamPosition", "Team_player2"}, {"pName", "P\xd0\xb0ul"}, {"newPhone", "9111100001"}}, 400, "message",
       "Name mixes letters of different scripts. Write it in one script."},
      {"edit, new number not valid", Refusal(&ReadPlayerEdit),
       {{"TeamPosition", "Team_player2"}, {"pName", "Uma"}, {"newPhone", "91111"}}, 400, "message",
       "Phone number is not valid."},
      {"edit, new number too long", Refusal(&ReadPlayerEdit),
       {{"TeamPosition", "Team_player2"}, {"pName", "Uma"}, {"newPhone", std::string(31, ' ') + "9111100001"}},
       400, "message", "Phone number is not valid."},
      {"removal, player 2", Refusal(&ReadPlayerRemoval), {{"TeamPosition", "Team_player2"}, {"Phone", "9000000201"}},
       400, "message", "Only players 3 to 5 can be removed."},
      {"removal, no number", Refusal(&ReadPlayerRemoval), {{"TeamPosition", "Team_player3"}, {"Phone", "NA"}}, 400,
       "message", "Phone number is not valid."},
      {"team level, broken text", Refusal(&ReadTeamLevelQuery), {{"TeamName", broken}}, 400, "message",
       "A field is not valid text."},
      {"riddle of level 3", Refusal(&ReadRiddleQuery), {{"level", "3"}}, 400, "message",
       "Riddles are served for levels 4 to 10."},
      {"riddle of level 11", Refusal(&ReadRiddleQuery), {{"level", "11"}}, 400, "message",
       "Riddles are served for levels 4 to 10."},
      {"riddle, level not a number", Refusal(&ReadRiddleQuery), {{"level", " 4"}}, 400, "message",
       "Riddles are served for levels 4 to 10."},
      {"report of level 2", Refusal(&ReadLevelReport), {{"Current_level", "2"}, {"Name", "Red Foxes"}}, 400,
       "message", "Levels 3 to 10 are reported."},
      {"report of level 11", Refusal(&ReadLevelReport), {{"Current_level", "11"}}, 400, "message",
       "Levels 3 to 10 are reported."},
      {"team check, broken text", TeamRefusal("TE", false), {{"TeamName", broken}}, 400, "TE",
       "A field is not valid text."},
      {"registration, broken text", TeamRefusal("teamError", false), {{"p1Name", broken}}, 400, "teamError",
       "A field is not valid text."},
      {"trial team check, broken text", TeamRefusal("TE", true), {{"p1Phone", broken}}, 400, "TE",
       "A field is not valid text."},
  };
  for (auto& c : cases) {
    auto refused = c.read(c.form);
    // Stops the whole test at the first form that was not refused, because the lines below
    // dereference the optional. The rows after it are then not run.
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ(refused->status, c.status) << c.what;
    // Compares the whole body, so an extra field fails as well as a wrong text. The outer
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(refused->body, (Json{{c.key, c.text}})) << c.what;
  }
}

TEST(Requests, ReadIntoValues) {
  // The phone is normalised, losing its space and gaining +91, while the password beside it keeps
  // its spaces.
  auto login = Read(ReadLogin({{"Phone", "98765 43210"}, {"Password", " pass "}, {"DeviceID", "dev"}}, phone));
  EXPECT_EQ(login.phone, "+919876543210");
  EXPECT_EQ(login.password, " pass ") << "a password is taken as typed";
  EXPECT_EQ(login.device, "dev");
  EXPECT_EQ(login.caller.address, "10.0.0.7");

  // A prefix sent twice is reduced to one.
  EXPECT_EQ(Read(ReadLogout({{"Phone", "+91+919000000101"}}, phone)).phone, "+919000000101");

  auto roster = Read(ReadRosterCheck(
      {{"TeamName", "Red Foxes"}, {"pCount", "3"}, {"newP2Phone", "9000000201"}, {"newP3Phone", "nine"}}, phone));
  EXPECT_EQ(roster.count, 3);
  // The list starts at player 2, so a count of 3 gives two entries. A number that cannot be read
  // stays in its place as nullopt and does not have the form refused, which keeps the positions
  // aligned.
  EXPECT_EQ(roster.phones, (std::vector<std::optional<std::string>>{"+919000000201", std::nullopt}));
  EXPECT_EQ(roster.team.key, TeamRefOf("red foxes").key) << "a team is looked up by its key";

  // The team name holds a no-break space and outer blanks. It is kept as sent, while its key
  // equals that of the plainly typed name.
  auto edit = Read(ReadPlayerEdit({{"TeamName", " Red\u00a0Foxes "},
                                   {"TeamPosition", "Team_player4"},
                                   {"pName", "  Uma   Devi "},
                                   {"newPhone", "09111100001"},
                                   {"oldPhone", "+91NA"}},
                                  phone));
  EXPECT_EQ(edit.slot, 4);
  EXPECT_FALSE(edit.remove);
  EXPECT_EQ(edit.name, "Uma Devi");
  EXPECT_EQ(edit.phone, "+919111100001");
  // The old number has three states: an empty string for nobody, a normalised number, and nullopt
  // for text that is no number. "+91NA" counts as nobody.
  EXPECT_EQ(edit.oldPhone, "") << "nobody was there";
  EXPECT_EQ(edit.team.sent, " Red\u00a0Foxes ");
  EXPECT_EQ(edit.team.key, TeamRefOf("Red Foxes").key);
  // Removing reads neither name nor number; an old number that is none is passed on for the
  // store, which first looks for the team and its captain.
  for (auto [old, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"", ""}, {"NA", ""}, {"+91", ""}, {"9000000201", "+919000000201"}, {"abc", std::nullopt}}) {
    auto removal = Read(ReadPlayerEdit({{"TeamPosition", "Team_player3"}, {"DelPlayer", "Y"}, {"oldPhone", old}}, phone));
    EXPECT_TRUE(removal.remove);
    EXPECT_EQ(removal.oldPhone, expected) << old;
  }

  auto removal = Read(ReadPlayerRemoval({{"TeamPosition", "Team_player5"}, {"Phone", "9000000205"}}, phone));
  EXPECT_EQ(removal.slot, 5);
  EXPECT_EQ(removal.phone, "+919000000205");

  // U+3164 is a letter that shows as blank. The query is still read, but its key is empty.
  EXPECT_FALSE(Read(ReadTeamLevelQuery({{"TeamName", " \u3164 "}}, phone)).team.key) << "names no team";
  EXPECT_EQ(Read(ReadRiddleQuery({{"level", "10"}}, phone)).level, 10);
  auto report = Read(ReadLevelReport({{"Current_level", "3"}, {"Name", "Blue Whales"}}, phone));
  EXPECT_EQ(report.level, 3);
  EXPECT_EQ(report.team.sent, "Blue Whales");
}

TEST(Requests, TeamEntriesCarryTheirFaultsToTheStore) {
  // Player 2 has two faults at once, an empty name and a short number, and player 3 lies beyond
  // the count of 2. The form is read all the same, with the faults kept in the request.
  auto team = Read(ReadTeamEntry({{"TeamName", "  Comets "},
                                  {"pCount", "2"},
                                  {"p1Name", "Asha"},
                                  {"p1Phone", "9111100001"},
                                  {"p2Name", ""},
                                  {"p2Phone", "91111"},
                                  {"p3Name", "Extra"},
                                  {"p3Phone", "9111100003"}},
                                 phone, "teamError"));
  EXPECT_EQ(team.name.name, "Comets");
  EXPECT_EQ(team.count, 2);
  // Guards the indexing below, which would run past the end of a shorter list.
  ASSERT_EQ(team.players.size(), 2u) << "slots above the count are not read";
  EXPECT_EQ(team.players[0].phone, "+919111100001");
  EXPECT_EQ(team.players[0].name.name, "Asha");
  EXPECT_FALSE(team.players[1].phone);
  EXPECT_EQ(team.players[1].name.problem, "Player 2 name must be 1 to 60 characters.");

  // A count outside 2 to 5 is left empty, and without a count no player is read. The fault in the
  // name is recorded nonetheless.
  auto uncounted = Read(ReadTeamEntry({{"TeamName", ""}, {"pCount", "6"}}, phone, "TE"));
  EXPECT_FALSE(uncounted.count) << "refused by the store, after its registration window";
  EXPECT_TRUE(uncounted.players.empty());
  EXPECT_EQ(uncounted.name.problem, "Team name must be 1 to 40 characters.");

  // A trial team is one player: the count is 1 whatever pCount says, so "x" is no fault here.
  auto trial = Read(ReadTrialTeamEntry({{"TeamName", "Testers"}, {"p1Phone", "9000000120"}, {"pCount", "x"}},
                                       phone, "TE"));
  EXPECT_EQ(trial.count, 1);
  ASSERT_EQ(trial.players.size(), 1u);
  EXPECT_EQ(trial.players[0].phone, "+919000000120");
}

// On the wire a fault the form carries is answered after the store's refusals that came before
// it: the registration window before the count, the team and its captain before the old number.
TEST(Requests, CarriedFaultsKeepTheirPlaceOnTheWire) {
  TestServer s;  // the event runs: registration has ended
  Device captain(s, "red");
  // The later posts rely on the session cookie kept by this sign-in, so the test ends here if it
  // fails.
  ASSERT_EQ(captain.SignIn("9000000101").status, 200);
  // Both the name and the count are wrong, yet the closed registration is what gets answered.
  auto closed = captain.Post("ValidateTeamData", {{"TeamName", ""}, {"pCount", "9"}});
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(closed.body, (Json{{"TE", "Registration is not open."}}));
  // A well-formed edit but for the old number, which is no number.
  auto edit = [&](const std::string& team) {
    // Only the team varies between calls, so a different reply comes from the team or from the
    // clock.
    return captain.Post("editAppProfTeamUnity", {{"TeamName", team},
                                                 {"TeamPosition", "Team_player3"},
                                                 {"pName", "Uma"},
                                                 {"newPhone", "9111100001"},
                                                 {"oldPhone", "abc"}});
  };
  auto unknown = edit("Nobody Here");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, (Json{{"message", "No such team."}}));
  auto ended = edit("Red Foxes");
  EXPECT_EQ(ended.status, 403);
  EXPECT_EQ(ended.body, (Json{{"message", "Registration has ended: the team can no longer be changed."}}));
  // Sets the clock back to a time when registration is open. The session from the earlier sign-in
  // still serves.
  s.clock.Set(At("2022-12-16 10:00:00"));
  auto changed = edit("Red Foxes");
  // With the team found and the window open, the unreadable old number is finally what counts. It
  // is answered as a conflict with the stored team, 409, and not as a bad field, 400.
  EXPECT_EQ(changed.status, 409);
  EXPECT_EQ(changed.body, (Json{{"message", "The team has changed. Reload it and try again."}}));
  // The same form as the first post now gets past the window. The count is answered ahead of the
  // empty name.
  auto uncounted = captain.Post("ValidateTeamData", {{"TeamName", ""}, {"pCount", "9"}});
  EXPECT_EQ(uncounted.status, 400);
  EXPECT_EQ(uncounted.body, (Json{{"TE", "A team has 2 to 5 players."}}));
}

}  // namespace
}  // namespace server::test
