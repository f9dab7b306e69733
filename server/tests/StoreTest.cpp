// The store under load and over time: the leaderboard's snapshot, sign-in
// limits per number and per address, backups while serving and their restore.
#include "Device.h"
#include "commands/Admin.h"
#include "commands/Demo.h"
#include "http/Forms.h"
#include "store/Db.h"
#include "support/Child.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace server::test {
namespace {

const std::string boardPath = "/zindra2_0_Vivaza/public/admin/leaderboard.json";

httplib::Params LoginForm(const std::string& phone, const std::string& password, const std::string& device) {
  return {{"Phone", phone}, {"Password", password}, {"DeviceID", device}};
}

int TeamLevel(const Json& board, const std::string& team) {
  for (auto& t : board["teams"])
    if (t["name"] == team) return t["level"].get<int>();
  return -1;
}

// The standings are served from one snapshot with an entity tag; they are taken
// again after a change once a second has passed, and only then.
TEST(LeaderboardSnapshot, ServedWithAnEntityTagAndTakenAgainAfterAChange) {
  TestServer s;
  auto c = s.Client();
  auto first = c.Get(boardPath);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  const std::string tag = first->get_header_value("ETag");
  ASSERT_EQ(tag.size(), 34u) << tag;
  EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(TeamLevel(Json::parse(first->body), "Red Foxes"), 1);

  auto same = c.Get(boardPath, {{"If-None-Match", tag}});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());
  EXPECT_EQ(same->get_header_value("ETag"), tag);
  auto listed = c.Get(boardPath, {{"If-None-Match", "\"other\", W/" + tag}});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 304);

  s.clock.Advance(std::chrono::seconds(5));
  auto unchanged = c.Get(boardPath);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->get_header_value("ETag"), tag) << "nothing changed: the same standings";
  EXPECT_EQ(unchanged->body, first->body);

  Device red(s, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}}).status, 200);
  auto soon = c.Get(boardPath, {{"If-None-Match", tag}});
  ASSERT_TRUE(soon);
  EXPECT_EQ(soon->status, 304) << "taken again at most once a second";
  s.clock.Advance(std::chrono::seconds(1));
  auto later = c.Get(boardPath, {{"If-None-Match", tag}});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 200);
  EXPECT_NE(later->get_header_value("ETag"), tag);
  EXPECT_EQ(TeamLevel(Json::parse(later->body), "Red Foxes"), 4);

  // An organiser's command run beside the service, on its own connection.
  {
    HuntStore organiser(s.dbPath, s.clock, s.storeOptions);
    organiser.SetTeamLevel("Night Hawks", 7);
  }
  s.clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(TeamLevel(s.Get(boardPath).body, "Night Hawks"), 7);
}

// A sign-in that is still being checked is no failure: a burst of sign-ins of
// one number (a shared account, a phone retrying) with a few wrong among them
// is checked whole.
TEST(LoginLimits, FortyEightAtOnceWithThreeWrongAreAllChecked) {
  StoreOptions st;
  st.kdfIterations = 100000;  // a check long enough for the sign-ins to overlap
  TestServer s({}, st, false);
  s.store->AddPlayer("9444400002", "Ira", "", "ira-secret");
  constexpr int attempts = 48;
  std::vector<httplib::Params> forms;
  for (int i = 0; i < attempts; ++i)
    forms.push_back(LoginForm("9444400002", i % 16 == 0 ? "wrong-" + std::to_string(i) : "ira-secret",
                              "dev-" + std::to_string(i)));
  const auto statuses = SignInsAtOnce(s, forms);
  for (int i = 0; i < attempts; ++i)
    EXPECT_EQ(statuses[static_cast<size_t>(i)], i % 16 == 0 ? 401 : 200) << "sign-in " << i;
}

