// The hunt played through the real client against the real service on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "screens/hunt/QRScannerScript.h"
#include "screens/hunt/RiddleTable.h"
#include "native/ZxingQr.h"
#include "support/E2ETest.h"
#include "support/Loopback.h"

namespace hunt_test {
std::string WritePng(const engine::Picture& picture, const std::string& path);
}

namespace {

class E2EHunt : public testing_support::E2ETest {};

using testing_support::E2EClient;
using testing_support::E2EServer;
using testing_support::Json;

// Runs the app until it shows `scene`, in bounded steps of virtual time.
bool Reach(E2EClient& c, const std::string& scene) {
  for (int i = 0; i < 40; ++i) {
    c.Settle();
    if (c.Scene() == scene) return true;
    c.Advance(0.5);
  }
  return false;
}

// From launch to the home screen through the login form.
void SignIn(E2EClient& c, const std::string& phone) {
  ASSERT_TRUE(Reach(c, "LoginScene"));
  c.Type("LoginScript.logMobNoTxt", phone);
  c.Type("LoginScript.logPasswordTxt", "hunt2022");
  c.Click("LoginScript.LoginBtn");
  ASSERT_TRUE(Reach(c, "HomeScene"));
}

std::string QrPng(const std::string& payload, const std::string& dir, const std::string& name) {
  // The printed code as the camera sees it: on a grey frame, a quarter of its height.
  engine::Picture frame;
  frame.width = 640;
  frame.height = 480;
  frame.rgba.assign(640 * 480 * 4, 150);
  const engine::Picture qr = native::EncodeQr(payload, 5);
  for (int y = 0; y < qr.height; ++y)
    for (int x = 0; x < qr.width; ++x)
      for (int ch = 0; ch < 4; ++ch)
        frame.rgba[(static_cast<size_t>(y + 100) * 640 + static_cast<size_t>(x + 200)) * 4 +
                   static_cast<size_t>(ch)] =
            qr.rgba[(static_cast<size_t>(y) * static_cast<size_t>(qr.width) + static_cast<size_t>(x)) * 4 +
                    static_cast<size_t>(ch)];
  return hunt_test::WritePng(frame, dir + "/" + name + ".png");
}

void ShowCamera(E2EClient& c, const std::string& png) {
  ASSERT_TRUE(c.Op("cameras", {{"cameras", Json::array({Json{{"name", "selfie"}, {"front", true}},
                                                        Json{{"name", "back"}, {"front", false}}})}})["ok"]);
  ASSERT_TRUE(c.Op("frame", {{"camera", "back"}, {"image", png}})["ok"]);
}

// Answers the map's riddle by typing `code`, and returns on the next map.
void AnswerByCode(E2EClient& c, const std::string& code) {
  c.Click("LevelManagerScript._codeBtn");
  c.Step();
  c.Type("InputCodeScript._inputCodeText", code);
  c.Click("InputCodeScript.InputCode");
  c.Step();
  c.Settle();
  c.Advance(1.1);
  c.Settle();
  EXPECT_EQ(c.Text("InputCodeScript._errorText"), "Level Completed Successfully...");
  c.Advance(3.1);
  ASSERT_TRUE(Reach(c, "LevelMapScene"));
}

std::string Level(E2EClient& c) { return c.Text("LevelManagerScript._currentLevelText"); }

// Answers the map's riddle by scanning the code in `png`, and returns on the next map.
void AnswerByScan(E2EClient& c, const std::string& png) {
  ShowCamera(c, png);
  c.Click("LevelManagerScript.ScanCode");
  ASSERT_TRUE(Reach(c, "GameScene"));
  c.Step();
  EXPECT_EQ(c.Text("QRScannerScript._textOut"), "Scan Correct");
  c.Advance(0.35);
  c.Settle();
  c.Advance(1.0);
  c.Settle();
  EXPECT_EQ(c.Text("QRScannerScript._textOut"), "Level Completed Successfully...");
  c.Advance(3.1);
  ASSERT_TRUE(Reach(c, "LevelMapScene"));
}

// Vikram Sen, captain of Blue Whales at level 4, signs in, enters the hunt and opens the riddle.
void OpenLevelFourRiddle(E2EClient& captain) {
  SignIn(captain, "9000000102");
  captain.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  ASSERT_EQ(Level(captain), "4");
  captain.Click("LevelManagerScript.HuntRiddle");
  captain.Step();
  captain.Settle();
}

TEST_F(E2EHunt, CaptainPlaysTheWholeHuntAndATeamMateSeesTheTeamsLevel) {
  E2EServer server;
  const testing_support::TempDir pictures("e2e-qr");
  E2EClient captain(E2EClient::SettingsFor(server.origin()));
  SignIn(captain, "9000000101");  // Asha Rao, captain of Red Foxes, id 101
  EXPECT_EQ(captain.Text("EventManagerScript._pNameText"), "Asha Rao");
  captain.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(Level(captain), "1");
  EXPECT_EQ(captain.Text("LevelManagerScript._teamNameText"), "Red Foxes");
  EXPECT_FALSE(captain.Visible("LevelManagerScript._refreshBtn"));

  // Level 1 by its typed code: riddle 1 for a captain id ending in 1.
  captain.Click("LevelManagerScript.HuntRiddle");
  captain.Step();
  EXPECT_TRUE(captain.Visible("LevelManagerScript._riddlePanel"));
  EXPECT_EQ(captain.Get("LevelManagerScript._riddleImage")["picture"], "level1/L1L1R1");
  AnswerByCode(captain, hunt::RiddleTable::_l1R1Ans);
  EXPECT_EQ(Level(captain), "2");

  // Level 2 by the QR code of riddle 11, a front camera listed before the back one.
  captain.Click("LevelManagerScript.HuntRiddle");
  captain.Step();
  EXPECT_EQ(captain.Get("LevelManagerScript._riddleImage")["picture"], "level2/L2L1R11");
  ShowCamera(captain, QrPng(hunt::RiddleTable::_l2R11QR, pictures, "r11"));
  captain.Click("LevelManagerScript.ScanCode");
  ASSERT_TRUE(Reach(captain, "GameScene"));
  captain.Step();
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Scan Correct");
  EXPECT_EQ(captain.Get("QRScannerScript._rawImageBG")["texture"], "back");
  EXPECT_FALSE(captain.Visible("QRScannerScript._scanBtn"));
  captain.Advance(0.35);
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "VALIDATING");
  captain.Advance(1.0);
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Level Completed Successfully...");
  captain.Advance(3.1);
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(Level(captain), "3");

