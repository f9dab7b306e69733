#pragma once
// The event's rules and storage, independent of HTTP. Every endpoint takes one
// request, read and checked (store/Requests.h), and yields the status and JSON
// reply the client reads.
#include "store/Clock.h"
#include "store/Db.h"
#include "store/Password.h"
#include "store/Requests.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace server {

struct StoreOptions {
  int kdfIterations = 100000;
  int loginFailuresPerPhone = 10;   // 0: no limit
  // Wrong passwords from one client address, whatever the numbers; high enough
  // for a room of phones behind one address. 0: no limit.
  int loginFailuresPerAddress = 100;
  double loginFailureWindow = 900;  // seconds
  double leaderboardInterval = 1;   // seconds between rebuilds of the standings, at least
  // Least seconds between a team's previous level and its next report, for levels
  // without a stored "min_solve" setting: short enough for any team on foot.
  long long minSolveSeconds = 30;
  // The log is copied into the database beside the writer, never by a commit.
  CheckpointOptions checkpoints;
};

// An accepted report that came faster than the organiser's "suspicious_under"
// seconds, or from a marked team, while it stands (the team is past its level).
struct SuspiciousSolve {
  std::string team;
  int level = 0;
  long long seconds = 0;  // since the team's previous level (level 3: since the event's start)
  std::string at;
  bool marked = false;
};

// The leaderboard's JSON as served, and its entity tag.
struct LeaderboardSnapshot {
  std::string body, etag;
};

struct RiddleInfo {
  long long id = 0;
  int level = 0;
  std::string question, answer, qrData;
  bool practice = false;  // served to trial teams only, never to the event's
};

struct TrialTeamInfo {
  std::string name;
  int level = 1;
};

class HuntStore {
 public:
  static constexpr int firstServedLevel = 4;
  static constexpr int lastLevel = 10;

  HuntStore(const std::string& dbPath, const Clock& clock, StoreOptions options = {});

  // Endpoints.
  // The cheap checks of a sign-in, made before it waits for the key derivation:
  // a refusal to send at once, or nothing when the sign-in may go on. `knownPhone` is then set to
  // a key of the number and phone when that phone is the one that last signed in to the number.
  std::optional<Reply> LoginPrecheck(const LoginRequest& req, std::string* knownPhone = nullptr);
  Reply Login(const LoginRequest& req);
  // The trial sign-in: a sign-in while the organiser has trial play on.
  Reply TrialLogin(const LoginRequest& req);
  Reply Logout(const LogoutRequest& req);
  Reply ValidateTeam(const TeamEntry& req);
  Reply CreateTeam(const TeamEntry& req);
  Reply ValidateTestTeam(const TeamEntry& req);
  Reply CreateTestTeam(const TeamEntry& req);
  Reply ValidateRoster(const RosterCheck& req);
  Reply EditPlayer(const PlayerEdit& req);
  Reply DeletePlayer(const PlayerRemoval& req);
  // What a team-level reply was read beside: a reply kept with it stands while Stands() says so.
  struct LevelStamp {
    long long generation = 0;
    long long team = 0;  // 0: no team found
    long long teamGeneration = 0;
  };
  Reply TeamLevel(const TeamLevelQuery& req, LevelStamp* stamp = nullptr);
  bool Stands(const LevelStamp& stamp);
  Reply Riddle(const RiddleQuery& req);
  Reply ReportLevel(const LevelReport& req);
  Json Leaderboard();
  Json Leaderboard(Db& conn);
  // The reveal: the public standings frozen at a moment or hidden, as the organisers set it
  // (the settings below); every other mode serves them live.
  static constexpr const char* revealSetting = "leaderboard_reveal";      // "frozen", "hidden"
  static constexpr const char* frozenBoardSetting = "leaderboard_frozen";  // the standings at the freeze
  static constexpr const char* revealAtSetting = "leaderboard_reveal_at";  // when it was frozen or hidden
  // A freeze set ahead: from this event time on the board stands as it stood then.
  static constexpr const char* freezeAtSetting = "leaderboard_freeze_at";
  static constexpr const char* announcementSetting = "announcement";  // the organisers' word to everyone
  static constexpr const char* teamMessagesSetting = "team_messages";  // counts the messages to one team
  // The organisers' message to the signed-in caller's team: {"team", "message", "at"} (empty
  // texts: none); 401 without a session.
  Reply TeamMessage(const Caller& caller);
  // The team of the player signed in with a live session cookie, for counting a team's calls.
  std::optional<long long> SessionTeam(const std::string& session);
  // The standings, taken again after a level or team changed, at most once per
  // leaderboardInterval; between changes every caller shares one.
  std::shared_ptr<const server::LeaderboardSnapshot> LeaderboardSnapshot();
  // Counts the changes of levels and teams made through this store (boards built from them
  // are built again when it moves).
  long long Changes() const { return changes.load(); }
  // Moves with every commit of the store's writer but a level report's and, looked for at most
  // once per leaderboardInterval, with another connection's (an organiser's command beside the
  // service): a reply kept while it stands, and while its team's TeamGeneration stands, still
  // says what the database holds.
  long long Generation();
  // Moves with each level report of the team (and of the teams that share its slot), the city's
  // ~100 writes a second, so that one team's report leaves every other team's kept reply.
  long long TeamGeneration(long long team) const { return teamChanges[TeamSlot(team)].load(); }
  // Called after each such change, under the store's write lock: it may only wake someone.
  void OnChange(std::function<void()> listener);
  // A riddle's picture, for the organiser's own pages.
  std::optional<Blob> RiddlePicture(long long riddleId);
  // A riddle's picture as the service serves it: to a signed-in player of a
  // team that has reached the riddle's level and plays it (a trial team its
  // practice riddles, an event team the event's), once the event has begun.
  struct PictureReply {
    int status = 200;
    Blob png;
    std::string message;  // of a refusal
  };
  PictureReply TeamRiddlePicture(long long riddleId, const Caller& caller);

