// The organiser's overrides seen from the player's side: the real huntserver with its console
// on loopback, the organiser's changes made through the console's pages, and the real client
// through the automation driver.
#include <gtest/gtest.h>

#include "support/Console.h"
#include "support/E2ETest.h"

using testing_support::ConsoleSession;
using testing_support::E2EClient;
using testing_support::E2EServer;
using testing_support::Json;

namespace {

class ConsoleE2E : public testing_support::E2ETest {};

const char* kRegistrationOpen = "2022-12-16 10:00:00";
const std::string kLogin = "LoginScript.";
const std::string kCreate = "CreateTeamScript.";

// The service with its console, and an organiser signed in to it.
struct Event {
  explicit Event(std::vector<std::string> extra = {}, const char* clock = kRegistrationOpen)
      : server(clock, With(std::move(extra))) {
    EXPECT_GT(server.consolePort(), 0);
    EXPECT_EQ(testing_support::AddOrganiser(server, "Meera Iyer"), 0);
    console.emplace(server.consolePort());
    EXPECT_TRUE(console->SignIn("Meera Iyer"));
  }
  static std::vector<std::string> With(std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--console-port", "0"});
    return extra;
  }
  E2EClient Phone() {
    E2EClient c(E2EClient::SettingsFor(server.origin()));
    c.ToLogin();
    EXPECT_EQ(c.Scene(), "LoginScene");
    return c;
  }
  E2EServer server;
  std::optional<ConsoleSession> console;
};

}  // namespace

TEST_F(ConsoleE2E, ATeamRemovedInTheConsoleIsGoneFromThePhoneAndItsNameIsFreeAgain) {
  Event event;
  // Before: Red Foxes is taken, and so are its players.
  E2EClient again = event.Phone();
  Press(again, kLogin + "newAccBtn");
  ASSERT_TRUE(again.Visible(kCreate + "_teamCreatePanel"));
  again.Type(kCreate + "teamNameTxt", "Red Foxes");
  again.Type(kCreate + "p1NameTxt", "Asha Rao");
  again.Type(kCreate + "p1PhoneTxt", "9000000101");
  again.Type(kCreate + "p2NameTxt", "Meera Pillai");
  again.Type(kCreate + "p2PhoneTxt", "9000000202");
  Press(again, kCreate + "CheckEntries");
  EXPECT_FALSE(again.Visible(kCreate + "_teamDetailsPanel"));

  ASSERT_EQ(event.console->Confirmed("/console/teams/1/remove"), 303);

  // Signed in again, Asha Rao is in no team and may not enter the hunt.
  E2EClient asha = event.Phone();
  SignInOnForm(asha, "9000000101", "hunt2022");
  ASSERT_EQ(asha.Scene(), "HomeScene");
  EXPECT_EQ(asha.Record()["pTeamName"], "NA");
  asha.Click("EventManagerScript.EnterEvent");
  asha.Step();
  EXPECT_EQ(asha.Text("EventManagerScript._eventInfoText"), "You can participate only as a Team.");

  // The same entries checked again pass: she registers Red Foxes anew with Meera Pillai.
  Press(again, kCreate + "CheckEntries");
  ASSERT_TRUE(again.Visible(kCreate + "_teamDetailsPanel")) << again.Text(kCreate + "validationTxt");
  Press(again, kCreate + "ConfirmTeamCreate");
  EXPECT_EQ(again.Text(kCreate + "_creatingTeamProgressText").rfind("Team Red Foxes is registered.", 0), 0u)
      << again.Text(kCreate + "_creatingTeamProgressText");
}

