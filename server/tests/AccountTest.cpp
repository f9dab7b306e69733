/*
 * Drives sign-in, sessions, logout and the build number over HTTP, with a fresh TestServer for
 * each test. Requests go either through the server's own Post, which here carries only the form,
 * or through a Device, whose cookie field holds the session between calls. Where a reply cannot
 * show what was stored, the test opens the server's database file itself and queries it. Time
 * comes from the server's clock object, so expiry and lock-out windows are crossed by setting or
 * advancing it, not by waiting.
 */
#include "Device.h"
#include "store/Db.h"

#include <fstream>
#include <iterator>

namespace server::test {
namespace {

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so a caller has
// to check the size before trusting that a search found nothing.
std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The phone goes out exactly as given, so the tests can send any spelling of a number and leave
// the normalising to the server.
httplib::Params LoginForm(const std::string& phone, const std::string& password,
                          const std::string& device = "dev-1") {
  return {{"Phone", phone}, {"Password", password}, {"DeviceID", device}};
}

TEST(Login, ReplyCarriesEveryObjectAndKeyTheClientReads) {
  TestServer s;
  for (const char* endpoint : {"loginUnity", "loginUnityTest"}) {
    // The same player signs in at both endpoints, and both replies have to pass the same checks.
    auto a = s.Post(endpoint, LoginForm("+919000000102", demoPassword));
    ASSERT_EQ(a.status, 200) << a.text;
    const Json& b = a.body;
    std::vector<std::string> top;
    for (auto& [k, v] : b.items()) top.push_back(k);
    // Comparing vectors checks the order of the keys as well as their names, and one extra key at
    // the top level fails too.
    EXPECT_EQ(top, (std::vector<std::string>{"user", "team", "tDetails", "live"}));
    // The whole object is compared, so a missing, added or renamed key fails. Ids and levels are
    // strings, "102" and not 102, and an empty place in the team is "NA".
    EXPECT_EQ(b["user"], Json::parse(R"({"id":"102","Name":"Vikram Sen","Email":"vikram@example.org",
      "Phone":"+919000000102","Team_position":"Team_player1","Team_name":"Blue Whales","loginStatus":"1"})"));
    EXPECT_EQ(b["team"], Json::parse(R"({"id":"2","User_id":"102","Event_id":"1","Current_level":"4",
      "Team_player1":"+919000000102","Team_player2":"+919000000203","Team_player3":"+919000000204",
      "Team_player4":"+919000000205","Team_player5":"NA"})"));
    EXPECT_EQ(b["tDetails"],
              Json::parse(R"({"tp1Name":"Vikram Sen","tp2Name":"Kiran Shah","tp3Name":"Zoya Khan",
      "tp4Name":"Rahul Bose","tp5Name":"NA"})"));
    // The live address has to carry the port this server really listens on, which differs from run
    // to run, so it is built here and not written out.
    EXPECT_EQ(b["live"]["live_url"], "http://127.0.0.1:" + std::to_string(s.port) + "/live");
  }
}

TEST(Login, MemberAndPlayerWithoutTeam) {
  TestServer s;
  // This number is Team_player3 of the team that player 102 heads, so the reply names place 3
  // while the team's User_id stays 102, not the member's own id.
  auto member = s.Post("loginUnity", LoginForm("+919000000204", demoPassword));
  ASSERT_EQ(member.status, 200);
  EXPECT_EQ(member.body["user"]["Team_position"], "Team_player3");
  EXPECT_EQ(member.body["team"]["User_id"], "102");

  auto loner = s.Post("loginUnity", LoginForm("+919000000120", demoPassword));
  ASSERT_EQ(loner.status, 200);
  EXPECT_EQ(loner.body["user"]["Team_name"], "NA");
  EXPECT_EQ(loner.body["user"]["Team_position"], "NA");
  // A player without a team still gets all five places and names, each filled with "NA", so the
  // reply has the same keys as for a team member.
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(loner.body["team"]["Team_player" + std::to_string(k)], "NA");
    EXPECT_EQ(loner.body["tDetails"]["tp" + std::to_string(k) + "Name"], "NA");
  }
}

TEST(Login, PhoneFormsAndRefusals) {
  TestServer s;
  // All four spellings come down to +919000000101: as stored, with the prefix twice, as ten bare
  // digits, and with a blank inside.
  for (const char* phone : {"+919000000101", "+91+919000000101", "9000000101", "+9190000 00101"})
    EXPECT_EQ(s.Post("loginUnity", LoginForm(phone, demoPassword)).status, 200) << phone;

  // Two kinds of refusal: 401 when the form is well made but number and password do not match, 400
  // when a field is missing, empty, too long or not a phone number. "+91123" has three digits
  // after the prefix where ten are needed.
  struct Case {
    httplib::Params form;
    int status;
  } refused[] = {
      {LoginForm("+919000000101", "wrong"), 401},
      {LoginForm("+919999999999", demoPassword), 401},  // unknown number, same answer
      {LoginForm("+919000000101", ""), 400},
      {{{"Phone", "+919000000101"}}, 400},
      {{}, 400},
      {LoginForm("+91123", demoPassword), 400},
      {LoginForm("+919000000101' OR '1'='1", "' OR '1'='1"), 400},
      {LoginForm("+919000000101", std::string(300, 'x')), 400},
  };
  // Every refusal, whatever its status, has to be a JSON object with a string message.
  for (auto& c : refused) {
    auto a = s.Post("loginUnity", c.form);
    EXPECT_EQ(a.status, c.status) << a.text;
    ASSERT_TRUE(a.body.is_object()) << a.text;
    EXPECT_TRUE(a.body["message"].is_string()) << "the client shows the error's message";
  }
  // The bodies are compared whole, so a difference in any field, not just in the message, would
  // fail.
  auto unknown = s.Post("loginUnity", LoginForm("+919999999999", demoPassword));
  auto wrong = s.Post("loginUnity", LoginForm("+919000000101", "wrong"));
  EXPECT_EQ(unknown.body, wrong.body) << "no hint which numbers have accounts";
}

TEST(Login, RosterPlayerWithoutPasswordIsToldToAskTheOrganiser) {
  TestServer s;
  s.clock.Set(At("2022-12-16 10:00:00"));  // registration is open
  // A roster of two: places 3 to 5 are sent as "NA". This makes Uma known by her number without
  // giving her a password.
  ASSERT_EQ(s.Post("createAppProfTeamUnity", {{"TeamName", "Late Comers"},
                                              {"pCount", "2"},
                                              {"p1Name", "Uma"},
                                              {"p1Phone", "9111111111"},
                                              {"p2Name", "Vik"},
                                              {"p2Phone", "9111111112"},
                                              {"p3Name", "NA"},
                                              {"p3Phone", "NA"},
                                              {"p4Name", "NA"},
                                              {"p4Phone", "NA"},
                                              {"p5Name", "NA"},
                                              {"p5Phone", "NA"}})
                .status,
            200);
  // The password does not matter here: with none set there is nothing to compare, and the answer
  // is 403 with advice in place of the usual 401.
  auto a = s.Post("loginUnity", LoginForm("+919111111111", "anything"));
  EXPECT_EQ(a.status, 403);
  EXPECT_NE(a.body["message"].get<std::string>().find("organiser"), std::string::npos);
  // Adding a player whose number is already on a roster gives that number a password and leaves
  // the team place alone, as the next sign-in shows.
  s.store->AddPlayer("9111111111", "Uma Devi", "", "uma-secret");
  auto b = s.Post("loginUnity", LoginForm("+919111111111", "uma-secret"));
  ASSERT_EQ(b.status, 200);
  EXPECT_EQ(b.body["user"]["Team_name"], "Late Comers");
  EXPECT_EQ(b.body["user"]["Team_position"], "Team_player1");
}

TEST(Login, StoresDeviceAndStatusAndKeepsPasswordsOutOfTheFile) {
  TestServer s;
  Device phone(s, "phone-abc");
  ASSERT_EQ(phone.SignIn("+919000000101").status, 200);
  {
    Db db(s.dbPath);
    std::string device;
    // Starts at a value the column is not expected to hold, so a query that finds no row fails the
    // check below.
    long long status = -1;
    db.Query("SELECT device_id, login_status FROM players WHERE phone = ?", {std::string("+919000000101")},
             [&](const Row& r) {
               device = r.Text(0);
               status = r.Int(1);
             });
    EXPECT_EQ(device, "phone-abc");
    EXPECT_EQ(status, 1);
  }
  ASSERT_EQ(phone.Post("logOutUnity", {{"Phone", "+919000000101"}}).status, 200);
  {
    Db db(s.dbPath);
    EXPECT_EQ(db.QueryInt("SELECT login_status FROM players WHERE phone = ?", {std::string("+919000000101")}),
              0);
    // Counts the stored hashes that lack the scheme's prefix; none may. A NULL hash is not
    // counted, because NOT LIKE on NULL is not true in SQL.
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM players WHERE pass_hash NOT LIKE 'pbkdf2-sha256$%'", {}), 0);
  }
  // The server is stopped first so that nothing writes while the files are read. The -wal file is
  // searched as well, since SQLite may hold recent changes there before they reach the main file;
  // if it is gone, it adds nothing.
  s.Stop();
  std::string bytes = FileBytes(s.dbPath) + FileBytes(s.dbPath + "-wal");
  // Without this, two unreadable files would make the search below pass on an empty string.
  ASSERT_GT(bytes.size(), 0u);
  EXPECT_EQ(bytes.find(demoPassword), std::string::npos);
}

TEST(Login, FailedAttemptsPerPhoneAreLimited) {
  StoreOptions st = TestServer::FastStore();
  // Three failures within 600 seconds lock the number; the small limit keeps the test short.
  st.loginFailuresPerPhone = 3;
  st.loginFailureWindow = 600;
  TestServer s({}, st);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Post("loginUnity", LoginForm("+919000000101", "nope")).status, 401);
  // Sent as ten bare digits while the failures used the +91 form: the count belongs to the
  // normalised number, so another spelling does not get round the lock.
  auto blocked = s.Post("loginUnity", LoginForm("9000000101", demoPassword));
  EXPECT_EQ(blocked.status, 429) << "the right password is refused too while the number is locked";
  EXPECT_TRUE(blocked.body["message"].is_string());
  EXPECT_EQ(s.Post("loginUnity", LoginForm("+919000000102", demoPassword)).status, 200)
      << "other numbers unaffected";
  // One second past the 600-second window, so the earlier failures no longer count.
  s.clock.Advance(std::chrono::seconds(601));
  EXPECT_EQ(s.Post("loginUnity", LoginForm("+919000000101", demoPassword)).status, 200);
}