// Wrong passwords are counted per address too, whatever the numbers; the
// refusal comes before the key derivation, and the phone that signed in last
// with a number is not locked out by its network.
TEST(LoginLimits, FailuresAreCountedPerAddressAcrossNumbers) {
  TempDir dir;
  ManualClock clock(At("2022-12-18 12:30:00"));
  StoreOptions st = TestServer::FastStore();
  st.loginFailuresPerAddress = 4;
  st.loginFailureWindow = 600;
  HuntStore store((dir.Path() / "hunt.db").string(), clock, st);
  SeedDemo(store, demoPassword);
  const Caller venue{"http://127.0.0.1", "", "10.1.2.3", false};
  const Caller elsewhere{"http://127.0.0.1", "", "10.9.9.9", false};
  auto form = [](const std::string& phone, const std::string& password, const std::string& device) {
    return Form{{"Phone", phone}, {"Password", password}, {"DeviceID", device}};
  };
  auto login = [&](const std::string& phone, const std::string& password, const std::string& device,
                   const Caller& caller) {
    return std::get<LoginRequest>(ReadLogin(form(phone, password, device), caller));
  };
  ASSERT_EQ(store.Login(login("9000000110", demoPassword, "arjun-phone", venue)).status, 200);
  const char* numbers[] = {"9000000101", "9000000102", "9000000107", "9000000120"};
  for (const char* n : numbers) {
    EXPECT_FALSE(store.LoginPrecheck(login(n, "guess", "x", venue))) << n;
    EXPECT_EQ(store.Login(login(n, "guess", "x", venue)).status, 401) << n;
  }
  auto early = store.LoginPrecheck(login("9000000121", demoPassword, "dev-a", venue));
  ASSERT_TRUE(early) << "the address is refused before any key derivation";
  EXPECT_EQ(early->status, 429);
  EXPECT_EQ(early->body["message"], "Too many failed sign-ins from this network. Try again later.");
  EXPECT_EQ(store.Login(login("9000000121", demoPassword, "dev-a", venue)).status, 429);
  EXPECT_EQ(store.Login(login("9000000121", demoPassword, "dev-a", elsewhere)).status, 200)
      << "other addresses go on";
  EXPECT_EQ(store.Login(login("9000000110", demoPassword, "arjun-phone", venue)).status, 200)
      << "the phone that signed in last with its number";
  // A malformed sign-in is refused when its form is read, before the precheck or the sign-in.
  auto bad = ReadLogin(form("12", "x", "d"), elsewhere);
  ASSERT_TRUE(std::holds_alternative<Reply>(bad));
  EXPECT_EQ(std::get<Reply>(bad).status, 400);
  EXPECT_EQ(std::get<Reply>(bad).body["message"], "Invalid Mobile number.");
  clock.Advance(std::chrono::seconds(601));
  EXPECT_FALSE(store.LoginPrecheck(login("9000000121", demoPassword, "dev-a", venue)));
  EXPECT_EQ(store.Login(login("9000000121", demoPassword, "dev-a", venue)).status, 200);
}

// The precheck refuses a number whose failures fill its window, before the
// request waits for a key derivation.
TEST(LoginLimits, PrecheckRefusesALockedNumber) {
  StoreOptions st = TestServer::FastStore();
  st.loginFailuresPerPhone = 2;
  TestServer s({}, st);
  const Caller caller{"http://127.0.0.1", "", "127.0.0.1", false};
  const auto wrong =
      std::get<LoginRequest>(ReadLogin({{"Phone", "9000000101"}, {"Password", "nope"}, {"DeviceID", "d"}}, caller));
  EXPECT_FALSE(s.store->LoginPrecheck(wrong));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(s.Post("loginUnity", LoginForm("9000000101", "nope", "d")).status, 401);
  auto refused = s.store->LoginPrecheck(wrong);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->body["message"], "Too many failed sign-ins for this number. Try again later.");
}

// Before its turn for a key derivation, a sign-in is known by the number and phone that last
// signed in with a right password: those go ahead of strangers when sign-ins queue.
TEST(LoginLimits, OnlyThePhoneThatLastSignedInIsKnownBeforeItsTurn) {
  TestServer s;
  const Caller caller{"http://127.0.0.1", "", "127.0.0.1", false};
  auto known = [&](const char* phone, const char* device) {
    std::string trust;
    auto req = std::get<LoginRequest>(ReadLogin({{"Phone", phone}, {"Password", "any"}, {"DeviceID", device}}, caller));
    EXPECT_FALSE(s.store->LoginPrecheck(req, &trust));
    return trust;
  };
  EXPECT_EQ(known("9000000101", "asha-phone"), "") << "never signed in";
  EXPECT_EQ(s.Post("loginUnity", LoginForm("9000000101", "nope", "asha-phone")).status, 401);
  EXPECT_EQ(known("9000000101", "asha-phone"), "") << "a wrong password proves nothing";
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9000000101", demoPassword, "asha-phone")).status, 200);
  const std::string asha = known("9000000101", "asha-phone");
  EXPECT_NE(asha, "");
  EXPECT_EQ(known("9000000101", "another-phone"), "");
  EXPECT_EQ(known("9000000102", "asha-phone"), "") << "for its own number only";
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9000000101", demoPassword, "new-phone")).status, 200);
  EXPECT_EQ(known("9000000101", "asha-phone"), "") << "the newer phone took its place";
  const std::string fresh = known("9000000101", "new-phone");
  EXPECT_NE(fresh, "");
  EXPECT_NE(fresh, asha);
}

long long Count(const std::string& db, const std::string& sql) {
  Db d(db, Db::Role::reader);
  return d.QueryInt(sql, {}).value_or(-1);
}