TEST_F(ConsoleE2E, APasswordLinkFromTheConsoleSetsThePasswordThePhoneSignsInWith) {
  Event event;
  ASSERT_EQ(event.console->Confirmed("/console/players/101/link"), 200);
  const std::string marker = "<code id=\"link\">";
  const size_t at = event.console->body.find(marker);
  ASSERT_NE(at, std::string::npos) << event.console->body;
  const std::string link = event.console->body.substr(at + marker.size(),
                                                      event.console->body.find('<', at + marker.size()) - at - marker.size());
  const std::string origin = event.server.origin();
  ASSERT_EQ(link.rfind(origin + "/ZindraPassReset/new?t=", 0), 0u) << link;
  const std::string token = link.substr(link.find("?t=") + 3);

  // The player opens the link in a browser and sets a new password there.
  httplib::Client browser("127.0.0.1", event.server.port());
  auto page = browser.Get(link.substr(origin.size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("A new password for Asha Rao"), std::string::npos);
  auto set = browser.Post("/ZindraPassReset/new",
                          httplib::Params{{"t", token}, {"password", "fresh-pass-77"}, {"again", "fresh-pass-77"}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200) << set->body;

  E2EClient phone = event.Phone();
  SignInOnForm(phone, "9000000101", "hunt2022");
  EXPECT_EQ(phone.Scene(), "LoginScene") << "the old password no longer signs in";
  EXPECT_EQ(phone.Text(kLogin + "valText"), "Invalid phone number or password.");
  SignInOnForm(phone, "9000000101", "fresh-pass-77");
  ASSERT_EQ(phone.Scene(), "HomeScene");
  EXPECT_EQ(phone.Record()["pNameSO"], "Asha Rao");
  EXPECT_EQ(phone.Record()["pTeamName"], "Red Foxes");
}

TEST_F(ConsoleE2E, ALockOutClearedInTheConsoleLetsThePhoneSignInAtOnce) {
  Event event({"--login-failures", "3"});
  E2EClient phone = event.Phone();
  for (int i = 0; i < 3; ++i) {
    SignInOnForm(phone, "9000000101", "not-my-password-" + std::to_string(i));
    EXPECT_EQ(phone.Text(kLogin + "valText"), "Invalid phone number or password.") << i;
  }
  SignInOnForm(phone, "9000000101", "hunt2022");
  EXPECT_EQ(phone.Scene(), "LoginScene");
  EXPECT_EQ(phone.Text(kLogin + "valText"), "Too many failed sign-ins for this number. Try again later.");

  ASSERT_EQ(event.console->Confirmed("/console/players/101/lockout"), 303);
  SignInOnForm(phone, "9000000101", "hunt2022");
  ASSERT_EQ(phone.Scene(), "HomeScene") << phone.Text(kLogin + "valText");
  EXPECT_EQ(phone.Record()["pNameSO"], "Asha Rao");
}

TEST_F(ConsoleE2E, ALevelSetInTheConsoleShowsOnTheCaptainsMapAtTheNextEntry) {
  Event event({}, "2022-12-18 12:30:00");
  E2EClient captain = event.Phone();
  SignInOnForm(captain, "9000000101", "hunt2022");  // Asha Rao, captain of Red Foxes, at level 1
  ASSERT_EQ(captain.Scene(), "HomeScene");
  Press(captain, "EventManagerScript.EnterEvent");
  captain.Step(4);
  ASSERT_EQ(captain.Scene(), "LevelMapScene");
  ASSERT_EQ(captain.Text("LevelManagerScript._currentLevelText"), "1");

  ASSERT_EQ(event.console->Send("/console/teams/1", nullptr), 200);
  const httplib::Params form = {{"level", "6"}, {"confirm", "1"}};
  ASSERT_EQ(event.console->Send("/console/teams/1/level", &form), 303) << event.console->body;

  // Signed in again, as after a restart of the app, the map shows the level the organiser set.
  E2EClient again = event.Phone();
  SignInOnForm(again, "9000000101", "hunt2022");
  Press(again, "EventManagerScript.EnterEvent");
  again.Step(4);
  ASSERT_EQ(again.Scene(), "LevelMapScene");
  EXPECT_EQ(again.Text("LevelManagerScript._currentLevelText"), "6");
  EXPECT_TRUE(again.Visible("LevelManagerScript._scanBtn"));
}