// Wrong passwords that arrive together take their slots before the slow key
// derivation, so no more than the limit are ever checked; the device that
// signed in last is not locked out by them.
TEST(Login, SimultaneousWrongPasswordsAreCheckedAtMostTenTimes) {
  // Starts from the default options, not FastStore, so the limit of ten is the store's own
  // default.
  StoreOptions st;
  st.kdfIterations = 100000;  // a check long enough for the attempts to overlap
  TestServer s({}, st, false);
  s.store->AddPlayer("9444400001", "Ila", "", "ila-secret");
  // This sign-in has to come before the wrong guesses: it makes "ila-phone" the device that signed
  // in last, which the final check relies on.
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9444400001", "ila-secret", "ila-phone")).status, 200);

  // Whatever reached the service counts against the limit.
  constexpr int attempts = 64;
  std::vector<httplib::Params> forms;
  // Each guess has its own password and device name, and none of them uses "ila-phone".
  for (int i = 0; i < attempts; ++i)
    forms.push_back(LoginForm("9444400001", "guess-" + std::to_string(i), "dev-" + std::to_string(i)));
  const auto statuses = SignInsAtOnce(s, forms);
  int checked = 0, refused = 0;
  // 401 means the password was checked and found wrong, 429 that the attempt was turned away. Each
  // comparison adds 0 or 1.
  for (int status : statuses) {
    checked += status == 401;
    refused += status == 429;
  }
  // At least one attempt has to be checked, or a server that refused everything would pass the
  // upper limit too.
  EXPECT_GE(checked, 1);
  EXPECT_LE(checked, 10);
  std::string others;
  for (int status : statuses)
    if (status != 401 && status != 429) others += std::to_string(status) + " ";
  // With 64 attempts and at most 10 checked, at least 54 have to be 429. Any other status breaks
  // the sum and is listed in the message.
  EXPECT_EQ(checked + refused, attempts) << others;

  EXPECT_EQ(s.Post("loginUnity", LoginForm("9444400001", "ila-secret", "other-phone")).status, 429)
      << "an unknown device waits for the window to pass";
  EXPECT_EQ(s.Post("loginUnity", LoginForm("9444400001", "ila-secret", "ila-phone")).status, 200)
      << "the device that signed in last still can";
}