  // Level 3 by QR: first a code that differs only in case, then the right one.
  captain.Click("LevelManagerScript.HuntRiddle");
  captain.Step();
  EXPECT_EQ(captain.Get("LevelManagerScript._riddleImage")["picture"], "level3/L3L1R16");
  std::string lower = hunt::RiddleTable::_l3R16QR;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ShowCamera(captain, QrPng(lower, pictures, "r16-lower"));
  captain.Click("LevelManagerScript.ScanCode");
  ASSERT_TRUE(Reach(captain, "GameScene"));
  captain.Step();
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Wrong QR\nPlease Rescan.");
  ShowCamera(captain, QrPng(hunt::RiddleTable::_l3R16QR, pictures, "r16"));
  captain.Click("QRScannerScript.OnClickScan");
  captain.Step();
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Scan Correct");
  captain.Advance(0.35);
  captain.Settle();
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Level Completed Successfully...");
  captain.Advance(3.1);
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(Level(captain), "4") << "the service now keeps the team's level";

  // Levels 4 to 10: the service's riddle, its picture downloaded, answered by code.
  for (int level = 4; level <= 10; ++level) {
    SCOPED_TRACE(level);
    captain.Click("LevelManagerScript.HuntRiddle");
    captain.Step();
    captain.Settle();
    ASSERT_TRUE(captain.Visible("LevelManagerScript._riddlePanel"));
    const std::string picture = captain.Get("LevelManagerScript._riddleImage")["picture"];
    EXPECT_NE(picture.find("/zindra2_0_Vivaza/public/riddles/"), std::string::npos) << picture;
    const std::string answer = captain.Record()["rAnswer"];
    AnswerByCode(captain, answer);
    EXPECT_EQ(captain.Prefs()["prefCurrentLevel"]["text"], std::to_string(level + 1));
  }
  EXPECT_EQ(Level(captain), "10");
  EXPECT_TRUE(captain.Visible("LevelManagerScript._huntCompleteText"));
  captain.Click("LevelManagerScript.HuntRiddle");
  captain.Step();
  EXPECT_TRUE(captain.Visible("LevelManagerScript._congoPanel"));

