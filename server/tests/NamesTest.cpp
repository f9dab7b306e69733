// Names are clean UTF-8 text, and team names that read alike are one name.
#include "ServerFixture.h"
#include "store/Db.h"

namespace server::test {
namespace {

// A two-player team's form: the caller picks the team name, the captain's name and both phones,
// while the second player is Bea and slots 3 to 5 hold "NA". A refusal can then be put down to one
// of those four values.
httplib::Params Roster(const std::string& team, const std::string& captainName, const std::string& first,
                       const std::string& second) {
  return {{"TeamName", team}, {"pCount", "2"},     {"p1Name", captainName}, {"p1Phone", first},
          {"p2Name", "Bea"},  {"p2Phone", second}, {"p3Name", "NA"},        {"p3Phone", "NA"},
          {"p4Name", "NA"},   {"p4Phone", "NA"},   {"p5Name", "NA"},        {"p5Phone", "NA"}};
}

// Reads the teams back through the leaderboard, so a test sees what was stored and not just what a
// reply said. The demo data puts four teams on it, the base of the counts below.
std::vector<std::string> BoardNames(TestServer& s) {
  auto board = s.Get("/zindra2_0_Vivaza/public/admin/leaderboard.json");
  EXPECT_EQ(board.status, 200) << board.text;
  std::vector<std::string> names;
  for (auto& t : board.body["teams"]) names.push_back(t["name"]);
  return names;
}

TEST(TeamNames, NamesThatReadAlikeAreTaken) {
  TestServer s;
  // Two days before the event's start at 12:00 on the 18th; the fixture's own clock stands inside
  // the event.
  s.clock.Set(At("2022-12-16 10:00:00"));
  // Each pair is judged in one of two ways. A second name that is sound text but reads like the
  // first gets 409; one holding a character that no name may hold gets 400, whatever is already
  // stored.
  struct Case {
    const char* what;
    std::string first, second;
    int status;  // of the second: 409 taken, 400 refused as text
  } cases[] = {
      {"case of a letter with umlaut", "\u00C4rger Team", "\u00E4rger team", 409},
      {"sharp s folds to ss", "Stra\u00DFe", "STRASSE", 409},
      {"double blank", "Night Owls", "Night  Owls", 409},
      {"no-break space", "Day Owls", "Day\u00A0Owls", 409},
      {"zero-width space", "Sea Owls", "Sea\u200BOwls", 400},
      {"fullwidth letters", "Sky Owls", "\uFF33\uFF4B\uFF59 \uFF2F\uFF57\uFF4C\uFF53", 409},
      {"right-to-left override", "Owl Club", "\u202EOwl Club", 400},
      {"combining mark", "Caf\u00E9 Crew", "Cafe\u0301 Crew", 409},
  };
  // Counted up before each use, so the first case takes 9222200001 to 9222200004 and no phone
  // comes back in a later case. The name is then the one thing that can clash.
  long long phone = 9222200000;
  for (auto& c : cases) {
    std::string a = std::to_string(++phone), b = std::to_string(++phone);
    auto made = s.Post("createAppProfTeamUnity", Roster(c.first, "Ann", a, b));
    ASSERT_EQ(made.status, 200) << c.what << ": " << made.text;
    std::string x = std::to_string(++phone), y = std::to_string(++phone);
    // The check and the registration get the same form and must agree on the status. They differ
    // in the reply's key: "TE" from the check, "teamError" from the registration.
    auto check = s.Post("ValidateTeamData", Roster(c.second, "Ann", x, y));
    EXPECT_EQ(check.status, c.status) << c.what << ": " << check.text;
    EXPECT_TRUE(check.body["TE"].is_string()) << c.what << ": " << check.text;
    auto twin = s.Post("createAppProfTeamUnity", Roster(c.second, "Ann", x, y));
    EXPECT_EQ(twin.status, c.status) << c.what << ": " << twin.text;
    EXPECT_TRUE(twin.body["teamError"].is_string()) << c.what << ": " << twin.text;
  }
  auto names = BoardNames(s);
  // Four demo teams and eight first names make 12; a second name stored in spite of its refusal
  // would raise the count.
  EXPECT_EQ(names.size(), 4u + std::size(cases)) << "the demo teams and one of each pair";
}

// The spoof checker's rules as a stranger meets them, in order: each name is
// checked (ValidateTeamData, "TE") and registered (createAppProfTeamUnity,
// "teamError"); a name that reads like an earlier one, the demo's "Red Foxes"
// included, is taken.
TEST(TeamNames, SpoofCheckerTableThroughTheRegistrationScreens) {
  TestServer s;
  s.clock.Set(At("2022-12-16 10:00:00"));
  const std::string scripts = "Team name mixes letters of different scripts. Write it in one script.";
  const std::string blank = "Team name must be 1 to 40 characters.";
  const std::string unusable = "Team name holds a character that cannot be used.";
  // Both this and the next text come with 409. This one is for names equal once case and blanks
  // are folded, as "RED FOXES" is to "Red Foxes"; the next is for names that merely look the same,
  // as "Red Foxes." does.
  const std::string taken = "Team name is already taken.";
  const std::string alike = "Team name looks like one already taken. Choose another.";
  // The rows share one server, so their order matters: "All Stars" must be registered before "AIl
  // Stars" can look like it, and the same holds for "Pax" and its Cyrillic twin, and for "Tearn"
  // and "Team". Moving or dropping a row with status 200 changes what the later rows meet.
  struct Case {
    const char* what;
    std::string name;
    int status;
    std::string text;  // for a refusal
  } cases[] = {
      {"Cyrillic e in a Latin name", "R\u0435d Foxes", 400, scripts},
      {"Greek omicron in a Latin name", "Red F\u03BFxes", 400, scripts},
      {"a trailing dot", "Red Foxes.", 409, alike},
      {"punctuation around it", "\u00A1Red Foxes!", 409, alike},
      {"a Hangul filler for the blank", "Red\u3164Foxes", 409, taken},
      {"capitals", "RED FOXES", 409, taken},
      {"a Hangul filler alone", "\u3164", 400, blank},
      {"two blank Braille patterns", "\u2800\u2800", 400, blank},
      {"a combining mark alone", "\u0301", 400, blank},
      {"a zero-width space", "Red\u200BFoxes", 400, unusable},
      {"ZWJ between Latin letters", "Blue\u200DWhales", 400, unusable},
      {"an accent repeated", "Cafe\u0301\u0301 Crew", 400, unusable},
      {"Devanagari conjunct with ZWJ", "\u0915\u094D\u200D\u0937 Team", 200, ""},
      {"the same conjunct without it", "\u0915\u094D\u0937 Team", 409, taken},
      {"an emoji ZWJ sequence", "\U0001F468\u200D\U0001F469\u200D\U0001F467 Family", 200, ""},
      {"Latin beside Devanagari", "Team \u0936\u0947\u0930", 200, ""},
      {"Persian with ZWNJ", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", 200, ""},
      {"Latin", "All Stars", 200, ""},
      {"capital I for small l", "AIl Stars", 409, alike},
      {"Latin", "Pax", 200, ""},
      {"the same letters in Cyrillic", "\u0420\u0430\u0445", 409, alike},
      {"rn for m", "Night Hawks Tearn", 200, ""},
      {"m for rn", "Night Hawks Team", 409, alike},
      {"digits of two scripts", "Team 1\u0968", 400, "Team name mixes digits of different scripts."},
      {"inner punctuation is a different name", "Red-Foxes", 200, ""},
  };
  long long phone = 9222300000;
  // Counts the accepted rows for the board's size at the end, so a new row needs no number changed
  // there.
  int made = 0;
  for (auto& c : cases) {
    std::string a = std::to_string(++phone), b = std::to_string(++phone);
    auto check = s.Post("ValidateTeamData", Roster(c.name, "Ann", a, b));
    // Sent with the name and phones just checked: had the check stored anything, an accepted row
    // would find its own name taken here.
    auto create = s.Post("createAppProfTeamUnity", Roster(c.name, "Ann", a, b));
    EXPECT_EQ(check.status, c.status) << c.what << ": " << check.text;
    EXPECT_EQ(create.status, c.status) << c.what << ": " << create.text;
    if (c.status == 200) {
      ++made;
      EXPECT_TRUE(create.body["teamSuccess"].is_string()) << c.what << ": " << create.text;
      auto level = s.Post("getTeamcurrentlevelUnity", {{"TeamName", c.name}});
      EXPECT_EQ(level.status, 200) << c.what << ": found by the name as stored";
    } else {
      // A reply without the key gives "" here, which matches no refusal's text, so the row fails
      // with its message instead of throwing.
      EXPECT_EQ(check.body.value("TE", ""), c.text) << c.what << ": " << check.text;
      EXPECT_EQ(create.body.value("teamError", ""), c.text) << c.what << ": " << create.text;
    }
  }
  EXPECT_EQ(BoardNames(s).size(), 4u + made);
}

// Player names follow the same text rules; they need not be unique.
TEST(TeamNames, PlayerNamesAreCheckedLikeTeamNames) {
  TestServer s;
  s.clock.Set(At("2022-12-16 10:00:00"));
  // The joiner inside a Devanagari conjunct is accepted in a player's name too; between Latin
  // letters, as in the last row below, it is refused.
  auto ok = s.Post("createAppProfTeamUnity", Roster("Conjuncts", "\u0915\u094D\u200D\u0937\u093F\u0924\u093F",
                                                    "9222400001", "9222400002"));
  EXPECT_EQ(ok.status, 200) << ok.text;
  struct Case {
    std::string name, text;
  } cases[] = {
      {"\u3164", "Player 1 name must be 1 to 60 characters."},
      {"\u0410sha", "Player 1 name mixes letters of different scripts. Write it in one script."},
      {"A\u200Dsha", "Player 1 name holds a character that cannot be used."},
  };
  long long phone = 9222400010;
  for (auto& c : cases) {
    std::string a = std::to_string(++phone), b = std::to_string(++phone);
    // The team name is made from the phone, "Team 9222400011" for the first row, so it is new each
    // time and the captain's name is left as the cause of the refusal.
    auto r = s.Post("createAppProfTeamUnity", Roster("Team " + a, c.name, a, b));
    EXPECT_EQ(r.status, 400) << r.text;
    EXPECT_EQ(r.body.value("teamError", ""), c.text) << r.text;
  }
}

TEST(TeamNames, BlanksAreCollapsedAndBadTextIsRefusedWithAMessage) {
  TestServer s;
  s.clock.Set(At("2022-12-16 10:00:00"));
  // The outer blanks go, and the inner run of blanks around a no-break space becomes a single one:
  // the board must show "New Comets".
  ASSERT_EQ(
      s.Post("createAppProfTeamUnity", Roster("  New \u00A0  Comets ", "Ann", "9222211111", "9222211112"))
          .status,
      200);
  auto names = BoardNames(s);
  EXPECT_NE(std::find(names.begin(), names.end(), "New Comets"), names.end());

  struct Case {
    const char* what;
    std::string team, player;
  } bad[] = {
      {"overlong NUL in the team name", "Bad\xC0\x80Team", "Ann"},
      {"code point past U+10FFFF", "Bad\xF5\x80\x80\x80", "Ann"},
      {"surrogate in the captain's name", "Fine Team", "Ann\xED\xA0\x80"},
      {"bidi override in the captain's name", "Fine Team", "\u202Enna"},
  };
  for (auto& c : bad) {
    // The rows can share these two phones because no row may be stored.
    auto r = s.Post("createAppProfTeamUnity", Roster(c.team, c.player, "9222222221", "9222222222"));
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.text;
    // Asserted, since reading the value as a string on the next line would throw if it were
    // anything else.
    ASSERT_TRUE(r.body["teamError"].is_string()) << c.what << ": " << r.text;
    EXPECT_FALSE(r.body["teamError"].get<std::string>().empty());
  }
  // Changing a player brings in a name by another way than registration, and the same bad bytes
  // must be refused there.
  auto change = s.Post("editAppProfTeamUnity", {{"TeamName", "Red Foxes"},
                                                {"TeamPosition", "Team_player3"},
                                                {"oldPhone", "NA"},
                                                {"newPhone", "9222222223"},
                                                {"pName", "Zed\xC0\x80"},
                                                {"DelPlayer", "N"}});
  EXPECT_EQ(change.status, 400) << change.text;
  // The four demo teams and New Comets.
  EXPECT_EQ(BoardNames(s).size(), 5u) << "nothing stored";
  Db db(s.dbPath);
  // Looks in the table itself, as the board lists teams and not players. The pattern covers the
  // phones ending in 221, 222 and 223 used above, but not those of New Comets, which start with
  // 92222111.
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM players WHERE phone LIKE '+9192222222%'", {}), 0);
}

// A database written before names were checked may hold a name that is not
// valid UTF-8, and names that read alike; it still serves everyone.
TEST(TeamNames, OldDatabaseWithBadAndLookAlikeNamesIsMigratedAndServed) {
  TestServer s;
  s.Stop();
  // The store is let go before the file is changed by hand; the restart below then opens the
  // database afresh, which is when the migration has to happen.
  s.store.reset();
  {
    Db db(s.dbPath);
    // Takes the teams table back to the time before name_key, so opening must add the column and
    // fill it for the rows written below.
    db.Exec("DROP INDEX teams_by_key; ALTER TABLE teams DROP COLUMN name_key");
    db.Run(
        "INSERT INTO players(id, phone, name) VALUES(501, '+919333300001', ?), (502, '+919333300002', 'B')",
        {std::string("Zo\xC0\x80")});
    // The ids are written out so that the members rows can name them. The "x" in place of a time
    // is never compared here.
    db.Run("INSERT INTO teams(id, name, event_id, level_at, created_at) VALUES(50, ?, 1, 'x', 'x')",
           {std::string("Broken\xED\xA0\x80")});
    db.Run("INSERT INTO members(team_id, slot, player_id) VALUES(50, 1, 501), (50, 2, 502)", {});
    db.Run(
        "INSERT INTO teams(id, name, event_id, level_at, created_at) VALUES(51, 'Stra\u00DFe', 1, 'x', 'x'), "
        "(52, 'STRASSE', 1, 'x', 'x'), (53, 'Old  Timers', 1, 'x', 'x')",
        {});
  }
  s.Restart();
  // This is the phone of row 501, so the player already there gets a readable name and a password
  // and stays in team 50, as the login below shows.
  s.store->AddPlayer("9333300001", "Zoe", "", "zoe-secret");

  auto names = BoardNames(s);
  // Each of the three bad bytes ED, A0 and 80 is shown as one replacement character.
  EXPECT_NE(std::find(names.begin(), names.end(), "Broken\uFFFD\uFFFD\uFFFD"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "STRASSE"), names.end()) << "both kept";
  auto login =
      s.Post("loginUnity", {{"Phone", "+919333300001"}, {"Password", "zoe-secret"}, {"DeviceID", "d"}});
  ASSERT_EQ(login.status, 200) << login.text;
  EXPECT_EQ(login.body["user"]["Team_name"], "Broken\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(login.body["tDetails"]["tp1Name"], "Zoe");

  s.clock.Set(At("2022-12-16 10:00:00"));
  // "strasse" meets both Straße and STRASSE, and "old timers" meets the name stored with two
  // blanks: the old rows must have been given keys under today's rules.
  for (const char* taken : {"strasse", "old timers"})
    EXPECT_EQ(s.Post("ValidateTeamData", Roster(taken, "Ann", "9333300011", "9333300012")).status, 409)
        << taken;
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Old  Timers"}}).status, 200)
      << "a stored name with a double blank is still found as the client sends it";
}

// Teams stored under the earlier rules keep playing under the names they
// have, even where those now read like an older team's; new teams cannot take
// a look-alike of any of them.
TEST(TeamNames, StoredLookAlikesAreKeyedAtOpenAndStillServed) {
  TestServer s;
  s.Stop();
  s.store.reset();
  {
    Db db(s.dbPath);
    // Without this setting and the look-alike keys, the database looks like one written under
    // earlier rules, and the next open has to key every team again.
    db.Run("DELETE FROM settings WHERE key = 'name_rules'", {});
    db.Exec("DELETE FROM team_look_keys; DROP INDEX teams_by_key");
    // The stored keys differ from those of the demo teams, although the names read like theirs.
    // Levels 5, 6 and 7 differ from the demo's 1 and 9, so a reply tells which team was found.
    db.Run(
        "INSERT INTO teams(id, name, name_key, event_id, current_level, level_at, created_at) VALUES "
        "(60, ?, 'x60', 1, 5, 'x', 'x'), (61, ?, 'redfoxes', 1, 6, 'x', 'x'), "
        "(62, 'Green Owls.', 'green owls.', 1, 7, 'x', 'x')",
        {std::string("R\u0435d Foxes"), std::string("Red\u3164Foxes")});
  }
  // The first open does the keying and the second finds it done; both must give the same answers.
  for (int open = 0; open < 2; ++open) {
    s.Restart();
    struct Case {
      std::string name;
      int level;
    } stored[] = {{"Red Foxes", 1},
                  {"R\u0435d Foxes", 5},
                  {"Red\u3164Foxes", 6},
                  {"Green Owls.", 7},
                  {"Green Owls", 9}};
    for (auto& c : stored) {
      auto r = s.Post("getTeamcurrentlevelUnity", {{"TeamName", c.name}});
      ASSERT_EQ(r.status, 200) << c.name << ": " << r.text;
      EXPECT_EQ(r.body["current_level"]["Current_level"], std::to_string(c.level)) << c.name;
    }
    // Four demo teams and the three added; none is merged or dropped for reading like another.
    EXPECT_EQ(BoardNames(s).size(), 7u);
  }
  s.clock.Set(At("2022-12-16 10:00:00"));
  for (const char* alike : {"Red Foxes!", "Green Owls!", "RED FOXES"}) {
    auto r = s.Post("ValidateTeamData", Roster(alike, "Ann", "9222500001", "9222500002"));
    EXPECT_EQ(r.status, 409) << alike << ": " << r.text;
  }
}

// A team written by another way in (the console's import writes its rows
// itself) is keyed when a registration is next checked.
TEST(TeamNames, TeamsStoredWithoutLookAlikeKeysAreKeyedBeforeTheNextCheck) {
  TestServer s;
  {
    // Written while the service runs and without a new open, so keying at open cannot cover this
    // row. It has a name_key but no look-alike key.
    Db db(s.dbPath);
    db.Run(
        "INSERT INTO teams(name, name_key, event_id, level_at, created_at) VALUES('Imported Ones', "
        "'imported ones', 1, 'x', 'x')",
        {});
  }
  s.clock.Set(At("2022-12-16 10:00:00"));
  // "rn" stands for "m" and a dot is added, so the plain key differs from "imported ones". Just
  // the look-alike key can bring the refusal, which is why the text is compared as well as the
  // status.
  auto r = s.Post("ValidateTeamData", Roster("Irnported Ones.", "Ann", "9222600001", "9222600002"));
  EXPECT_EQ(r.status, 409) << r.text;
  EXPECT_EQ(r.body.value("TE", ""), "Team name looks like one already taken. Choose another.");
}

}  // namespace
}  // namespace server::test