std::string StoredHash(const std::string& db, const std::string& phone) {
  Db d(db, Db::Role::reader);
  std::string hash;
  d.Query("SELECT pass_hash FROM players WHERE phone = ?", {phone}, [&](const Row& r) { hash = r.Text(0); });
  return hash;
}

// A stored hash with fewer iterations than the service asks for is made again at the player's
// next sign-in, with the same password; a wrong password changes nothing, and a count lowered
// later never weakens a hash.
TEST(LoginLimits, AHashIsMadeStrongerAtSignInNeverWeaker) {
  TestServer s;  // the demo's hashes: 1000 iterations
  const std::string asha = "+919000000101", vikram = "+919000000102";
  ASSERT_EQ(HashIterations(StoredHash(s.dbPath, asha)), 1000);
  s.storeOptions.kdfIterations = 2000;
  s.Restart();
  EXPECT_EQ(s.Post("loginUnity", LoginForm("9000000102", "not-it", "d2")).status, 401);
  EXPECT_EQ(HashIterations(StoredHash(s.dbPath, vikram)), 1000) << "a wrong password makes nothing";
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9000000101", demoPassword, "d1")).status, 200);
  const std::string stronger = StoredHash(s.dbPath, asha);
  EXPECT_EQ(HashIterations(stronger), 2000);
  EXPECT_TRUE(VerifyPassword(demoPassword, stronger));
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9000000101", demoPassword, "d1")).status, 200);
  EXPECT_EQ(StoredHash(s.dbPath, asha), stronger) << "made once";

  s.storeOptions.kdfIterations = 1500;
  s.Restart();
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9000000101", demoPassword, "d1")).status, 200);
  EXPECT_EQ(StoredHash(s.dbPath, asha), stronger) << "never lowered";
  ASSERT_EQ(s.Post("loginUnity", LoginForm("9000000102", demoPassword, "d2")).status, 200);
  EXPECT_EQ(HashIterations(StoredHash(s.dbPath, vikram)), 1500);
  s.storeOptions.kdfIterations = 1000;
  s.Restart();
  EXPECT_EQ(s.Post("loginUnity", LoginForm("9000000102", demoPassword, "d2")).status, 200)
      << "a stronger hash still lets its player in";
}

// `huntserver backup` copies the database while the service runs on it and
// writes to it; `restore` (the service stopped) brings that state back.
TEST(Backup, TakenWhileServingAndRestored) {
  TestServer s({}, TestServer::AnyPace());
  Device red(s, "red");
  ASSERT_EQ(red.SignIn("9000000101").status, 200);
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "3"}, {"Name", "Red Foxes"}}).status, 200);
  const std::string copy = (s.dir.Path() / "copy.db").string();

  // Reports go on while another process copies the database.
  std::atomic<bool> copying{true};
  std::atomic<int> reported{0};
  std::thread writer([&] {
    Device blue(s, "blue");
    if (blue.SignIn("9000000102").status != 200) return;
    for (int level = 4; copying && level <= 10; ++level)
      if (blue.Post("insertLevelData", {{"Current_level", std::to_string(level)}, {"Name", "Blue Whales"}})
              .status == 200)
        ++reported;
  });
  testing_support::Child backup({HUNTSERVER_BIN, "--db", s.dbPath, "backup", copy});
  EXPECT_EQ(backup.Wait(), 0);
  copying = false;
  writer.join();
  EXPECT_FALSE(std::filesystem::exists(copy + ".part"));
  EXPECT_FALSE(std::filesystem::exists(copy + "-wal")) << "the copy stands alone";
  {
    Db d(copy, Db::Role::reader);
    EXPECT_EQ(d.QueryInt("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'", {}), 1);
    EXPECT_EQ(d.QueryInt("SELECT current_level FROM teams WHERE name = 'Red Foxes'", {}), 4);
  }
  const long long blueInCopy = Count(copy, "SELECT current_level FROM teams WHERE name = 'Blue Whales'");
  EXPECT_GE(blueInCopy, 4);
  EXPECT_LE(blueInCopy, 4 + reported.load());

  // Later changes, then the restore with the service stopped.
  ASSERT_EQ(red.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Red Foxes"}}).status, 200);
  s.Stop();
  s.store.reset();
  {
    HuntStore store(s.dbPath, s.clock, s.storeOptions);
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunAdminCommand(store, {"restore", copy}, in, out, err), 0) << err.str();
  }
  s.Restart();
  auto level = s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Red Foxes"}});
  EXPECT_EQ(level.body["current_level"]["Current_level"], "4") << "the state of the backup";
  EXPECT_EQ(Count(s.dbPath, "SELECT current_level FROM teams WHERE name = 'Blue Whales'"), blueInCopy);
  ASSERT_EQ(red.SignIn("9000000101").status, 200) << "accounts came back with it";
  EXPECT_EQ(red.Post("insertLevelData", {{"Current_level", "4"}, {"Name", "Red Foxes"}}).status, 200);
}