  // A team mate: the lobby lets only the captain in, so this phone is the
  // organiser's (who enters without checks) to reach the map as a player.
  Json mateSettings = E2EClient::SettingsFor(server.origin());
  mateSettings["organiserPhone"] = "+919000000201";
  E2EClient mate(mateSettings);
  SignIn(mate, "9000000201");
  mate.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(mate, "LevelMapScene"));
  EXPECT_FALSE(mate.Visible("LevelManagerScript._scanBtn"));
  EXPECT_FALSE(mate.Visible("LevelManagerScript._codeBtn"));
  ASSERT_TRUE(mate.Visible("LevelManagerScript._refreshBtn"));
  mate.Click("LevelManagerScript.RefreshLevel");
  mate.Step();
  mate.Settle();
  EXPECT_EQ(Level(mate), "10");
  EXPECT_TRUE(mate.Visible("LevelManagerScript._huntCompleteText"));
  EXPECT_EQ(mate.Record()["currentLevelSO"], "11");
}

std::string ServiceLevel(const E2EServer& server, const std::string& team);

// The code printed at the place counts typed or scanned straight from the map,
// the riddle's picture never shown, also when the app has been started again.
TEST_F(E2EHunt, ThePrintedCodeCountsWithoutShowingTheRiddleAlsoAfterARestart) {
  E2EServer server;
  const Json settings = E2EClient::SettingsFor(server.origin());
  const testing_support::TempDir data("e2e-restart");
  const testing_support::TempDir pictures("e2e-qr");
  {
    E2EClient captain(settings, data);
    SignIn(captain, "9000000101");  // Asha Rao, captain of Red Foxes, id 101
    captain.Click("EventManagerScript.EnterEvent");
    ASSERT_TRUE(Reach(captain, "LevelMapScene"));
    ASSERT_NO_FATAL_FAILURE(AnswerByCode(captain, hunt::RiddleTable::_l1R1Ans));
    EXPECT_EQ(Level(captain), "2");
    ASSERT_NO_FATAL_FAILURE(AnswerByScan(captain, QrPng(hunt::RiddleTable::_l2R11QR, pictures, "r11")));
    EXPECT_EQ(Level(captain), "3");
    EXPECT_EQ(captain.Quit(), 0);
  }
  E2EClient captain(settings, data);
  ASSERT_TRUE(Reach(captain, "HomeScene")) << "the stored sign-in is restored";
  captain.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  ASSERT_EQ(Level(captain), "3");
  ASSERT_NO_FATAL_FAILURE(AnswerByScan(captain, QrPng(hunt::RiddleTable::_l3R16QR, pictures, "r16")));
  EXPECT_EQ(Level(captain), "4");
  EXPECT_EQ(ServiceLevel(server, "Red Foxes"), "4");
  EXPECT_FALSE(captain.Visible("LevelManagerScript._riddlePanel"));
  EXPECT_EQ(captain.Quit(), 0);
}

