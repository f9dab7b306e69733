// Teams end to end: the real client through the automation driver against the
// reference service, its demo clock inside the registration window.
#include <gtest/gtest.h>

#include "support/Console.h"
#include "support/E2ETest.h"

using testing_support::E2EClient;
using testing_support::E2EServer;
using testing_support::Json;

namespace {

class TeamE2E : public testing_support::E2ETest {};

const char* kRegistrationOpen = "2022-12-16 10:00:00";
const std::string C = "CreateTeamScript.";
const std::string M = "TeamManagerScript.";

struct Player {
  std::string name, phone;
};

// The new-account button, the entry form, the summary and the confirm.
void Register(E2EClient& c, const std::string& team, const std::vector<Player>& players) {
  Press(c, "LoginScript.newAccBtn");
  ASSERT_TRUE(c.Visible(C + "_teamCreatePanel"));
  c.Type(C + "teamNameTxt", team);
  for (size_t k = 1; k <= players.size(); ++k) {
    c.Type(C + "p" + std::to_string(k) + "NameTxt", players[k - 1].name);
    c.Type(C + "p" + std::to_string(k) + "PhoneTxt", players[k - 1].phone);
  }
  Press(c, C + "CheckEntries");
}

Json Roster(const std::vector<Player>& players) {
  Json r = Json::array();
  for (const auto& p : players) r.push_back(Json::array({p.name, p.phone}));
  return r;
}

Json RosterOf(const Json& record) {
  Json r = Json::array();
  for (int k = 1; k <= 5; ++k) {
    const std::string n = std::to_string(k);
    r.push_back(Json::array({record["team_player" + n + "_Name"], record["team_player" + n]}));
  }
  return r;
}

TEST_F(TeamE2E, RegisterSignInChangePlayerTwoRemovePlayerThree) {
  E2EServer server(kRegistrationOpen);
  const Json settings = E2EClient::SettingsFor(server.origin());
  E2EClient c(settings);
  c.ToLogin();
  ASSERT_EQ(c.Scene(), "LoginScene");

  // Sana and Dev have accounts and no team; the third player is new to the service.
  Register(c, "Kingfishers",
           {{"Sana Iqbal", "9000000120"}, {"Dev Joshi", "9000000121"}, {"Kiran", "9000000301"}});
  ASSERT_TRUE(c.Visible(C + "_teamDetailsPanel")) << c.Text(C + "validationTxt");
  const std::vector<std::string> summary = {"Kingfishers", "Sana Iqbal", "9000000120", "Dev Joshi",
                                            "9000000121",  "Kiran",      "9000000301", "MISSING",
                                            "MISSING",     "MISSING",    "MISSING"};
  for (size_t i = 0; i < summary.size(); ++i)
    EXPECT_EQ(c.Text(C + "_teamDetailsText[" + std::to_string(i) + "]"), summary[i]) << i;
  Press(c, C + "ConfirmTeamCreate");
  ASSERT_TRUE(c.Visible(C + "_infoPanel"));
  EXPECT_EQ(c.Text(C + "_creatingTeamProgressText").rfind("Team Kingfishers is registered.", 0), 0u)
      << c.Text(C + "_creatingTeamProgressText");
  Press(c, C + "LoginPage");
  EXPECT_FALSE(c.Visible(C + "_teamCreatePanel"));
  EXPECT_TRUE(c.Visible("LoginScript.LoginBtn"));

  SignInOnForm(c, "9000000120");
  ASSERT_EQ(c.Scene(), "HomeScene");
  Json record = c.Record();
  EXPECT_EQ(record["pTeamName"], "Kingfishers");
  EXPECT_EQ(record["pTeamPosition"], "Team_player1");
  EXPECT_EQ(RosterOf(record), Roster({{"Sana Iqbal", "+919000000120"},
                                      {"Dev Joshi", "+919000000121"},
                                      {"Kiran", "+919000000301"},
                                      {"NA", "NA"},
                                      {"NA", "NA"}}));
  const Json storeAtLogin = c.Prefs();

  Press(c, M + "TeamProfilePanel");
  ASSERT_TRUE(c.Visible(M + "_teamManagePanel"));
  EXPECT_EQ(c.Text(M + "_p3PhoneTxt"), "9000000301");
  EXPECT_EQ(c.Text(M + "_p4PhoneTxt"), "NA");
  Press(c, M + "EditTeamPanel");
  ASSERT_TRUE(c.Visible(M + "_teamEditPanel"));

  // The roster check: a new player 2, player 3 cleared, the empty slots' "NA" removed.
  Press(c, M + "ChangePlayer2");
  c.Type(M + "_p2NameEditTxt", "Neha Rao");
  c.Type(M + "_p2PhoneEditTxt", "9000000302");
  Press(c, M + "RemovePlayer3");
  for (const char* f : {"_p4NameEditTxt", "_p4PhoneEditTxt", "_p5NameEditTxt", "_p5PhoneEditTxt"})
    c.Type(M + f, "");
  Press(c, M + "ValidateNewTeam");
  ASSERT_TRUE(c.Visible(M + "_confirmTeamEditDetailsPanel")) << c.Text(M + "validationTxt");
  EXPECT_EQ(c.Text(M + "_teamDetailsText[3]"), "Neha Rao");
  EXPECT_EQ(c.Text(M + "_teamDetailsText[5]"), "MISSING");

  // Change player 2 from the confirmation: the editor holds the checked entries.
  Press(c, M + "PlayerEditor(_p2EditPanel)");
  EXPECT_EQ(c.Text(M + "_p2NewName"), "Neha Rao");
  EXPECT_EQ(c.Text(M + "_p2NewPhone"), "9000000302");
  Press(c, M + "PlayerValidate(2)");
  EXPECT_EQ(c.Text(M + "_p2validationTxt"), "Adding Player!");
  EXPECT_EQ(c.Text(M + "_p2NameTxt"), "Neha Rao");
  EXPECT_EQ(c.Text(M + "_p2PhoneTxt"), "9000000302");
  c.Advance(3.05);
  EXPECT_FALSE(c.Visible(M + "_p2EditPanel"));

  // Remove player 3.
  Press(c, M + "DeletePlayer(3)");
  EXPECT_EQ(c.Text(M + "validationTxt"), "Player removed from the team.");
  EXPECT_EQ(c.Text(M + "_p3NameTxt"), "NA");
  EXPECT_EQ(c.Text(M + "_p3PhoneTxt"), "NA");
  EXPECT_FALSE(c.Visible(M + "_p3RemoveBtn"));
  const Json changed = Roster({{"Sana Iqbal", "+919000000120"},
                               {"Neha Rao", "+919000000302"},
                               {"NA", "NA"},
                               {"NA", "NA"},
                               {"NA", "NA"}});
  EXPECT_EQ(RosterOf(c.Record()), changed);
  EXPECT_EQ(c.Prefs(), storeAtLogin);
  EXPECT_EQ(c.Quit(), 0);

  // The service's view: a fresh sign-in of the captain reads the new roster,
  // and the replaced player has no team any more.
  {
    E2EClient again(settings);
    again.ToLogin();
    SignInOnForm(again, "9000000120");
    ASSERT_EQ(again.Scene(), "HomeScene");
    EXPECT_EQ(RosterOf(again.Record()), changed);
    EXPECT_EQ(again.Quit(), 0);
  }
  {
    E2EClient dev(settings);
    dev.ToLogin();
    SignInOnForm(dev, "9000000121");
    ASSERT_EQ(dev.Scene(), "HomeScene");
    EXPECT_EQ(dev.Record()["pTeamName"], "NA");
    Press(dev, M + "TeamProfilePanel");
    EXPECT_EQ(dev.Text(M + "_eventInfoText"), "You do not have a Team.");
    EXPECT_FALSE(dev.Visible(M + "_teamManagePanel"));
    EXPECT_EQ(dev.Quit(), 0);
  }
}

// Free text as typed: quotes, SQL, markup and emoji go through the service and
// come back unchanged; what the service refuses comes back as a message.
// The phone is told a time inside registration, but by the service's own clock
// registration has ended: the service refuses the captain's changes, the screen
// shows what it shows for any refused change, and nothing changes.
TEST_F(TeamE2E, ChangesAfterRegistrationAreRefusedAsTheScreenShowsThem) {
  E2EServer server(kRegistrationOpen);
  const Json settings = E2EClient::SettingsFor(server.origin());
  E2EClient c(settings);
  c.ToLogin();
  SignInOnForm(c, "9000000102");  // Vikram Sen, captain of Blue Whales
  ASSERT_EQ(c.Scene(), "HomeScene");
  const Json before = RosterOf(c.Record());
  Press(c, M + "TeamProfilePanel");
  Press(c, M + "EditTeamPanel");
  ASSERT_TRUE(c.Visible(M + "_teamEditPanel"));

  // The roster check passes while registration is open.
  Press(c, M + "ChangePlayer2");
  c.Type(M + "_p2NameEditTxt", "Late Joiner");
  c.Type(M + "_p2PhoneEditTxt", "9000000305");
  Press(c, M + "RemovePlayer4");
  for (const char* f : {"_p5NameEditTxt", "_p5PhoneEditTxt"}) c.Type(M + f, "");
  Press(c, M + "ValidateNewTeam");
  ASSERT_TRUE(c.Visible(M + "_confirmTeamEditDetailsPanel")) << c.Text(M + "validationTxt");

  // Registration ends by the service's clock while the phone still shows the check: the changes
  // it leads to are refused.
  server.RestartAt("2022-12-18 12:30:00");
  Press(c, M + "DeletePlayer(4)");
  EXPECT_EQ(c.Text(M + "validationTxt"), "Error Deleting Player!");
  EXPECT_EQ(c.Text(M + "_p4PhoneTxt"), "9000000205");

  Press(c, M + "PlayerEditor(_p2EditPanel)");
  EXPECT_EQ(c.Text(M + "_p2NewPhone"), "9000000305");
  Press(c, M + "PlayerValidate(2)");
  EXPECT_EQ(c.Text(M + "_p2validationTxt"), "Validating...") << "a refusal without a key this label reads";
  c.Advance(5.05);
  EXPECT_EQ(c.Text(M + "_p2validationTxt"), "Validating...");
  EXPECT_EQ(c.Text(M + "_p2PhoneTxt"), "9000000203");
  EXPECT_EQ(RosterOf(c.Record()), before);

  // The check itself is refused now, with no key the screen reads: it shows nothing, offers no
  // changes, and learns nobody's team.
  Press(c, M + "_p2EditPanel.Close");
  Press(c, M + "_confirmTeamEditDetailsPanel.Back");
  ASSERT_FALSE(c.Visible(M + "_confirmTeamEditDetailsPanel"));
  Press(c, M + "ValidateNewTeam");
  EXPECT_FALSE(c.Visible(M + "_validatingPanel"));
  EXPECT_FALSE(c.Visible(M + "_confirmTeamEditDetailsPanel"));
  EXPECT_EQ(c.Text(M + "validationTxt"), "");
  EXPECT_EQ(c.Quit(), 0);

  // The service kept the roster.
  E2EClient again(settings);
  again.ToLogin();
  SignInOnForm(again, "9000000102");
  ASSERT_EQ(again.Scene(), "HomeScene");
  EXPECT_EQ(RosterOf(again.Record()), before);
  EXPECT_EQ(again.Quit(), 0);
}

TEST_F(TeamE2E, HostileEntriesAreSentShownAndStoredAsTyped) {
  E2EServer server(kRegistrationOpen);
  const Json settings = E2EClient::SettingsFor(server.origin());
  E2EClient c(settings);
  c.ToLogin();
  ASSERT_EQ(c.Scene(), "LoginScene");

  const std::string team = "Robert'); DROP TABLE teams;-- \U0001F98A";
  const Player captain{"O'Brien \"\U0001F98A\"", "9000000120"};
  const Player second{"<b>Dev</b> & 'x' \u0915\u093F", "9000000121"};

  // Refusals of the service, shown in the message line; the entries stay as typed.
  Register(c, std::string(41, 'T'), {captain, second});
  EXPECT_EQ(c.Text(C + "validationTxt"), "Team name must be 1 to 40 characters.");
  EXPECT_FALSE(c.Visible(C + "_teamDetailsPanel"));
  EXPECT_EQ(c.Text(C + "p1NameTxt"), captain.name);
  c.Advance(3.05);
  c.Type(C + "teamNameTxt", team);
  c.Type(C + "p2NameTxt", std::string(5000, 'n'));
  Press(c, C + "CheckEntries");
  ASSERT_TRUE(c.Visible(C + "_teamDetailsPanel"));  // names are not validated
  EXPECT_EQ(c.Text(C + "_teamDetailsText[3]"), std::string(5000, 'n'));
  Press(c, C + "ConfirmTeamCreate");
  EXPECT_EQ(c.Text(C + "validationTxt"), "A form field is too long.");
  EXPECT_FALSE(c.Visible(C + "_teamDetailsPanel"));
  EXPECT_TRUE(c.Visible(C + "_teamCreatePanel"));
  c.Advance(3.05);

  c.Type(C + "p2NameTxt", second.name);
  Press(c, C + "CheckEntries");
  ASSERT_TRUE(c.Visible(C + "_teamDetailsPanel"));
  EXPECT_EQ(c.Text(C + "_teamDetailsText[0]"), team);
  EXPECT_EQ(c.Text(C + "_teamDetailsText[1]"), captain.name);
  EXPECT_EQ(c.Text(C + "_teamDetailsText[3]"), second.name);
  Press(c, C + "ConfirmTeamCreate");
  ASSERT_TRUE(c.Visible(C + "_infoPanel")) << c.Text(C + "validationTxt");
  Press(c, C + "LoginPage");

  SignInOnForm(c, "9000000120");
  ASSERT_EQ(c.Scene(), "HomeScene");
  const Json record = c.Record();
  EXPECT_EQ(record["pTeamName"], team);
  // An account keeps its own name; the name typed for a number without a password is stored.
  EXPECT_EQ(record["team_player1_Name"], "Sana Iqbal");
  EXPECT_EQ(record["team_player2_Name"], "Dev Joshi");
  Press(c, M + "TeamProfilePanel");
  EXPECT_EQ(c.Text(M + "_teamNameTxt"), team);
  Press(c, M + "EditTeamPanel");

  // A phone the service cannot read: refused, nothing lands in any slot.
  Press(c, M + "ChangePlayer2");
  c.Type(M + "_p2NameEditTxt", second.name);
  c.Type(M + "_p2PhoneEditTxt", "900000030\U0001F98A");
  for (const char* f : {"_p3NameEditTxt", "_p3PhoneEditTxt", "_p4NameEditTxt", "_p4PhoneEditTxt",
                        "_p5NameEditTxt", "_p5PhoneEditTxt"})
    c.Type(M + f, "");
  Press(c, M + "ValidateNewTeam");
  EXPECT_FALSE(c.Visible(M + "_validatingPanel"));
  EXPECT_FALSE(c.Visible(M + "_confirmTeamEditDetailsPanel"));

  // A new player with a hostile name through the single-player change.
  c.Type(M + "_p2PhoneEditTxt", "9000000303");
  Press(c, M + "ValidateNewTeam");
  ASSERT_TRUE(c.Visible(M + "_confirmTeamEditDetailsPanel"));
  Press(c, M + "PlayerEditor(_p2EditPanel)");
  c.Type(M + "_p2NewPhone", "900000030\U0001F98A");
  Press(c, M + "PlayerValidate(2)");
  EXPECT_EQ(c.Text(M + "_p2validationTxt"), "Validating...");
  EXPECT_EQ(RosterOf(c.Record()), RosterOf(record));
  c.Type(M + "_p2NewPhone", "9000000303");
  Press(c, M + "PlayerValidate(2)");
  EXPECT_EQ(c.Text(M + "_p2validationTxt"), "Adding Player!");
  EXPECT_EQ(c.Text(M + "_p2NameTxt"), second.name);
  EXPECT_EQ(c.Quit(), 0);

  E2EClient again(settings);
  again.ToLogin();
  SignInOnForm(again, "9000000120");
  ASSERT_EQ(again.Scene(), "HomeScene");
  const Json stored = again.Record();
  EXPECT_EQ(stored["pTeamName"], team);
  EXPECT_EQ(RosterOf(stored), Roster({{"Sana Iqbal", "+919000000120"},
                                      {second.name, "+919000000303"},
                                      {"NA", "NA"},
                                      {"NA", "NA"},
                                      {"NA", "NA"}}));
  EXPECT_EQ(again.Quit(), 0);
}

}  // namespace

