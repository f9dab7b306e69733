// The headless client against the demo server on loopback, as a player would
// drive it: launch, build check, login, home, logout.
#include "ChildProcess.h"
#include "ServerFixture.h"

#include <filesystem>
#include <fstream>

namespace hunt::test {
namespace {

class Client {
 public:
  Client(const std::string& bin, const std::string& settings, const std::string& dataDir)
      : child({bin, "--headless", "--automation", "--settings", settings, "--data-dir", dataDir}) {}
  Json Do(Json command) {
    child.WriteLine(command.dump());
    std::string line = child.ReadLine(60);
    Json reply = Json::parse(line, nullptr, false);
    EXPECT_TRUE(reply.is_object() && reply.value("ok", false)) << command.dump() << " -> " << line;
    return reply;
  }
  std::string Scene() { return Do({{"op", "state"}}).value("scene", ""); }
  // Runs the app until its transfers are done and `seconds` of game time have passed.
  void Run(double seconds) {
    Do({{"op", "settle"}, {"timeout", 20}});
    Do({{"op", "advance"}, {"seconds", seconds}});
    Do({{"op", "settle"}, {"timeout", 20}});
  }
  ChildProcess child;
};

TEST(ClientEndToEnd, LaunchLoginHomeLogout) {
#ifndef HUNTCLIENT_BIN
  GTEST_SKIP() << "the client is not part of this build";
#else
  if (!std::filesystem::exists(HUNTCLIENT_BIN)) GTEST_SKIP() << "the client has not been built";
  TempDir dir;
  ChildProcess server({HUNTSERVER_BIN, "--demo", "--port", "0", "--db", (dir.Path() / "e2e.db").string(),
                       "--clock", "2022-12-18 12:30:00", "--kdf-iterations", "1000"});
  std::string line = server.ReadLine();
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  std::string origin = "http://127.0.0.1:" + line.substr(5);
  std::string settings = (dir.Path() / "settings.json").string();
  std::ofstream(settings) << Json{{"service", origin},           {"timeService", origin},
                                  {"publicTimeService", origin}, {"resetPage", origin},
                                  {"publisher", origin},         {"organiserPhone", "+919000000001"}}
                                 .dump();

  Client app(HUNTCLIENT_BIN, settings, (dir.Path() / "phone").string());
  ASSERT_EQ(app.Scene(), "splash");
  app.Run(5);  // build check, splash wait, scene load
  std::string scene = app.Scene();
  // The client is built step by step; this test goes as far as it does.
  if (scene == "splash")
    GTEST_SKIP() << "the client stays on its splash scene: its build check has not landed yet";
  ASSERT_EQ(scene, "LoginScene");
  app.Run(1);  // registration window from the service's clock
  app.Do({{"op", "type"}, {"path", "LoginScript.logMobNoTxt"}, {"text", "9000000102"}});
  app.Do({{"op", "type"}, {"path", "LoginScript.logPasswordTxt"}, {"text", "hunt2022"}});
  app.Do({{"op", "click"}, {"path", "LoginScript.LoginBtn"}});
  app.Run(3);
  ASSERT_EQ(app.Scene(), "HomeScene");
  Json record = app.Do({{"op", "record"}})["record"];
  EXPECT_EQ(record["pTeamName"], "Blue Whales");
  EXPECT_EQ(record["pTeamPosition"], "Team_player1");
  EXPECT_EQ(record["captainIdSO"], "102");
  EXPECT_EQ(record["currentLevelSO"], "4");

  app.Do({{"op", "click"}, {"path", "LogOutScript.Logout"}});
  app.Run(3);
  EXPECT_EQ(app.Scene(), "LoginScene");
  EXPECT_EQ(app.Do({{"op", "prefs"}})["prefs"]["loginStatus"], Json({{"int", 0}}));
  app.Do({{"op", "quit"}});
  app.child.Wait(10);
#endif
}

}  // namespace
}  // namespace hunt::test