// The service goes away as a solved level is reported, typed at level 3 and
// scanned at level 4: the device is online, yet the no-internet panel offers its
// retry, and once the service is back the retry reports the level, not asking
// for the answer again.
TEST_F(E2EHunt, AReportLostWithTheServiceIsSentAgainByTheRetryOnceItIsBack) {
  E2EServer server;
  const testing_support::TempDir pictures("e2e-qr");
  E2EClient captain(E2EClient::SettingsFor(server.origin()));
  SignIn(captain, "9000000101");  // Asha Rao, captain of Red Foxes, id 101
  captain.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  ASSERT_NO_FATAL_FAILURE(AnswerByCode(captain, hunt::RiddleTable::_l1R1Ans));
  ASSERT_NO_FATAL_FAILURE(AnswerByCode(captain, hunt::RiddleTable::_l2R11Ans));
  ASSERT_EQ(Level(captain), "3");

  server.Stop();
  captain.Click("LevelManagerScript._codeBtn");
  captain.Step();
  captain.Type("InputCodeScript._inputCodeText", hunt::RiddleTable::_l3R16Ans);
  captain.Click("InputCodeScript.InputCode");
  captain.Step();
  captain.Settle();
  captain.Advance(30);
  captain.Settle();
  EXPECT_TRUE(captain.Visible("LevelManagerScript._noIntPanel"));
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "VALIDATING");
  server.Restart();
  captain.Click("LevelManagerScript.RetryLogin");
  captain.Step();
  captain.Settle();
  EXPECT_FALSE(captain.Visible("LevelManagerScript._noIntPanel"));
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Level Completed Successfully...");
  captain.Advance(3.1);
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  ASSERT_EQ(Level(captain), "4");
  EXPECT_EQ(ServiceLevel(server, "Red Foxes"), "4");

  const std::string payload = captain.Record()["rQRdata"];
  ASSERT_FALSE(payload.empty()) << "the service's level-4 riddle";
  server.Stop();
  ShowCamera(captain, QrPng(payload, pictures, "level4"));
  captain.Click("LevelManagerScript.ScanCode");
  ASSERT_TRUE(Reach(captain, "GameScene"));
  captain.Step();
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Scan Correct");
  captain.Advance(0.35);
  captain.Settle();
  EXPECT_TRUE(captain.Visible("QRScannerScript._noIntPanel"));
  server.Restart();
  captain.Click("QRScannerScript.RetryLogin");
  captain.Step();
  captain.Settle();
  EXPECT_EQ(captain.Scene(), "GameScene");
  EXPECT_EQ(captain.Text("QRScannerScript._textOut"), "Level Completed Successfully...");
  captain.Advance(3.1);
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(Level(captain), "5");
  EXPECT_EQ(captain.Quit(), 0);
}

// The captain's session is dropped by ten newer sign-ins elsewhere while a level
// is being answered: the report's 401 takes the captain to sign in again, told
// why; signed in again, the map has the team's level from the service, and the
// answer now counts.
TEST_F(E2EHunt, AReportForADroppedSessionTakesTheCaptainToSignInAgain) {
  E2EServer server;
  E2EClient captain(E2EClient::SettingsFor(server.origin()));
  ASSERT_NO_FATAL_FAILURE(OpenLevelFourRiddle(captain));  // Vikram Sen, Blue Whales
  const std::string answer = captain.Record()["rAnswer"];
  ASSERT_FALSE(answer.empty());
  ASSERT_EQ(testing_support::SignInElsewhere(server, "+919000000102", "hunt2022", 10), 10);
  captain.Click("LevelManagerScript._codeBtn");
  captain.Step();
  captain.Type("InputCodeScript._inputCodeText", answer);
  captain.Click("InputCodeScript.InputCode");
  captain.Step();
  ASSERT_TRUE(Reach(captain, "LoginScene"));
  captain.Step(2);
  captain.Settle();
  captain.Step(2);
  EXPECT_EQ(captain.Text("LoginScript.valText"), "Your session has ended. Please sign in again.");
  EXPECT_FALSE(captain.Visible("LoginScript.loadingPanel"));
  EXPECT_EQ(captain.Prefs()["loginStatus"]["int"], 0);
  EXPECT_EQ(ServiceLevel(server, "Blue Whales"), "4");

  SignIn(captain, "9000000102");
  captain.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  ASSERT_EQ(Level(captain), "4");
  ASSERT_NO_FATAL_FAILURE(AnswerByCode(captain, answer));
  EXPECT_EQ(Level(captain), "5");
  EXPECT_EQ(ServiceLevel(server, "Blue Whales"), "5");
  EXPECT_EQ(captain.Quit(), 0);
}