TEST_F(TeamE2E, APlayerReleasedInTheConsoleRegistersTheirOwnTeamFromThePhone) {
  E2EServer server(kRegistrationOpen, {"--console-port", "0"});
  ASSERT_GT(server.consolePort(), 0);
  ASSERT_EQ(testing_support::AddOrganiser(server, "Meera Iyer"), 0);

  E2EClient c(E2EClient::SettingsFor(server.origin()));
  c.ToLogin();
  ASSERT_EQ(c.Scene(), "LoginScene");
  // Meera Pillai plays in Red Foxes: her own team is refused.
  const std::vector<Player> kites = {{"Meera Pillai", "9000000202"}, {"Anil Varma", "9000000303"}};
  Register(c, "Kites", kites);
  EXPECT_FALSE(c.Visible(C + "_teamDetailsPanel"));

  testing_support::ConsoleSession console(server.consolePort());
  ASSERT_TRUE(console.SignIn("Meera Iyer"));
  ASSERT_EQ(console.Confirmed("/console/players/202/release"), 303);

  Press(c, C + "CheckEntries");
  ASSERT_TRUE(c.Visible(C + "_teamDetailsPanel")) << c.Text(C + "validationTxt");
  Press(c, C + "ConfirmTeamCreate");
  EXPECT_EQ(c.Text(C + "_creatingTeamProgressText").rfind("Team Kites is registered.", 0), 0u)
      << c.Text(C + "_creatingTeamProgressText");
  Press(c, C + "LoginPage");
  SignInOnForm(c, "9000000202");
  ASSERT_EQ(c.Scene(), "HomeScene");
  const Json record = c.Record();
  EXPECT_EQ(record["pTeamName"], "Kites");
  EXPECT_EQ(record["pTeamPosition"], "Team_player1");
}