  // Organiser's commands. They throw std::runtime_error with a readable text.
  long long AddPlayer(const std::string& phone, const std::string& name, const std::string& email,
                      const std::string& password, std::optional<long long> id = std::nullopt);
  long long AddTeam(const std::string& name, const std::vector<PlayerSpec>& players);
  long long AddRiddle(int level, const std::string& question, const std::string& answer, Blob picture,
                      std::optional<long long> id = std::nullopt, bool practice = false);
  // Returns the level the team was at.
  int SetTeamLevel(const std::string& teamName, int level);
  // Plausible solves: the least seconds a level takes ("min_solve_L", else
  // "min_solve", else the option), the reports that look wrong, marked teams.
  static constexpr long long defaultSuspiciousUnder = 180;
  long long MinSolveSeconds(int level);
  std::vector<SuspiciousSolve> SuspiciousSolves(std::optional<long long> under = std::nullopt);
  void MarkTeam(const std::string& teamName, bool marked);
  void SetEvent(const Json& event);
  // The event's riddles, and the practice ones after them when asked for.
  std::vector<RiddleInfo> Riddles(bool withPractice = false);
  std::optional<RiddleInfo> RiddleForLevel(int level, std::optional<long long> teamId, bool practice = false);
  // Trial play: off until the organiser turns it on (the "trial_play" setting).
  void SetTrialPlay(bool on);
  // Gives every level without a practice riddle a generated one: a card and a
  // random code (a trial team that asks first gets its level's made then).
  void EnsurePracticeRiddles();
  bool TrialPlay();
  std::vector<TrialTeamInfo> TrialTeams();
  // Removes every trial team, and the players trial play brought in (numbers
  // without a password and without another team); accounts are kept, teamless.
  struct TrialCleared {
    int teams = 0, players = 0;
  };
  TrialCleared ClearTrial();
  // For the organiser's commands: a team by the name players use, a player by number.
  std::optional<long long> TeamId(const std::string& teamName);
  std::optional<long long> PlayerId(const std::string& phone);
  // Event teams none of whose players has ever signed in: they hold their numbers only until
  // the organiser releases them. Id and name, oldest first.
  std::vector<std::pair<long long, std::string>> UnconfirmedTeams();
  std::optional<std::string> Setting(const std::string& key);
  void SetSetting(const std::string& key, const std::optional<std::string>& value);
  bool IsEmpty();
  // A player's sign-in lock-out (wrong passwords) lifted; false when there was none.
  bool ClearLoginLockout(const std::string& phone);
  bool LoginLockedOut(const std::string& phone);
  const Clock& EventClock() const { return clock; }
  int KdfIterations() const { return options.kdfIterations; }