TEST_F(E2EHunt, AWrongTypedCodeKeepsTheLevelAndTheRightOneMovesItOnAtTheService) {
  E2EServer server;
  const Json settings = E2EClient::SettingsFor(server.origin());
  E2EClient captain(settings);
  ASSERT_NO_FATAL_FAILURE(OpenLevelFourRiddle(captain));
  EXPECT_TRUE(captain.Visible("LevelManagerScript._riddlePanel"));
  const std::string picture = captain.Get("LevelManagerScript._riddleImage")["picture"];
  EXPECT_EQ(picture.rfind(server.origin() + "/zindra2_0_Vivaza/public/riddles/", 0), 0u) << picture;
  const std::string answer = captain.Record()["rAnswer"];
  ASSERT_EQ(answer, "TWR4K9QZ");

  captain.Click("LevelManagerScript._codeBtn");
  captain.Step();
  captain.Type("InputCodeScript._inputCodeText", "twr4k9qz");
  captain.Click("InputCodeScript.InputCode");
  captain.Step();
  captain.Settle();
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Wrong code! Try Again.");
  captain.Advance(3.1);
  EXPECT_EQ(captain.Scene(), "LevelMapScene");
  EXPECT_EQ(Level(captain), "4");
  captain.Type("InputCodeScript._inputCodeText", answer);
  captain.Click("InputCodeScript.InputCode");
  captain.Step();
  captain.Settle();
  captain.Advance(1.1);
  captain.Settle();
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Level Completed Successfully...");
  captain.Advance(3.1);
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(Level(captain), "5");

  // Another phone signing in as the captain gets the new level from the service.
  E2EClient other(settings);
  SignIn(other, "9000000102");
  EXPECT_EQ(other.Record()["currentLevelSO"], "5");
}

// Answers the map's riddle by typing the code the record holds for it, and
// returns what the answer screen said.
std::string TypeTheAnswer(E2EClient& c) {
  c.Click("LevelManagerScript.HuntRiddle");
  c.Step();
  c.Settle();
  const std::string answer = c.Record()["rAnswer"];
  c.Click("LevelManagerScript._codeBtn");
  c.Step();
  c.Type("InputCodeScript._inputCodeText", answer);
  c.Click("InputCodeScript.InputCode");
  c.Step();
  c.Settle();
  c.Advance(1.1);
  c.Settle();
  return c.Text("InputCodeScript._errorText");
}

std::string ServiceLevel(const E2EServer& server, const std::string& team) {
  httplib::Client http("127.0.0.1", server.port());
  auto r =
      http.Post("/zindra2_0_Vivaza/public/api/getTeamcurrentlevelUnity", httplib::Params{{"TeamName", team}});
  if (!r || r->status != 200) return "no reply";
  return Json::parse(r->body)["current_level"]["Current_level"];
}

// A second phone given the captain's stored sign-in, but not the captain's
// session, answers level 3: the service refuses the report and the phone is
// led to sign in. The captain's own phone then reports it.
TEST_F(E2EHunt, ASecondDevicesForgedReportIsRefused) {
  HUNT_NATIVE_ONLY("the stored sign-in is copied between two data folders on this machine");
  E2EServer server;
  const Json settings = E2EClient::SettingsFor(server.origin());
  const testing_support::TempDir captainData("captain"), forgedData("forged");
  {
    E2EClient captain(settings, captainData);
    SignIn(captain, "9000000101");  // Asha Rao, captain of Red Foxes
    captain.Click("EventManagerScript.EnterEvent");
    ASSERT_TRUE(Reach(captain, "LevelMapScene"));
    for (int level = 1; level <= 2; ++level) {  // played on the phone, not reported
      EXPECT_EQ(TypeTheAnswer(captain), "Level Completed Successfully...");
      captain.Advance(3.1);
      ASSERT_TRUE(Reach(captain, "LevelMapScene"));
    }
    EXPECT_EQ(Level(captain), "3");
    EXPECT_EQ(captain.Quit(), 0);
  }
  for (const auto& f : std::filesystem::directory_iterator(captainData.path()))
    if (f.path().filename().string().rfind("prefs", 0) == 0)
      std::filesystem::copy_file(f.path(), std::filesystem::path(forgedData.path()) / f.path().filename());
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(forgedData.path()) / "cookies.txt"));

  E2EClient forged(settings, forgedData);
  ASSERT_TRUE(Reach(forged, "HomeScene")) << "the copied sign-in is restored";
  forged.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(forged, "LevelMapScene"));
  ASSERT_EQ(Level(forged), "3");
  // No session at the service (401): the phone is led to sign in, told why.
  forged.Click("LevelManagerScript._codeBtn");
  forged.Step();
  forged.Type("InputCodeScript._inputCodeText", forged.Record()["rAnswer"]);
  forged.Click("InputCodeScript.InputCode");
  forged.Step();
  ASSERT_TRUE(Reach(forged, "LoginScene"));
  forged.Step(2);
  forged.Settle();
  forged.Step(2);
  EXPECT_EQ(forged.Text("LoginScript.valText"), "Your session has ended. Please sign in again.");
  EXPECT_EQ(ServiceLevel(server, "Red Foxes"), "1");
  EXPECT_EQ(forged.Quit(), 0);

  E2EClient captain(settings, captainData);
  ASSERT_TRUE(Reach(captain, "HomeScene"));
  captain.Click("EventManagerScript.EnterEvent");
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(TypeTheAnswer(captain), "Level Completed Successfully...");
  EXPECT_EQ(ServiceLevel(server, "Red Foxes"), "4");
  EXPECT_EQ(captain.Quit(), 0);
}