TEST(Backup, RestoreRefusesWhatIsNoSoundDatabase) {
  TestServer s;
  const std::string junk = (s.dir.Path() / "junk.db").string();
  std::ofstream(junk) << std::string(8192, 'x');
  for (const std::string& file : {junk, (s.dir.Path() / "missing.db").string()}) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunAdminCommand(*s.store, {"restore", file}, in, out, err), 1) << file;
    EXPECT_NE(err.str().find("restore"), std::string::npos) << err.str();
  }
  EXPECT_EQ(s.Post("getTeamcurrentlevelUnity", {{"TeamName", "Green Owls"}}).status, 200)
      << "the database is untouched";
}

// Periodic snapshots are named by their time and only the newest are kept.
TEST(Backup, SnapshotsAreNamedByTimeAndTheNewestKept) {
  TestServer s;
  const auto dir = s.dir.Path() / "snapshots";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "notes.txt") << "the organiser's own file";
  using std::chrono::hours;
  const auto t0 = std::chrono::sys_days(std::chrono::year(2022) / 12 / 18) + hours(7);
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 4; ++i) files.push_back(TakeSnapshot(*s.store, dir, t0 + hours(i), 2));
  EXPECT_EQ(files[0].filename(), "huntserver-20221218-070000Z.db");
  EXPECT_FALSE(std::filesystem::exists(files[0]));
  EXPECT_FALSE(std::filesystem::exists(files[1]));
  EXPECT_TRUE(std::filesystem::exists(files[2]));
  EXPECT_TRUE(std::filesystem::exists(files[3]));
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
  EXPECT_EQ(Count(files[3].string(), "SELECT count(*) FROM teams"), 4);
}

// The log is copied into the database by a connection of its own, beside the writer: it stays
// small while commits go on, readers in its way only hold it until they end (then it is emptied
// whole), and nothing committed is lost when the database is opened again.
TEST(Checkpoints, TheLogIsCopiedBesideTheWriterAndStaysBounded) {
  TempDir dir;
  const std::string path = (dir.Path() / "log.db").string();
  const auto logPages = [&] {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path + "-wal", ec);
    return ec || bytes < 32 ? 0 : static_cast<long long>((bytes - 32) / (4096 + 24));
  };
  long long rows = 0;
  {
    Db db(path);
    CheckpointOptions options;
    options.pages = 8;
    options.limitPages = 64;
    options.waitMs = 5;
    db.CheckpointInBackground(options);
    db.Exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE)");
    const auto write = [&] { db.Run("INSERT INTO notes(text) VALUES(?)", {"note " + std::to_string(++rows)}); };
    long long largest = 0;
    for (int round = 0; round < 40; ++round) {
      for (int i = 0; i < 20; ++i) write();
      largest = std::max(largest, logPages());
      db.WaitForCheckpoints();
    }
    auto counts = db.Checkpoints();
    EXPECT_GT(counts.passive, 20) << "checkpoints ran beside the writer";
    EXPECT_EQ(counts.truncated, 0);
    EXPECT_EQ(db.Commits(), rows + 1);
    EXPECT_LT(largest, 64) << "about 2,400 pages were written; the log kept to what one round adds";

    // A reader in the middle of a read keeps the log from being copied past what it sees.
    Db reader(path, Db::Role::reader);
    {
      Db::ReadTransaction read(reader);
      const long long seen = reader.QueryInt("SELECT count(*) FROM notes", {}).value_or(-1);
      while (logPages() <= 64) write();
      write();
      db.WaitForCheckpoints();
      EXPECT_GT(logPages(), 64);
      EXPECT_GT(db.Checkpoints().busy, 0) << "the log could not be emptied while read";
      EXPECT_EQ(reader.QueryInt("SELECT count(*) FROM notes", {}), seen) << "the reader kept its state";
    }
    write();
    db.WaitForCheckpoints();
    EXPECT_EQ(db.Checkpoints().truncated, 1);
    EXPECT_EQ(logPages(), 0) << "once the reader ended, the log was copied whole and emptied";
    for (int i = 0; i < 100; ++i) write();
  }
  Db again(path);
  EXPECT_EQ(again.QueryInt("SELECT count(*) FROM notes", {}), rows);
  EXPECT_EQ(again.QueryInt("SELECT count(*) FROM notes WHERE text = 'note ' || id", {}), rows);
  std::string check;
  again.Query("PRAGMA integrity_check", {}, [&](const Row& r) { check = r.Text(0); });
  EXPECT_EQ(check, "ok");
}

}  // namespace
}  // namespace server::test