  // The organiser's console and commands keep tables of their own and change the event's:
  // they run here, under the store's one lock, a write in one transaction.
  template <class F>
  auto Read(F&& f) {
    std::lock_guard lock(mutex);
    return f(db);
  }
  template <class F>
  auto Write(F&& f) {
    std::lock_guard lock(mutex);
    // It may move levels or teams: the standings are taken again, once it is written (a board
    // woken by the change reads what was committed).
    FreezeIfDue();
    Db::Transaction tx(db);
    if constexpr (std::is_void_v<decltype(f(db))>) {
      f(db);
      tx.Commit();
      StandingsChanged();
    } else {
      auto result = f(db);
      tx.Commit();
      StandingsChanged();
      return result;
    }
  }
  // A consistent copy of the whole database, taken while others read and write.
  void Backup(const std::string& path);
  // Replaces the database's content with a backup's (with the service stopped).
  void Restore(const std::string& path);

 private:
  struct Slot {
    long long playerId = 0;  // 0: empty
    std::string phone, name;
    bool invited = false;  // on the roster, joining at the player's sign-in
  };
  struct Team {
    long long id = 0;
    std::string name;
    long long eventId = 1;
    int level = 1;
    bool isTest = false;
    std::array<Slot, 6> slots;  // 1..5
  };
  struct Player {
    long long id = 0;
    std::string phone, name, email, passHash, deviceId;
    long long teamId = 0;
    int slot = 0;
    bool inTrialTeam = false;
  };

  // The limiter keys a sign-in counts against.
  struct LoginKeys {
    std::string phone, address;  // address empty: not counted per address
    bool lastDevice = false;     // the phone is the one that last signed in to the number
  };