TEST_F(E2EHunt, PlayersWhoMayNotEnterAndAnEventNotYetOpen) {
  // An hour before the start: the service's clock runs on in real time while the test signs in.
  E2EServer server("2022-12-18 11:00:00");
  E2EClient mate(E2EClient::SettingsFor(server.origin()));
  SignIn(mate, "9000000202");
  mate.Click("EventManagerScript.EnterEvent");
  mate.Step();
  EXPECT_EQ(mate.Text("EventManagerScript._eventInfoText"), "Follow your Captain please!");

  E2EClient loner(E2EClient::SettingsFor(server.origin()));
  SignIn(loner, "9000000120");
  loner.Click("EventManagerScript.EnterEvent");
  loner.Step();
  EXPECT_EQ(loner.Text("EventManagerScript._eventInfoText"), "You can participate only as a Team.");

  E2EClient captain(E2EClient::SettingsFor(server.origin()));
  SignIn(captain, "9000000110");
  captain.Click("EventManagerScript.EnterEvent");
  captain.Step();
  captain.Settle();
  EXPECT_EQ(captain.Scene(), "HomeScene");
  EXPECT_EQ(captain.Text("EventManagerScript._eventInfoText"),
            "Event will start on :\n 18-12-2022 12:00 PM.");
}

// The real service in front of which a test can refuse the level report with 429.
class ReportThrottle {
 public:
  explicit ReportThrottle(int realPort)
      : real_(realPort), server_([this](httplib::Server& srv) { Routes(srv); }) {}
  std::string origin() const { return server_.origin(); }
  std::atomic<bool> throttle{true};

 private:
  void Routes(httplib::Server& srv) {
    auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      if (throttle && req.path.find("insertLevelData") != std::string::npos) {
        res.status = 429;
        res.set_content(R"({"message":"Too many requests."})", "application/json");
      } else {
        testing_support::Forward(real_, req, res);
      }
      for (const auto& [name, value] : testing_support::WebPageCorsHeaders()) res.set_header(name, value);
    };
    srv.Get(".*", forward);
    srv.Post(".*", forward);
  }

  int real_;
  testing_support::LoopbackServer<> server_;  // last: it stops before the rest goes
};

TEST_F(E2EHunt, TooManyReportsHoldTheSubmitButtonForAMinute) {
  E2EServer server;
  ReportThrottle throttle(server.port());
  E2EClient captain(E2EClient::SettingsFor(throttle.origin()));
  ASSERT_NO_FATAL_FAILURE(OpenLevelFourRiddle(captain));
  const std::string answer = captain.Record()["rAnswer"];
  ASSERT_EQ(answer, "TWR4K9QZ");

  captain.Click("LevelManagerScript._codeBtn");
  captain.Step();
  captain.Type("InputCodeScript._inputCodeText", answer);
  captain.Click("InputCodeScript.InputCode");
  captain.Step();
  captain.Settle();
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Too Many Tries,\n Try Again after 60 Seconds.");
  captain.Advance(1.0);
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Too Many Tries,\n Try Again after 59 Seconds.");
  EXPECT_TRUE(captain.Click("InputCodeScript.InputCode").value("ignored", false));
  captain.Advance(59.0);
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Please Retry!");

  throttle.throttle = false;
  captain.Click("InputCodeScript.InputCode");
  captain.Step();
  captain.Settle();
  EXPECT_EQ(captain.Text("InputCodeScript._errorText"), "Level Completed Successfully...");
  captain.Advance(3.1);
  ASSERT_TRUE(Reach(captain, "LevelMapScene"));
  EXPECT_EQ(Level(captain), "5");
}

}  // namespace