// A sign-in sets a session cookie that lasts until the event's end, is kept
// in the database across restarts, and ends with the player's own logout.
TEST(Session, SetAtSignInKeptAcrossARestartEndedByLogout) {
  TestServer s;
  Device captain(s, "red"), other(s, "blue");
  ASSERT_EQ(captain.SignIn("9000000101").status, 200);
  ASSERT_EQ(other.SignIn("9000000102", demoPassword, "loginUnityTest").status, 200);
  EXPECT_EQ(captain.cookie.size(), 64u);
  // In the Max-Age below, 24 hours to 12:30 on the next day are 86400 seconds and the 11 hours 29
  // minutes to 23:59 are 41340, together 127740.
  EXPECT_NE(captain.cookie, other.cookie);
  // From 2022-12-18 12:30:00 to the event's end at 2022-12-19 23:59:00.
  EXPECT_EQ(captain.setCookie,
            sessionCookie + "=" + captain.cookie + "; Max-Age=127740; Path=/; HttpOnly; SameSite=Strict");
  {
    // Looks for the cookie's own value in the hash column and must not find it, while the second
    // count shows that both sessions were stored.
    Db db(s.dbPath);
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM sessions WHERE token_hash = ?", {captain.cookie}), 0)
        << "only a hash of the secret is stored";
    EXPECT_EQ(db.QueryInt("SELECT count(*) FROM sessions", {}), 2);
  }

  s.Restart();
  // The device sends the cookie it got before the restart, so the new process can only know the
  // session from the database.
  auto report = captain.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}});
  EXPECT_EQ(report.status, 200) << "the session outlives the restart: " << report.text;

  // A valid session for another number gives 403; no session at all, as with the stranger below,
  // gives 401.
  auto foreign = other.Post("logOutUnity", {{"Phone", "+919000000101"}});
  EXPECT_EQ(foreign.status, 403) << "nobody signs another player out";
  EXPECT_TRUE(foreign.body["message"].is_string());
  Device stranger(s);
  EXPECT_EQ(stranger.Post("logOutUnity", {{"Phone", "+919000000101"}}).status, 401);

  // The logout reply replaces the cookie with an empty one, so the secret is kept here and sent
  // again afterwards, to show that the server itself has dropped the session.
  const std::string old = captain.cookie;
  auto out = captain.Post("logOutUnity", {{"Phone", "+919000000101"}});
  ASSERT_EQ(out.status, 200) << out.text;
  EXPECT_EQ(captain.setCookie, sessionCookie + "=; Max-Age=0; Path=/; HttpOnly; SameSite=Strict");
  captain.cookie = old;
  EXPECT_EQ(captain.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Red Foxes"}}).status, 401)
      << "the ended session is gone from the service too";
  EXPECT_EQ(other.Post("sendRiddle", {{"id", "2"}, {"level", "4"}}).status, 200) << "other sessions live on";

  // Set to the exact second of the end: a session is already over at that moment, not one second
  // later.
  s.clock.Set(At("2022-12-19 23:59:00"));
  EXPECT_EQ(other.Post("sendRiddle", {{"id", "2"}, {"level", "4"}}).status, 401) << "expired at the end";
  // No time is left until the event's end here, so the lifetime comes from the minimum of 3600
  // seconds.
  ASSERT_EQ(other.SignIn("9000000102").status, 200);
  EXPECT_NE(other.setCookie.find("; Max-Age=3600;"), std::string::npos)
      << "a sign-in after the end still gets an hour: " << other.setCookie;
}

TEST(BuildVersion, AnnouncesBuildThree) {
  TestServer s;
  auto a = s.Get(apiPath + "getBuildVersion");
  EXPECT_EQ(a.status, 200);
  // The version is a string in the reply, "3" and not the number 3.
  EXPECT_EQ(a.body, Json::parse(R"({"build_version":"3"})"));
}

}  // namespace
}  // namespace server::test