  void Migrate();
  // Reads take a connection of their own (`conn`); writes use `db` under `mutex`.
  std::optional<Team> LoadTeam(Db& conn, const std::string& where, const std::vector<Value>& args);
  std::optional<Team> TeamByName(Db& conn, const TeamRef& team);
  std::optional<Team> TeamByName(Db& conn, const std::string& name);
  std::optional<Team> TeamById(Db& conn, long long id);
  // True when a team's name reads like this clean name.
  bool LooksTaken(const std::string& cleanName);
  // Look-alike keys for teams stored without them (by another way in): the older team keeps a shared key.
  void KeyUnkeyedTeamsLocked();
  std::optional<Player> LoadPlayer(Db& conn, const std::string& where, const Value& arg);
  std::optional<Player> PlayerByPhone(Db& conn, const std::string& phone);
  // The player signed in with the caller's session cookie, if it is live.
  std::optional<Player> SessionPlayer(Db& conn, const Caller& caller);
  // The team's captain signed in, or the refusal to send.
  std::optional<Reply> RefuseUnlessCaptain(Db& conn, const Caller& caller, const Team& team,
                                           const std::string& what);
  std::optional<Reply> RefuseRosterChange(Db& conn, const Caller& caller, const Team& team);
  std::optional<Reply> RefuseOutsideRegistration(const std::string& key);
  bool TrialPlayLocked();
  std::optional<Reply> RefuseUnlessTrialPlay(const std::string& key);
  // The event's teams (trial teams aside) fill the organiser's "max_teams" setting; call locked.
  std::optional<Reply> RefuseWhenFull(const std::string& key);
  long long MinSolveSecondsLocked(Db& conn, int level);
  // Seconds since the team's report of the level before (level 3, or none kept: the event's start).
  double SecondsSincePreviousLevel(Db& conn, const Team& team, int level);
  void EnsurePracticeRiddleLocked(int level);
  long long InsertRiddleLocked(int level, const std::string& question, const std::string& answer,
                               const Blob& picture, std::optional<long long> id, bool practice);
  // A trial team gives way to the event: every trial team that holds or invites a number an
  // event team takes is dissolved.
  void GiveWayLocked(long long playerId);
  // A player in a slot: a member, or invited (joining at their sign-in).
  void PlaceLocked(long long teamId, int slot, long long playerId, bool invite);
  void EmptySlotLocked(long long teamId, int slot);
  static bool OnRoster(const Team& team, long long playerId);
  void TakeInvitationLocked(Player& player, const Caller& caller);
  // When the cookies given for the event end: its end, at least an hour from now.
  EventTime CookieExpiry(long long eventId);
  void DeleteTeamLocked(long long teamId);
  void StartSession(long long playerId, long long eventId, const Caller& caller, Reply& reply);
  enum class Span { registration, event };
  // Strictly after the start and before the end, by the service's clock.
  bool IsOpen(Db& conn, long long eventId, Span span);
  // Runs on `db` under `mutex`: it may key teams stored without look-alike keys.
  std::vector<std::pair<std::string, std::string>> CheckTeam(const TeamEntry& entry, bool isTest,
                                                             bool& formatError);
  Reply TeamCheckReply(const TeamEntry& entry, bool isTest);
  std::optional<RiddleInfo> RiddleForLevel(Db& conn, int level, std::optional<long long> teamId, bool practice);
  // The limiter keys of a sign-in, and its player when the number has one.
  LoginKeys LoginTarget(const LoginRequest& req, std::optional<Player>& player);
  // A level or team changed: the standings are taken again when next asked for.
  // `team`: the change was that team's own level, nothing else.
  void StandingsChanged(long long team = 0) {
    standingsChanged = true;
    Touched(team);
  }
  void Touched(long long team = 0);
  static std::size_t TeamSlot(long long team) { return static_cast<std::size_t>(team) % teamSlots; }
  std::shared_ptr<const server::LeaderboardSnapshot> BuildStandings();
  // With `mutex` held, before anything that may move the standings: a freeze set ahead whose
  // time has come takes the standings as they still are, which are those of its moment.
  // True when it froze the board.
  bool FreezeIfDue();
  Reply RemoveLocked(const Team& team, int k, const std::string& phone);
  // `stranger`: registered through an endpoint; false: the organiser's own.
  Reply CreateTeamLocked(const TeamEntry& entry, bool isTest, bool stranger);
  long long EnsurePlayer(const std::string& phone, const std::string& name);
  std::string Now() const;

  const Clock& clock;
  StoreOptions options;
  std::mutex mutex;  // held while writing
  Db db;             // the one connection that writes
  ReaderPool readers;
  AttemptLimiter loginFailures, addressFailures;

  std::mutex standingsMutex;  // one rebuild at a time
  mutable std::mutex snapshotMutex;
  std::shared_ptr<const server::LeaderboardSnapshot> snapshot;
  double snapshotAt = 0;
  long long seenDataVersion = 0;
  std::atomic<bool> standingsChanged{true};
  std::atomic<double> nextOutsideLook{0};
  std::atomic<long long> outsideChanges{0};
  long long outsideVersion = 0;  // under `mutex`
  std::atomic<long long> changes{0};
  std::atomic<long long> sharedChanges{0};  // the changes but a team's own level
  static constexpr std::size_t teamSlots = 4096;
  std::array<std::atomic<long long>, teamSlots> teamChanges{};
  std::mutex listenerMutex;
  std::function<void()> changeListener;
};

}  // namespace server
