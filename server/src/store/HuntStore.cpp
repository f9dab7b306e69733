/*
 * Keeps the hunt's players, teams, riddles, sessions and standings in one SQLite database and
 * answers the service's requests from it. Changes go through the single writing connection under
 * `mutex`; many reads borrow a connection from the pool and do not wait for it. A request
 * typically passes its gates (session, captain, open period, trial play), changes rows in a
 * transaction and then announces the change, so that cached standings and level replies are
 * renewed. Migrate has to finish before other calls, which rely on its tables and name keys.
 */
#include "store/HuntStore.h"

#include "pages/Pictures.h"
#include "store/Password.h"
#include "store/Text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace server {

namespace {

constexpr int sessionsPerPlayer = 10;
// A sign-in after the event's end still gets a session this long.
constexpr auto shortestSession = std::chrono::hours(1);

// Run at every start, so each statement must be harmless on a filled database: the event row is
// inserted just once and keeps later edits. A column added here does not reach a table that exists
// already; that takes an ALTER in Migrate. Times are stored as text in FormatEventTime's layout,
// and the queries rely on that text sorting by time.
const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL,
  reg_start TEXT NOT NULL, reg_end TEXT NOT NULL, start_at TEXT NOT NULL, end_at TEXT NOT NULL,
  status TEXT NOT NULL, live_url TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '', pass_hash TEXT, device_id TEXT NOT NULL DEFAULT '',
  login_status INTEGER NOT NULL DEFAULT 0, last_login TEXT);
CREATE TABLE IF NOT EXISTS teams(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, name_key TEXT,
  event_id INTEGER NOT NULL REFERENCES events(id), is_test INTEGER NOT NULL DEFAULT 0,
  current_level INTEGER NOT NULL DEFAULT 1, level_at TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS team_look_keys(
  look_key TEXT PRIMARY KEY, team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE);
CREATE INDEX IF NOT EXISTS team_look_keys_by_team ON team_look_keys(team_id);
CREATE TABLE IF NOT EXISTS members(
  team_id INTEGER NOT NULL REFERENCES teams(id), slot INTEGER NOT NULL CHECK(slot BETWEEN 1 AND 5),
  player_id INTEGER NOT NULL UNIQUE REFERENCES players(id), PRIMARY KEY(team_id, slot));
-- A number that has a password belongs to someone who signs in: a registration or a captain only
-- invites it to a slot, and it joins the team at that player's sign-in (a slot is in members or
-- here, never both).
CREATE TABLE IF NOT EXISTS invitations(
  team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  slot INTEGER NOT NULL CHECK(slot BETWEEN 1 AND 5),
  player_id INTEGER NOT NULL REFERENCES players(id) ON DELETE CASCADE, at TEXT NOT NULL,
  PRIMARY KEY(team_id, slot));
CREATE INDEX IF NOT EXISTS invitations_by_player ON invitations(player_id);
-- The device a team was registered from, by the hash of the cookie it was given then.
CREATE TABLE IF NOT EXISTS registered_from(
  token_hash TEXT NOT NULL, team_id INTEGER NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  PRIMARY KEY(token_hash, team_id));
CREATE TABLE IF NOT EXISTS level_log(
  team_id INTEGER NOT NULL REFERENCES teams(id), level INTEGER NOT NULL, at TEXT NOT NULL,
  PRIMARY KEY(team_id, level));
CREATE TABLE IF NOT EXISTS marked_teams(
  team_id INTEGER PRIMARY KEY REFERENCES teams(id) ON DELETE CASCADE, at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS team_messages(
  team_id INTEGER PRIMARY KEY REFERENCES teams(id) ON DELETE CASCADE, text TEXT NOT NULL, at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS riddles(
  id INTEGER PRIMARY KEY, level INTEGER NOT NULL CHECK(level BETWEEN 4 AND 10),
  question TEXT NOT NULL, answer TEXT NOT NULL, qr_data TEXT NOT NULL UNIQUE, picture BLOB NOT NULL,
  practice INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS riddles_by_level ON riddles(level, id);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, player_id INTEGER NOT NULL REFERENCES players(id),
  created_at TEXT NOT NULL, expires_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_player ON sessions(player_id, created_at);
CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at);
INSERT OR IGNORE INTO events(id, name, city, reg_start, reg_end, start_at, end_at, status)
  VALUES(1, 'Zindra 2.0', 'VIVAZA', '2022-12-14 23:59:00', '2022-12-17 23:59:00',
         '2022-12-18 12:00:00', '2022-12-19 23:59:00', 'Active');
)sql";

const std::string trialClosed = "Trial play is not open.";

std::string SlotKey(int k) { return "p" + std::to_string(k); }

// A text beginning with a slash gets the origin in front: "/live" becomes the origin followed by
// "/live". Others, the empty one included, pass unchanged.
std::string AbsoluteUrl(const std::string& url, const std::string& origin) {
  if (!url.empty() && url[0] == '/') return origin + url;
  return url;
}

}  // namespace

// The writer has to open first: it may create the file, while a reader refuses a missing one.
// Sign-in failures are limited twice, by number and by network address, over the same window.
// Checkpoints move to the background before Migrate, so its commits do not do that work
// themselves.
HuntStore::HuntStore(const std::string& dbPath, const Clock& c, StoreOptions o)
    : clock(c),
      options(o),
      db(dbPath),
      readers(dbPath),
      loginFailures(o.loginFailuresPerPhone, o.loginFailureWindow),
      addressFailures(o.loginFailuresPerAddress, o.loginFailureWindow) {
  db.CheckpointInBackground(o.checkpoints);
  Migrate();
}

namespace {
// Raised whenever names are keyed differently, so that stored teams are keyed again.
const std::string nameRules = "2";
}  // namespace

// Brings a database of any earlier state to the present tables and name keys. A start that finds
// the rules number equal and no team without keys ends early, with just the index ensured.
void HuntStore::Migrate() {
  std::lock_guard lock(mutex);
  db.Exec(schema);
  if (!db.HasColumn("teams", "name_key")) db.Exec("ALTER TABLE teams ADD COLUMN name_key TEXT");
  if (!db.HasColumn("riddles", "practice"))
    db.Exec("ALTER TABLE riddles ADD COLUMN practice INTEGER NOT NULL DEFAULT 0");
  // Stays false in a new database, which then runs the pass below over no teams and records the
  // rules number.
  bool current = false;
  db.Query("SELECT value FROM settings WHERE key = 'name_rules'", {},
           [&](const Row& r) { current = r.Text(0) == nameRules; });
  // Counts teams that lack a name key or have no look-alike key; one such team starts the full
  // pass even when the rules number matches.
  const bool unkeyed = db.QueryInt(
                             "SELECT count(*) FROM teams t WHERE t.name_key IS NULL OR NOT EXISTS "
                             "(SELECT 1 FROM team_look_keys k WHERE k.team_id = t.id)",
                             {})
                           .value_or(0) > 0;
  if (current && !unkeyed) {
    db.Exec("CREATE UNIQUE INDEX IF NOT EXISTS teams_by_key ON teams(name_key)");
    return;
  }
  // Every team is keyed again from its stored name, oldest first, so the
  // older of two teams that now read alike keeps its keys. A name that is not
  // clean text, or whose key an older team holds, gets a key of its own that
  // no clean name can have; it is still found by its exact name.
  std::vector<std::pair<long long, std::string>> teams;
  db.Query("SELECT id, name FROM teams ORDER BY id", {},
           [&](const Row& r) { teams.emplace_back(r.Int(0), ValidUtf8(r.Text(1))); });
  // Old keys, new keys and the rules number change together: a stop halfway leaves the earlier
  // state, and the next start does the pass again.
  Db::Transaction tx(db);
  // The unique index goes first, because a team's new key may for a moment equal the old key of a
  // team not yet reached.
  db.Exec("DROP INDEX IF EXISTS teams_by_key; DELETE FROM team_look_keys");
  std::set<std::string> taken, lookTaken;
  for (auto& [id, name] : teams) {
    // The id makes this key unique. If teams 3 and 8 yield the same key, team 3 comes first and
    // keeps it, while 8 gets the control character followed by "8".
    const std::string own = "\x01" + std::to_string(id);
    auto clean = CleanLine(name);
    const bool usable = clean && IsVisibleText(*clean);
    std::string key = usable ? NameKey(*clean) : own;
    if (!taken.insert(key).second) key = own;
    db.Run("UPDATE teams SET name_key = ? WHERE id = ?", {key, id});
    std::vector<std::string> look;
    if (usable)
      for (auto& k : LookAlikeKeys(*clean))
        if (lookTaken.insert(k).second) look.push_back(k);
    // At least one row for each team, even when older teams hold all its look-alike keys: a team
    // without a row would count as unkeyed at every start.
    if (look.empty()) look.push_back(own);
    for (auto& k : look) db.Run("INSERT INTO team_look_keys(look_key, team_id) VALUES(?, ?)", {k, id});
  }
  db.Exec("CREATE UNIQUE INDEX teams_by_key ON teams(name_key)");
  db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES('name_rules', ?)", {nameRules});
  tx.Commit();
}

// Whole seconds, in the layout of the stored times, so the result can be compared with them inside
// SQL.
std::string HuntStore::Now() const { return FormatEventTime(clock.EventNow()); }

// Loads a team with its slots. `where` becomes part of the SQL, so it must be a fixed condition,
// with values passed in `args`. The statements run one after another: a caller that needs them to
// agree holds the mutex on the writer or a ReadTransaction on a reader.
std::optional<HuntStore::Team> HuntStore::LoadTeam(Db& conn, const std::string& where,
                                                   const std::vector<Value>& args) {
  std::optional<Team> team;
  conn.Query("SELECT id, name, event_id, current_level, is_test FROM teams WHERE " + where, args,
           [&](const Row& r) {
             if (team) return;
             team.emplace();
             team->id = r.Int(0);
             team->name = ValidUtf8(r.Text(1));
             team->eventId = r.Int(2);
             team->level = static_cast<int>(r.Int(3));
             team->isTest = r.Int(4) != 0;
           });
  if (!team) return team;
  conn.Query(
      "SELECT m.slot, p.id, p.phone, p.name FROM members m JOIN players p ON p.id = m.player_id "
      "WHERE m.team_id = ?",
      {team->id}, [&](const Row& r) {
        // The slot number is the index; the table's CHECK keeps it between 1 and 5.
        auto& s = team->slots[static_cast<size_t>(r.Int(0))];
        s.playerId = r.Int(1);
        s.phone = r.Text(2);
        s.name = ValidUtf8(r.Text(3));
      });
  conn.Query(
      "SELECT i.slot, p.id, p.phone, p.name FROM invitations i JOIN players p ON p.id = i.player_id "
      "WHERE i.team_id = ?",
      {team->id}, [&](const Row& r) {
        auto& s = team->slots[static_cast<size_t>(r.Int(0))];
        // A member wins over an invitation for the same slot.
        if (s.playerId) return;
        // The last value marks the slot as merely invited; otherwise an invited player fills it
        // just as a member does.
        s = {r.Int(1), r.Text(2), ValidUtf8(r.Text(3)), true};
      });
  return team;
}

// True for invited players too, since LoadTeam puts them in the same slots.
bool HuntStore::OnRoster(const Team& team, long long playerId) {
  for (int k = 1; k <= 5; ++k)
    if (team.slots[static_cast<size_t>(k)].playerId == playerId) return true;
  return false;
}

namespace {
// A team by the name a client sends: the exact name first, so that a team
// stored before the rules that made it read like an older one keeps being
// found by the name its players were given; else by its key. Two lookups by
// one index each: a query with both would sort in a table of its own.
const std::string teamByExactName = "name = ?", teamByKey = "name_key = ?";
}  // namespace

std::optional<HuntStore::Team> HuntStore::TeamByName(Db& conn, const TeamRef& team) {
  // A name for which no key could be made finds no team, and no query runs.
  if (!team.key) return std::nullopt;
  if (auto exact = LoadTeam(conn, teamByExactName, {team.sent})) return exact;
  return LoadTeam(conn, teamByKey, {*team.key});
}

std::optional<HuntStore::Team> HuntStore::TeamByName(Db& conn, const std::string& name) {
  return TeamByName(conn, TeamRefOf(name));
}

// Gives look-alike keys to teams that have none, so that LooksTaken sees them as well. It writes,
// so the caller holds the mutex.
void HuntStore::KeyUnkeyedTeamsLocked() {
  std::vector<std::pair<long long, std::string>> teams;
  db.Query(
      "SELECT id, name FROM teams t WHERE NOT EXISTS (SELECT 1 FROM team_look_keys k WHERE k.team_id = t.id) "
      "ORDER BY id",
      {}, [&](const Row& r) { teams.emplace_back(r.Int(0), ValidUtf8(r.Text(1))); });
  for (auto& [id, name] : teams) {
    auto clean = CleanLine(name);
    bool keyed = false;
    if (clean && IsVisibleText(*clean))
      for (auto& k : LookAlikeKeys(*clean)) {
        db.Run("INSERT OR IGNORE INTO team_look_keys(look_key, team_id) VALUES(?, ?)", {k, id});
        // OR IGNORE leaves a key with the team that has it; Changes() is then 0. When no key could
        // be added, the team gets one of its own below, or it would turn up here on each call.
        keyed = keyed || db.Changes() > 0;
      }
    if (!keyed)
      db.Run("INSERT INTO team_look_keys(look_key, team_id) VALUES(?, ?)", {"\x01" + std::to_string(id), id});
  }
}

// One shared key is enough to call two names alike. The unkeyed teams come first because the
// lookup reads the key table alone.
bool HuntStore::LooksTaken(const std::string& cleanName) {
  KeyUnkeyedTeamsLocked();
  for (auto& key : LookAlikeKeys(cleanName))
    if (db.QueryInt("SELECT 1 FROM team_look_keys WHERE look_key = ?", {key})) return true;
  return false;
}

std::optional<HuntStore::Team> HuntStore::TeamById(Db& conn, long long id) {
  return LoadTeam(conn, "id = ?", {id});
}

// The outer joins keep a player without a team: teamId and slot are then 0. A missing password
// reads as an empty hash. Callers test for just these values. An invitation does not count as a
// team here.
std::optional<HuntStore::Player> HuntStore::LoadPlayer(Db& conn, const std::string& where, const Value& arg) {
  std::optional<Player> p;
  conn.Query(
      "SELECT p.id, p.phone, p.name, p.email, coalesce(p.pass_hash, ''), coalesce(m.team_id, 0), "
      "coalesce(m.slot, 0), p.device_id, coalesce(t.is_test, 0) FROM players p "
      "LEFT JOIN members m ON m.player_id = p.id LEFT JOIN teams t ON t.id = m.team_id WHERE " +
          where,
      {arg}, [&](const Row& r) {
        p.emplace();
        p->id = r.Int(0);
        p->phone = r.Text(1);
        p->name = ValidUtf8(r.Text(2));
        p->email = ValidUtf8(r.Text(3));
        p->passHash = r.Text(4);
        p->teamId = r.Int(5);
        p->slot = static_cast<int>(r.Int(6));
        p->deviceId = r.Text(7);
        p->inTrialTeam = r.Int(8) != 0;
      });
  return p;
}

std::optional<HuntStore::Player> HuntStore::PlayerByPhone(Db& conn, const std::string& phone) {
  return LoadPlayer(conn, "p.phone = ?", phone);
}

// ---------------------------------------------------------------- sessions

namespace {
// HttpOnly: no page script reads it; SameSite=Strict: no other site's page sends it.
std::string CookieText(const std::string& name, const std::string& value, long long maxAge, const Caller& caller) {
  // Max-Age=0 tells the browser to drop the cookie, which is how Logout uses this. Secure is added
  // just for TLS callers, as browsers do not send such a cookie back over plain HTTP.
  return name + "=" + value + "; Max-Age=" + std::to_string(maxAge) +
         "; Path=/; HttpOnly; SameSite=Strict" + (caller.tls ? "; Secure" : "");
}

// The form asked for is 64 lower-case hex digits. A missing or mangled cookie fails here, before
// anything is hashed or looked up.
bool IsToken(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

// The later of one hour from now and the event's end. With an end at 23:59:00, a sign-in at
// 23:30:00 lasts until 00:30:00, one at noon until 23:59:00. A missing event or an unreadable end
// leaves the hour.
EventTime HuntStore::CookieExpiry(long long eventId) {
  EventTime expires = clock.EventNow() + shortestSession;
  db.Query("SELECT end_at FROM events WHERE id = ?", {eventId}, [&](const Row& r) {
    if (auto end = ParseEventTime(r.Text(0)); end && *end > expires) expires = *end;
  });
  return expires;
}

// Called under the mutex, since it writes through the shared connection. The session's row holds a
// hash of the token; the token itself leaves in the reply's cookie.
void HuntStore::StartSession(long long playerId, long long eventId, const Caller& caller, Reply& reply) {
  const EventTime now = clock.EventNow(), expires = CookieExpiry(eventId);
  const std::string token = NewSessionToken(), nowText = FormatEventTime(now);
  // Each sign-in sweeps out the expired sessions of all players, so no separate task is needed for
  // it.
  db.Run("DELETE FROM sessions WHERE expires_at <= ?", {nowText});
  db.Run("INSERT INTO sessions(token_hash, player_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
         {TokenHash(token), playerId, nowText, FormatEventTime(expires)});
  // Each sign-in adds a session; a player keeps the newest few.
  db.Run(
      "DELETE FROM sessions WHERE player_id = ?1 AND rowid NOT IN "
      "(SELECT rowid FROM sessions WHERE player_id = ?1 ORDER BY created_at DESC, rowid DESC LIMIT ?2)",
      {playerId, static_cast<long long>(sessionsPerPlayer)});
  // The cookie lasts as long as the row: both follow from the same expiry.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(expires - now).count();
  reply.setCookie = CookieText(sessionCookie, token, seconds, caller);
}

// Finds who is signed in from the session cookie. The team comes from the database at each call,
// so a change of roster takes effect at the next request without a new sign-in.
std::optional<HuntStore::Player> HuntStore::SessionPlayer(Db& conn, const Caller& caller) {
  if (!IsToken(caller.session)) return std::nullopt;
  // The counterpart of the sweep's "<=": a session is over in the very second of its expiry.
  auto id = conn.QueryInt("SELECT player_id FROM sessions WHERE token_hash = ? AND expires_at > ?",
                          {TokenHash(caller.session), Now()});
  if (!id) return std::nullopt;
  return LoadPlayer(conn, "p.id = ?", *id);
}

std::optional<Reply> HuntStore::RefuseUnlessCaptain(Db& conn, const Caller& caller, const Team& team,
                                                    const std::string& what) {
  // 401 means that no valid session came along, 403 that the player is signed in but is not this
  // team's slot 1. As in the other Refuse methods, nullopt means go on, and a reply is to be
  // returned as it is.
  auto me = SessionPlayer(conn, caller);
  if (!me) return Message(401, "Sign in first.");
  if (me->teamId != team.id || me->slot != 1) return Message(403, "Only the team's captain " + what + ".");
  return std::nullopt;
}

std::optional<Reply> HuntStore::RefuseOutsideRegistration(const std::string& key) {
  // Teams register for the one event the service runs.
  if (IsOpen(*readers.Take(), 1, Span::registration)) return std::nullopt;
  // The text goes under the caller's key because the endpoints report their errors in differently
  // named fields.
  Reply r;
  r.status = 403;
  r.body[key] = "Registration is not open.";
  return r;
}

// Both bounds are exclusive: at exactly the stored start the span is still closed, a nanosecond
// later it is open. A missing event or an unreadable time counts as closed.
bool HuntStore::IsOpen(Db& conn, long long eventId, Span span) {
  std::optional<EventTime> start, end;
  conn.Query(span == Span::registration ? "SELECT reg_start, reg_end FROM events WHERE id = ?"
                                      : "SELECT start_at, end_at FROM events WHERE id = ?",
           {eventId}, [&](const Row& r) {
             start = ParseEventTime(r.Text(0));
             end = ParseEventTime(r.Text(1));
           });
  const EventTime now = clock.EventNow();
  return start && end && *start < now && now < *end;
}

// ---------------------------------------------------------------- accounts

HuntStore::LoginKeys HuntStore::LoginTarget(const LoginRequest& req, std::optional<Player>& player) {
  player = PlayerByPhone(*readers.Take(), req.phone);
  // The device that signed in last keeps a count of its own, so wrong
  // passwords sent by others, for the number or from its network, cannot lock
  // the player out of it.
  LoginKeys keys{"login:" + req.phone, req.caller.address};
  if (player && !player->deviceId.empty() && req.device == player->deviceId) {
    // The number's own count and that of its last device are now two separate keys. With the
    // address emptied, the callers skip the network limit altogether.
    keys.phone += "\n" + req.device;
    keys.address.clear();
    keys.lastDevice = true;
  }
  return keys;
}

namespace {
Reply TooManyFailures(bool forAddress) {
  return Message(429, forAddress ? "Too many failed sign-ins from this network. Try again later."
                                 : "Too many failed sign-ins for this number. Try again later.");
}
}  // namespace

// A first look at the limits that Login enforces. No check is begun here, so there is none to end;
// Login has to ask again, since other sign-ins may run in between. `knownPhone` is filled just for
// the device that signed in last.
std::optional<Reply> HuntStore::LoginPrecheck(const LoginRequest& req, std::string* knownPhone) {
  std::optional<Player> player;
  const LoginKeys keys = LoginTarget(req, player);
  const double now = clock.Monotonic();
  if (loginFailures.Refuses(keys.phone, now)) return TooManyFailures(false);
  if (!keys.address.empty() && addressFailures.Refuses(keys.address, now)) return TooManyFailures(true);
  if (knownPhone && keys.lastDevice) *knownPhone = keys.phone;
  return std::nullopt;
}

// Runs in three stages: take a place in the failure counts, derive the key without the lock, then
// record the sign-in and build the reply under the lock. Every way out after both places were
// taken gives them back, through `end` or through the catch block.
Reply HuntStore::Login(const LoginRequest& req) {
  const std::string& origin = req.caller.origin;
  const std::string& password = req.password;
  std::optional<Player> player;
  const LoginKeys keys = LoginTarget(req, player);
  // A check takes its place before the key derivation, so checks that run at
  // once cannot pass the limits together; checks still running make later ones
  // wait rather than fail.
  if (!loginFailures.Begin(keys.phone, clock.Monotonic())) return TooManyFailures(false);
  if (!keys.address.empty() && !addressFailures.Begin(keys.address, clock.Monotonic())) {
    // The number's place was already taken; without this it would stay counted as a check still
    // running.
    loginFailures.Cancel(keys.phone);
    return TooManyFailures(true);
  }
  // A success from a network clears nothing there: others share the address.
  auto end = [&](bool ok) {
    loginFailures.End(keys.phone, ok);
    if (keys.address.empty()) return;
    if (ok)
      addressFailures.Cancel(keys.address);
    else
      addressFailures.End(keys.address, false);
  };
  // The key derivation runs outside the lock: it is the slow part of a login.
  bool ok = false;
  try {
    // A number that is unknown or has no password also goes through derivation work, so such a
    // request is not answered at once.
    if (player && !player->passHash.empty())
      ok = VerifyPassword(password, player->passHash);
    else
      BurnPasswordWork(password, options.kdfIterations);
  } catch (...) {
    // An exception says nothing about the password, so the attempt is withdrawn and not counted as
    // a failure.
    loginFailures.Cancel(keys.phone);
    if (!keys.address.empty()) addressFailures.Cancel(keys.address);
    throw;
  }
  // Before the returns below, so that a refused sign-in is counted and its place is freed.
  end(ok);
  if (!ok) {
    // A known number without a password gets here too, as ok stays false for it, and is told what
    // to do instead of being called wrong. Its attempt has still counted as a failure.
    if (player && player->passHash.empty())
      return Message(403, "This number has no password yet. Ask the organiser to set one.");
    return Message(401, "Invalid phone number or password.");
  }
  // A hash made with fewer iterations than the service now asks for is made again while the
  // password is at hand, so raising the count reaches the accounts already stored; never lowered.
  std::string stronger;
  if (HashIterations(player->passHash) < options.kdfIterations) stronger = HashPassword(password, options.kdfIterations);

  // The player was read before this lock and may have changed since; the steps that depend on that
  // check the database again.
  std::lock_guard lock(mutex);
  db.Run("UPDATE players SET device_id = ?, login_status = 1, last_login = ? WHERE id = ?",
         {req.device, Now(), player->id});
  // Unless the organiser gave a new password meanwhile.
  if (!stronger.empty())
    db.Run("UPDATE players SET pass_hash = ? WHERE id = ? AND pass_hash = ?", {stronger, player->id, player->passHash});
  // Before the team is loaded, so that a player who joins by this very sign-in already gets the
  // team in the reply.
  if (!player->teamId) TakeInvitationLocked(*player, req.caller);
  std::optional<Team> team;
  if (player->teamId) team = TeamById(db, player->teamId);
  // A player without a team gets the live address and the session length of event 1.
  long long eventId = team ? team->eventId : 1;
  std::string liveUrl;
  db.Query("SELECT live_url FROM events WHERE id = ?", {eventId}, [&](const Row& r) { liveUrl = r.Text(0); });

  Reply r;
  Json& b = r.body;
  // Numbers go out as text, and "NA" stands for what is missing.
  b["user"] = {{"id", std::to_string(player->id)},
               {"Name", player->name},
               {"Email", player->email},
               {"Phone", player->phone},
               {"Team_position", team ? "Team_player" + std::to_string(player->slot) : "NA"},
               {"Team_name", team ? team->name : "NA"},
               {"loginStatus", "1"}};
  Json t = Json::object(), d = Json::object();
  t["id"] = team ? std::to_string(team->id) : "NA";
  t["User_id"] = team && team->slots[1].playerId ? std::to_string(team->slots[1].playerId) : "NA";
  t["Event_id"] = std::to_string(eventId);
  t["Current_level"] = std::to_string(team ? team->level : 1);
  for (int k = 1; k <= 5; ++k) {
    // Invited players count as filled, so the team sees a number it entered before that player has
    // signed in.
    bool filled = team && team->slots[static_cast<size_t>(k)].playerId;
    t["Team_player" + std::to_string(k)] = filled ? team->slots[static_cast<size_t>(k)].phone : "NA";
    d["tp" + std::to_string(k) + "Name"] = filled ? team->slots[static_cast<size_t>(k)].name : "NA";
  }
  b["team"] = t;
  b["tDetails"] = d;
  b["live"] = {{"live_url", AbsoluteUrl(liveUrl, origin)}};
  StartSession(player->id, eventId, req.caller, r);
  return r;
}

// A teamless player signing in joins the team that invited them. Of several, an event team before
// a trial one; then the team registered from this very device (their own registration); then one
// whose captain has signed in; then the newest, so that numbers claimed in bulk ahead of the real
// teams lose to them.
void HuntStore::TakeInvitationLocked(Player& player, const Caller& caller) {
  // Asked again under the lock: another request may have placed the player since Login read the
  // record. members allows one row for a player, so a second insert would fail.
  if (db.QueryInt("SELECT 1 FROM members WHERE player_id = ?", {player.id})) return;
  const std::string device = IsToken(caller.registration) ? TokenHash(caller.registration) : std::string();
  std::optional<std::pair<long long, long long>> pick;
  db.Query(
      "SELECT i.team_id, i.slot FROM invitations i JOIN teams t ON t.id = i.team_id WHERE i.player_id = ?1 "
      "ORDER BY t.is_test, "
      "EXISTS (SELECT 1 FROM registered_from r WHERE r.team_id = t.id AND r.token_hash = ?2) DESC, "
      "EXISTS (SELECT 1 FROM members c JOIN players cp ON cp.id = c.player_id "
      "        WHERE c.team_id = t.id AND c.slot = 1 AND cp.last_login IS NOT NULL) DESC, "
      "i.at DESC, t.id DESC LIMIT 1",
      {player.id, device}, [&](const Row& r) { pick.emplace(r.Int(0), r.Int(1)); });
  if (!pick) return;
  // The slot moves from invitations to members in one step, as it must not stand in both or in
  // neither. Invitations from other teams stay.
  Db::Transaction tx(db);
  db.Run("DELETE FROM invitations WHERE team_id = ? AND slot = ?", {pick->first, pick->second});
  db.Run("INSERT INTO members(team_id, slot, player_id) VALUES(?, ?, ?)", {pick->first, pick->second, player.id});
  tx.Commit();
  // Login goes on with this same record, so its reply and session belong to the new team.
  player.teamId = pick->first;
  player.slot = static_cast<int>(pick->second);
}

// Needs a valid session and the number of that session's player; a mismatch changes nothing.
Reply HuntStore::Logout(const LogoutRequest& req) {
  const Caller& caller = req.caller;
  std::lock_guard lock(mutex);
  auto me = SessionPlayer(db, caller);
  if (!me) return Message(401, "Sign in first.");
  if (me->phone != req.phone) return Message(403, "Only the player signed in can sign out.");
  db.Run("UPDATE players SET login_status = 0 WHERE id = ?", {me->id});
  // Just this session ends: the player's sessions on other devices go on.
  db.Run("DELETE FROM sessions WHERE token_hash = ?", {TokenHash(caller.session)});
  Reply r = Message(200, "Logged out.");
  r.setCookie = CookieText(sessionCookie, "", 0, caller);
  return r;
}

Reply HuntStore::TrialLogin(const LoginRequest& req) {
  {
    // The block ends this lock before Login, which derives the key outside it and takes it again
    // by itself.
    std::lock_guard lock(mutex);
    if (auto closed = RefuseUnlessTrialPlay("message")) return *closed;
  }
  return Login(req);
}

// Creates an account, or replaces name, email and password when the number exists; the existing id
// then stays and `id` is ignored. Bad input throws before anything is written.
long long HuntStore::AddPlayer(const std::string& rawPhone, const std::string& rawName,
                               const std::string& email, const std::string& password,
                               std::optional<long long> id) {
  auto phone = NormalisePhone(rawPhone);
  if (!phone) throw std::runtime_error("phone number must be ten digits, optionally after +91");
  auto name = CheckName(rawName, maxNameLength, "name").name;
  if (!name) throw std::runtime_error("name must be 1 to 60 characters of clean text");
  if (email.size() > 120 || !IsCleanText(email)) throw std::runtime_error("email is not valid");
  if (password.size() < 6 || password.size() > maxPasswordLength || !IsValidUtf8(password))
    throw std::runtime_error("password must be 6 to 256 characters");
  // Hashed before the lock is taken, since it is slow and would hold up the other writers.
  std::string hash = HashPassword(password, options.kdfIterations);
  std::lock_guard lock(mutex);
  if (auto existing = PlayerByPhone(db, *phone)) {
    db.Run("UPDATE players SET name = ?, email = ?, pass_hash = ? WHERE id = ?",
           {*name, email, hash, existing->id});
    return existing->id;
  }
  // With NULL as its id, SQLite picks the number itself.
  db.Run("INSERT INTO players(id, phone, name, email, pass_hash) VALUES(?, ?, ?, ?, ?)",
         {id ? Value(*id) : Value(Null{}), *phone, *name, email, hash});
  return db.LastInsertId();
}

// ---------------------------------------------------------------- teams

std::vector<std::pair<std::string, std::string>> HuntStore::CheckTeam(const TeamEntry& entry, bool isTest,
                                                                      bool& formatError) {
  // Collects the errors of the whole entry, so that a form can show them together. One malformed
  // field is enough to set `formatError`, even beside fields that are merely taken. Needs the
  // mutex: the look-alike test may write missing keys.
  std::vector<std::pair<std::string, std::string>> errors;
  formatError = false;
  if (!entry.name.name) {
    errors.emplace_back("TE", entry.name.problem);
    formatError = true;
  } else if (TeamByName(db, *entry.name.name)) {
    // The exact name and its key are tried first; the wider look-alike test runs just when they
    // find nothing, so each case gets its own message.
    errors.emplace_back("TE", "Team name is already taken.");
  } else if (LooksTaken(*entry.name.name)) {
    errors.emplace_back("TE", "Team name looks like one already taken. Choose another.");
  }
  std::set<std::string> seen;
  for (size_t i = 0; i < entry.players.size(); ++i) {
    const int k = static_cast<int>(i + 1);
    const auto& phone = entry.players[i].phone;
    if (!phone) {
      errors.emplace_back(SlotKey(k), "Player " + std::to_string(k) + " phone number is not valid.");
      formatError = true;
      continue;
    }
    // The later of two equal numbers is the one reported: with the same number in slots 2 and 4,
    // the error stands at "p4".
    if (!seen.insert(*phone).second) {
      errors.emplace_back(SlotKey(k), "Player " + std::to_string(k) + " phone number is repeated.");
      formatError = true;
      continue;
    }
    // teamId is set for members alone, so a number that is merely invited elsewhere can be entered
    // again. Its owner's sign-in decides between the teams.
    auto p = PlayerByPhone(db, *phone);
    // An event team may take a number from a trial team; a trial team never takes one.
    if (p && p->teamId && (isTest || !p->inTrialTeam))
      errors.emplace_back(SlotKey(k), "Player " + std::to_string(k) + " is already in a team.");
  }
  return errors;
}

Reply HuntStore::ValidateTeam(const TeamEntry& req) {
  if (auto closed = RefuseOutsideRegistration("TE")) return *closed;
  {
    // Released before TeamCheckReply, which takes the lock itself. The answer is a forecast:
    // CreateTeam repeats the checks under the lock that covers its insert.
    std::lock_guard lock(mutex);
    if (auto full = RefuseWhenFull("TE")) return *full;
  }
  if (!req.count) return Message(400, "A team has 2 to 5 players.", "TE");
  return TeamCheckReply(req, false);
}

// Returns the id of the number's player, adding one without a password if needed. An account
// holder keeps the name already stored.
long long HuntStore::EnsurePlayer(const std::string& phone, const std::string& name) {
  if (auto p = PlayerByPhone(db, phone)) {
    // A number without an account takes the name its captain gives it.
    if (p->passHash.empty()) db.Run("UPDATE players SET name = ? WHERE id = ?", {name, p->id});
    return p->id;
  }
  db.Run("INSERT INTO players(phone, name) VALUES(?, ?)", {phone, name});
  return db.LastInsertId();
}

// The one path by which teams are made, for event and trial teams alike; the caller holds the
// mutex. `stranger` tells an outside registration from the organiser's own: it turns account
// holders into invitations and ties the device to the team by a cookie.
Reply HuntStore::CreateTeamLocked(const TeamEntry& entry, bool isTest, bool stranger) {
  auto fail = [](int status, const std::string& text) { return Message(status, text, "teamError"); };
  bool formatError;
  auto errors = CheckTeam(entry, isTest, formatError);
  // Just the first error is told, but the status covers them all: one malformed field makes it
  // 400, otherwise it is 409.
  if (!errors.empty()) return fail(formatError ? 400 : 409, errors.front().second);
  // Numbers were checked by CheckTeam, names are checked here. The loop below reads both without
  // asking whether they are there.
  for (auto& p : entry.players)
    if (!p.name.name) return fail(400, p.name.problem);
  const std::string& name = *entry.name.name;
  try {
    // Ahead of the transaction for two reasons: it opens one of its own, which SQLite does not
    // nest, and a board due to freeze must be taken without the new team.
    if (!isTest) FreezeIfDue();
    Db::Transaction tx(db);
    std::string now = Now();
    db.Run(
        "INSERT INTO teams(name, name_key, event_id, is_test, current_level, level_at, created_at) "
        "VALUES(?, ?, 1, ?, 1, ?, ?)",
        {name, NameKey(name), static_cast<long long>(isTest), now, now});
    long long teamId = db.LastInsertId();
    for (auto& key : LookAlikeKeys(name))
      db.Run("INSERT INTO team_look_keys(look_key, team_id) VALUES(?, ?)", {key, teamId});
    for (size_t k = 0; k < entry.players.size(); ++k) {
      const std::string& phone = *entry.players[k].phone;
      auto p = PlayerByPhone(db, phone);
      // Before the placing: a member of a trial team still has its row in members, where a player
      // may stand once. The player's own row survives, so `p` stays valid.
      if (p && !isTest) GiveWayLocked(p->id);
      // The organiser's own registration places account holders at once.
      const bool invite = stranger && p && !p->passHash.empty();
      // A number without a password becomes a member at once, as nobody signs in with it yet.
      PlaceLocked(teamId, static_cast<int>(k + 1), EnsurePlayer(phone, *entry.players[k].name.name), invite);
    }
    Reply r;
    if (stranger) {
      // The device keeps one cookie for every team it registers.
      const std::string& given = entry.caller.registration;
      // A well-formed cookie is used again, a missing or malformed one is replaced by a new token.
      // Its hash is what TakeInvitationLocked later compares to prefer a team registered on the
      // player's device.
      const std::string token = IsToken(given) ? given : NewSessionToken();
      db.Run("INSERT OR IGNORE INTO registered_from(token_hash, team_id) VALUES(?, ?)", {TokenHash(token), teamId});
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(CookieExpiry(1) - clock.EventNow()).count();
      r.setCookie = CookieText(registrationCookie, token, seconds, entry.caller);
    }
    // Until here an exception undoes the team, its keys and its players together.
    tx.Commit();
    if (!isTest) StandingsChanged();
    r.body["teamSuccess"] = "Team " + name +
                            " is registered. Every player signs in with their own mobile number; "
                            "ask the organiser for a password if you have none.";
    // AddTeam reads the id back from this field.
    r.body["id"] = std::to_string(teamId);
    return r;
  } catch (const DbError& e) {
    // The checks ran before the transaction, so another connection may have taken the name or a
    // player in between. The unique indexes then refuse, and that reads as a conflict, not as a
    // failure of the service.
    if (e.IsConstraint()) return fail(409, "Team name or a player is already taken.");
    throw;
  }
}

Reply HuntStore::CreateTeam(const TeamEntry& req) {
  if (auto closed = RefuseOutsideRegistration("teamError")) return *closed;
  if (!req.count) return Message(400, "A team has 2 to 5 players.", "teamError");
  std::lock_guard lock(mutex);
  // Checked under the same lock as the insert, so that registrations at once cannot pass it.
  if (auto full = RefuseWhenFull("teamError")) return *full;
  return CreateTeamLocked(req, false, true);
}

// A limit that is missing, unreadable, zero or negative means no limit. With 50, the team after 49
// still gets in and the next one is refused. Trial teams do not count.
std::optional<Reply> HuntStore::RefuseWhenFull(const std::string& key) {
  std::optional<long long> limit;
  db.Query("SELECT value FROM settings WHERE key = 'max_teams'", {}, [&](const Row& r) { limit = ParseInt(r.Text(0)); });
  if (!limit || *limit <= 0) return std::nullopt;
  if (db.QueryInt("SELECT count(*) FROM teams WHERE is_test = 0", {}).value_or(0) < *limit) return std::nullopt;
  return Message(409, "The event is full: no more teams can register.", key);
}

Reply HuntStore::ValidateTestTeam(const TeamEntry& req) {
  {
    std::lock_guard lock(mutex);
    if (auto closed = RefuseUnlessTrialPlay("TE")) return *closed;
  }
  if (auto closed = RefuseOutsideRegistration("TE")) return *closed;
  return TeamCheckReply(req, true);
}

// The first error under each key; 400 for a malformed entry, 409 for a taken one.
Reply HuntStore::TeamCheckReply(const TeamEntry& entry, bool isTest) {
  bool formatError;
  // Held over the whole check, so that the name and the numbers are judged against one state.
  std::lock_guard lock(mutex);
  auto errors = CheckTeam(entry, isTest, formatError);
  Reply r;
  if (errors.empty()) {
    r.body["message"] = "Team details are valid.";
    return r;
  }
  r.status = formatError ? 400 : 409;
  for (auto& [k, v] : errors)
    if (!r.body.contains(k)) r.body[k] = v;
  return r;
}

Reply HuntStore::CreateTestTeam(const TeamEntry& req) {
  {
    std::lock_guard lock(mutex);
    if (auto closed = RefuseUnlessTrialPlay("teamError")) return *closed;
  }
  if (auto closed = RefuseOutsideRegistration("teamError")) return *closed;
  // Taken afresh after the gates and kept through the insert, so the name read here and the checks
  // in CreateTeamLocked belong together.
  std::lock_guard lock(mutex);
  // The trial team's one player keeps the name the number has.
  TeamEntry entry = req;
  std::string name = "Player 1";
  if (auto& phone = entry.players.at(0).phone)
    if (auto p = PlayerByPhone(db, *phone)) name = p->name;
  // Checked like an entered name because CreateTeamLocked asks for a checked one; a stored name
  // that does not pass is refused there.
  entry.players[0].name = CheckName(name, maxNameLength, "Player 1 name");
  return CreateTeamLocked(entry, true, true);
}

// The organiser's way in: neither the registration period nor the limit on teams applies, while
// names and numbers are checked as usual. With `stranger` false, account holders become members at
// once and no cookie is made. A refusal is thrown with the text of the reply.
long long HuntStore::AddTeam(const std::string& name, const std::vector<PlayerSpec>& players) {
  if (players.size() < 2 || players.size() > 5) throw std::runtime_error("a team has 2 to 5 players");
  std::lock_guard lock(mutex);
  Reply r = CreateTeamLocked(TeamEntryOf(Caller{}, name, players), false, false);
  if (r.status != 200) throw std::runtime_error(r.body.value("teamError", std::string("refused")));
  return std::stoll(r.body["id"].get<std::string>());
}

// Tells slot by slot what a planned roster would do and changes nothing; EditPlayer makes the
// changes and checks again.
Reply HuntStore::ValidateRoster(const RosterCheck& req) {
  auto conn = readers.Take();
  // Team, session and players are read in several queries; the transaction makes them one state
  // without holding up the writer.
  Db::ReadTransaction read(*conn);
  auto team = TeamByName(*conn, req.team);
  if (!team) return Message(404, "No such team.");
  // It tells whose number is in which team: only to the captain who may change this roster now.
  if (auto refused = RefuseRosterChange(*conn, req.caller, *team)) return *refused;
  Reply ok, bad;
  // Starts as a conflict; one malformed or repeated number turns the whole reply into 400.
  bad.status = 409;
  ok.body["pCount"] = {{"pCount", std::to_string(req.count)}};
  // The captain's number is there from the start, so entering it again in another slot counts as
  // repeated.
  std::set<std::string> seen{team->slots[1].phone};
  for (int k = 2; k <= req.count; ++k) {
    std::string p = SlotKey(k);
    // The list begins with player 2: k = 2 reads index 0, k = 5 reads index 3.
    const auto& phone = req.phones[static_cast<size_t>(k - 2)];
    if (!phone) {
      bad.status = 400;
      bad.body[p] = {{p + "Invalid", "Player " + std::to_string(k) + " phone number is not valid."}};
      continue;
    }
    if (!seen.insert(*phone).second) {
      bad.status = 400;
      bad.body[p] = {{p + "Repeated", "Player " + std::to_string(k) + " phone number is repeated."}};
      continue;
    }
    // The order of the cases matters: a player of this very team also has a teamId and would
    // otherwise be reported as taken by another one.
    auto player = PlayerByPhone(*conn, *phone);
    if (player && OnRoster(*team, player->id))
      ok.body[p] = {{p + "ExistNsame", "No change."}};
    else if (player && player->teamId && (team->isTest || !player->inTrialTeam))
      bad.body[p] = {{p + "ExistNtaken", "Player " + std::to_string(k) + " is in another team."}};
    else if (player)
      ok.body[p] = {{p + "existNnoteam", "Known player without a team."}};
    else
      ok.body[p] = {{p + "NonPlayer", "New player."}};
  }
  // With one bad slot the reply carries the bad ones alone, and the good findings are dropped.
  if (!bad.body.empty()) return bad;
  return ok;
}

// Replaces or removes the player of one slot. The mutex is held from the first read to the commit,
// so the roster checked is the roster changed.
Reply HuntStore::EditPlayer(const PlayerEdit& req) {
  const int k = req.slot;
  std::lock_guard lock(mutex);
  auto team = TeamByName(db, req.team);
  if (!team) return Message(404, "No such team.");
  if (auto refused = RefuseRosterChange(db, req.caller, *team)) return *refused;
  const Slot& current = team->slots[static_cast<size_t>(k)];
  // The client sends the number it last saw; a different one means the
  // roster changed since, and the change would replace the wrong player.
  if (!req.oldPhone || *req.oldPhone != current.phone)
    return Message(409, "The team has changed. Reload it and try again.");

  if (req.remove) return RemoveLocked(*team, k, current.phone);
  // Looked up before EnsurePlayer may create the row. An empty result therefore still means a new
  // number when the reply's key is chosen at the end.
  auto player = PlayerByPhone(db, req.phone);
  Reply r;
  // Not an error: the reply is 200 and the roster stays as it is, even when the player stands in
  // another slot.
  if (player && OnRoster(*team, player->id)) {
    r.body["pExistNsame"] = "Player already in this team.";
    return r;
  }
  if (player && player->teamId && (team->isTest || !player->inTrialTeam)) {
    r.status = 409;
    r.body["pExistNtaken"] = "Player is in another team.";
    return r;
  }
  // If the new player cannot be placed, the old one gets the slot back, and a trial team that gave
  // way returns too.
  Db::Transaction tx(db);
  if (player && !team->isTest) GiveWayLocked(player->id);
  // The slot is the key in both tables, so the old occupant has to go before the new one is
  // placed.
  EmptySlotLocked(team->id, k);
  // The captain, too, only invites a number someone signs in with.
  PlaceLocked(team->id, k, EnsurePlayer(req.phone, req.name), player && !player->passHash.empty());
  tx.Commit();
  r.body[player ? "pexistNnoteam" : "pNonPlayer"] = "Player added to the team.";
  return r;
}

// Removal alone, with the number sent as proof of which player is meant; RemoveLocked makes that
// comparison.
Reply HuntStore::DeletePlayer(const PlayerRemoval& req) {
  std::lock_guard lock(mutex);
  auto team = TeamByName(db, req.team);
  if (!team) return Message(404, "No such team.");
  if (auto refused = RefuseRosterChange(db, req.caller, *team)) return *refused;
  return RemoveLocked(*team, req.slot, req.phone);
}

std::optional<Reply> HuntStore::RefuseRosterChange(Db& conn, const Caller& caller, const Team& team) {
  // The connection is passed in so that the check sees what its caller sees: the reader's snapshot
  // for ValidateRoster, the writer for a change.
  if (auto refused = RefuseUnlessCaptain(conn, caller, team, "changes its players")) return refused;
  if (!IsOpen(conn, team.eventId, Span::registration))
    return Message(403, "Registration has ended: the team can no longer be changed.");
  return std::nullopt;
}

// The caller has checked the captain and the registration period and holds the mutex. `team` must
// be freshly loaded, as the count and the comparison below use its slots.
Reply HuntStore::RemoveLocked(const Team& team, int k, const std::string& phone) {
  if (k < 3) return Message(400, "Only players 3 to 5 can be removed.");
  const Slot& current = team.slots[static_cast<size_t>(k)];
  if (!current.playerId) return Message(404, "No player at this position.");
  if (current.phone != phone) return Message(409, "The team has changed. Reload it and try again.");
  int members = 0;
  // Invited players count as well. Of three filled slots one may go, of two none.
  for (int s = 1; s <= 5; ++s) members += team.slots[static_cast<size_t>(s)].playerId != 0;
  if (members <= 2) return Message(409, "A team keeps at least 2 players.");
  EmptySlotLocked(team.id, k);
  Reply r;
  r.body["pDeleted"] = "Player removed from the team.";
  return r;
}

// ---------------------------------------------------------------- the hunt

Reply HuntStore::TeamLevel(const TeamLevelQuery& req, LevelStamp* stamp) {
  // Answers from two index lookups without loading the roster. `stamp`, when given, tells a cache
  // how long the reply may be kept: Stands later compares it with the current generations.
  const TeamRef& t = req.team;
  static const std::string byExactName = "SELECT id FROM teams WHERE " + teamByExactName,
                           byKey = "SELECT id FROM teams WHERE " + teamByKey;
  // The generations are taken before what they stand for is read: a change in between moves
  // them past the stamp, so the reply is never kept as newer than it is.
  if (stamp) *stamp = {Generation(), 0, 0};
  std::optional<long long> level;
  if (t.key) {
    auto conn = readers.Take();
    auto id = conn->QueryInt(byExactName, {t.sent});
    // Tried just when the exact name finds nothing, in the same order as TeamByName.
    if (!id) id = conn->QueryInt(byKey, {*t.key});
    if (id) {
      if (stamp) stamp->team = *id, stamp->teamGeneration = TeamGeneration(*id);
      level = conn->QueryInt("SELECT current_level FROM teams WHERE id = ?", {*id});
    }
  }
  if (!level) {
    // Also reached when the team vanished between the two queries. Without a team the stamp rests
    // on the store's generation alone, which a newly registered team moves.
    if (stamp) stamp->team = 0;
    return Message(404, "No such team.");
  }
  Reply r;
  r.body["current_level"] = {{"Current_level", std::to_string(*level)}};
  return r;
}

std::optional<RiddleInfo> HuntStore::RiddleForLevel(int level, std::optional<long long> teamId,
                                                    bool practice) {
  return RiddleForLevel(*readers.Take(), level, teamId, practice);
}

std::optional<RiddleInfo> HuntStore::RiddleForLevel(Db& conn, int level, std::optional<long long> teamId,
                                                    bool practice) {
  std::vector<RiddleInfo> found;
  // The order by id matters: the pick below is an index into this list and has to come out the
  // same on each call.
  conn.Query(
      "SELECT id, level, question, answer, qr_data FROM riddles WHERE level = ? AND practice = ? ORDER BY id",
      {static_cast<long long>(level), static_cast<long long>(practice)}, [&](const Row& r) {
        found.push_back({r.Int(0), static_cast<int>(r.Int(1)), r.Text(2), r.Text(3), r.Text(4), practice});
      });
  if (found.empty()) return std::nullopt;
  // Several riddles on one level are shared out among the teams by team id.
  size_t pick = teamId && *teamId > 0 ? static_cast<size_t>(*teamId) % found.size() : 0;
  // With three riddles, team 7 gets index 7 % 3 = 1, the second by id. With a fourth it gets index
  // 3: adding a riddle to a level can change what its teams are served. Without a positive team id
  // the first one is taken.
  return found[pick];
}

// Serves the caller's team its riddle for a level it has reached, earlier levels included.
Reply HuntStore::Riddle(const RiddleQuery& req) {
  const Caller& caller = req.caller;
  const std::string& origin = caller.origin;
  const int level = req.level;
  auto conn = readers.Take();
  // Session, team and riddle come from one state of the database.
  Db::ReadTransaction read(*conn);
  // A riddle is the signed-in player's team's, up to the level it has reached;
  // the form's team id is not trusted.
  auto me = SessionPlayer(*conn, caller);
  if (!me) return Message(401, "Sign in first.");
  auto team = me->teamId ? TeamById(*conn, me->teamId) : std::nullopt;
  if (!team) return Message(403, "Only a team's players see its riddles.");
  if (team->isTest) {
    // The switch is read through the writing connection, so the mutex is needed, but just for this
    // block.
    std::lock_guard lock(mutex);
    if (auto closed = RefuseUnlessTrialPlay("message")) return *closed;
  }
  if (level > team->level) return Message(403, "Your team has not reached this level.");
  // A trial team plays practice riddles only: the event's stay with the event's teams.
  auto riddle = RiddleForLevel(*conn, level, team->id, team->isTest);
  if (!riddle && team->isTest) {
    // Trial teams get a riddle made on demand. It is then read through the writer, because this
    // reader's transaction still shows the state before the insert.
    std::lock_guard lock(mutex);
    EnsurePracticeRiddleLocked(level);
    riddle = RiddleForLevel(db, level, team->id, true);
  }
  if (!riddle) return Message(404, "No riddle for this level yet.");
  Reply r;
  r.body["Riddles"] = {
      {"id", std::to_string(riddle->id)},
      {"Question", riddle->question},
      {"Image", origin + "/zindra2_0_Vivaza/public/riddles/" + std::to_string(riddle->id) + ".png"},
      {"Answer", riddle->answer},
      {"QRCodeData", riddle->qrData}};
  return r;
}

// Moves a team one level up, or from its first three levels to 4. The gates run in a fixed order:
// team, captain, repeated report, trial play, open event, current level, minimum time. The mutex
// covers them and the write, so two reports of the same level cannot both move the team.
Reply HuntStore::ReportLevel(const LevelReport& req) {
  const Caller& caller = req.caller;
  const long long level = req.level;
  auto done = [&] {
    Reply r;
    r.body["message"] = "Level " + std::to_string(level) + " completed.";
    r.body["Current_level"] = std::to_string(level + 1);
    return r;
  };
  std::lock_guard lock(mutex);
  // Before anything changes, so that a board due to freeze does not contain this report.
  FreezeIfDue();
  auto team = TeamByName(db, req.team);
  if (!team) return Message(404, "No such team.");
  // Only the captain's screens answer riddles, so only the captain reports.
  if (auto refused = RefuseUnlessCaptain(db, caller, *team, "reports its levels")) return *refused;
  // The same report again, its first reply lost on the way: it was done, and
  // the phone's retry is told so, so that it moves on. Nothing changes.
  if (team->level == level + 1) return done();
  if (team->isTest) {
    if (auto closed = RefuseUnlessTrialPlay("message")) return *closed;
  }
  if (!IsOpen(db, team->eventId, Span::event)) return Message(403, "The event is not open.");
  // Levels 1 to 3 are played on the device: the service learns of them with
  // the report of level 3.
  bool current = level == 3 ? team->level <= 3 : team->level == level;
  // A report of 3 is taken from a team at 1, 2 or 3 and leads to 4. Any other level must match
  // exactly, so none can be skipped.
  if (!current)
    return Message(409, "Level " + std::to_string(level) + " is not the team's current level (" +
                            std::to_string(team->level) + ").");
  // No team on foot solves a level in seconds; a trial team practises at a table.
  if (!team->isTest) {
    const double taken = SecondsSincePreviousLevel(db, *team, level);
    const long long least = MinSolveSecondsLocked(db, level);
    // With no minimum nothing is refused, even when the clock was set back
    // behind the previous report (a service started again on a fixed clock).
    if (least > 0 && taken < static_cast<double>(least)) {
      // Rounded up, so that waiting the stated time is enough: with a minimum of 60 and 12.4
      // seconds taken, 47.6 are left and the reply says 48.
      const auto wait = static_cast<long long>(std::ceil(static_cast<double>(least) - taken));
      return Message(429, "Too soon after the previous level: try again in " + std::to_string(wait) +
                              " seconds.");
    }
  }
  Db::Transaction tx(db);
  std::string now = Now();
  db.Run("UPDATE teams SET current_level = ?, level_at = ? WHERE id = ?", {level + 1, now, team->id});
  // A level can be reported again after the organiser set the team back; the newer time then
  // replaces the older.
  db.Run("INSERT OR REPLACE INTO level_log(team_id, level, at) VALUES(?, ?, ?)", {team->id, level, now});
  {
    // The team's own level and log, nothing another team's read depends on: its generation moves,
    // not the store's.
    Db::CountedApart apart(db);
    // SQLite calls the commit hook from inside this call, so the guard has to stand exactly here.
    // The block ends it at once, and later commits count again.
    tx.Commit();
  }
  StandingsChanged(team->id);
  return done();
}

Json HuntStore::Leaderboard() { return Leaderboard(*readers.Take()); }

// The higher level ranks first, then the earlier arrival on it; the id settles equal times, so the
// order does not waver. Each team gets a rank of its own, with no shared places. The connection is
// a parameter so that FreezeIfDue can read inside its own transaction.
Json HuntStore::Leaderboard(Db& conn) {
  Json teams = Json::array();
  int rank = 0;
  conn.Query(
      "SELECT name, current_level, level_at FROM teams WHERE is_test = 0 "
      "ORDER BY current_level DESC, level_at ASC, id ASC",
      {}, [&](const Row& r) {
        int level = static_cast<int>(r.Int(1));
        teams.push_back({{"rank", ++rank},
                         {"name", ValidUtf8(r.Text(0))},
                         {"level", level},
                         {"finished", level > lastLevel},
                         {"since", r.Text(2)}});
      });
  return {{"time", Now()}, {"teams", teams}};
}

// Carries out a freeze set ahead, once its time has come. True means that the order was used up,
// even if the board was left alone. The caller holds the mutex and must not be in a transaction,
// as one is opened here.
bool HuntStore::FreezeIfDue() {
  auto setting = [&](const char* key) {
    std::optional<std::string> value;
    db.Query("SELECT value FROM settings WHERE key = ?", {std::string(key)}, [&](const Row& r) { value = r.Text(0); });
    return value;
  };
  const auto at = setting(freezeAtSetting);
  if (!at) return false;
  const auto when = ParseEventTime(*at);
  // An unreadable time falls through: the setting is removed below without freezing anything, so
  // it is not met again on the next call.
  if (when && *when > clock.EventNow()) return false;
  Db::Transaction tx(db);
  db.Run("DELETE FROM settings WHERE key = ?", {std::string(freezeAtSetting)});
  // A board already frozen or hidden stays as the organiser left it.
  if (!setting(revealSetting) && when) {
    // Stamped with the planned time, not the present one. Reports, set levels and new teams call
    // this method before they change anything, so the standings read here are still those of that
    // time.
    Json board = Leaderboard(db);
    board["time"] = FormatEventTime(*when);
    auto set = [&](const char* key, const std::string& value) {
      db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {std::string(key), value});
    };
    set(frozenBoardSetting, board.dump());
    set(revealSetting, "frozen");
    set(revealAtSetting, FormatEventTime(*when));
  }
  tx.Commit();
  // Makes the next request for standings build them anew.
  standingsChanged = true;
  return true;
}

// Builds the public board in its present form: hidden, frozen or live. Hidden sends no teams at
// all, and frozen sends the stored board. An announcement and the message counter are added in all
// three cases.
std::shared_ptr<const LeaderboardSnapshot> HuntStore::BuildStandings() {
  auto built = std::make_shared<server::LeaderboardSnapshot>();
  const std::string reveal = Setting(revealSetting).value_or(""), at = Setting(revealAtSetting).value_or("");
  Json board;
  if (reveal == "hidden") {
    board = {{"time", at}, {"teams", Json::array()}, {"hidden", true},
             {"note", "The leaderboard is hidden until the award."}};
  } else if (reveal == "frozen") {
    // Parsed without exceptions: a damaged text gives a value that is no object, and an empty
    // board takes its place.
    board = Json::parse(Setting(frozenBoardSetting).value_or("{}"), nullptr, false);
    if (!board.is_object() || !board.contains("teams")) board = {{"time", at}, {"teams", Json::array()}};
    board["frozen"] = true;
    board["note"] = "The leaderboard was frozen at " + at + "; the final standings are revealed at the award.";
  } else {
    board = Leaderboard();
  }
  if (auto said = Setting(announcementSetting); said && !said->empty()) board["announcement"] = *said;
  // Moves with every message to a team: a page that knows its team asks for its own then.
  if (auto sent = Setting(teamMessagesSetting)) board["teamMessages"] = ParseInt(*sent).value_or(0);
  built->body = board.dump();
  // Made from the body, so equal bodies have equal tags: 32 characters of the hash in quotes. A
  // live board contains its time, so one rebuilt in a later second gets a new tag even if no team
  // moved.
  built->etag = "\"" + TokenHash(built->body).substr(0, 32) + "\"";
  return built;
}

// Returns a shared, finished board, built at most about once per interval however many ask. One
// caller builds while the others are served the previous board. standingsMutex is taken before the
// other two, and snapshotMutex is held just for copying the pointer and its time.
std::shared_ptr<const LeaderboardSnapshot> HuntStore::LeaderboardSnapshot() {
  const double now = clock.Monotonic();
  {
    std::lock_guard lock(snapshotMutex);
    if (snapshot && now - snapshotAt < options.leaderboardInterval) return snapshot;
  }
  std::unique_lock build(standingsMutex, std::try_to_lock);
  if (!build.owns_lock()) {
    // Another caller is taking the standings: the last ones serve meanwhile.
    {
      std::lock_guard lock(snapshotMutex);
      if (snapshot) return snapshot;
    }
    // There is no board yet, so this caller waits for the one at work. If that one failed and left
    // none, it goes on and builds the board itself.
    build.lock();
    std::lock_guard lock(snapshotMutex);
    if (snapshot) return snapshot;
  }
  // Cleared before the data is read: a change that arrives during the build sets it again, and the
  // next round picks it up.
  bool changed = standingsChanged.exchange(false);
  {
    // An organiser's command run beside the service writes through another connection.
    std::lock_guard lock(mutex);
    // A freeze set ahead falls on time even when no report comes to make it.
    changed = FreezeIfDue() || changed;
    // Moves when another connection commits; this connection's own changes are told by the flag
    // instead.
    const long long version = db.DataVersion();
    changed = changed || version != seenDataVersion;
    seenDataVersion = version;
  }
  std::shared_ptr<const server::LeaderboardSnapshot> current;
  {
    std::lock_guard lock(snapshotMutex);
    current = snapshot;
  }
  // When nothing changed, the old board is kept, and below just its time is renewed for another
  // interval.
  if (changed || !current) {
    try {
      current = BuildStandings();
    } catch (...) {
      // The flag was cleared above; without this the change would be forgotten after a failed
      // build.
      standingsChanged = true;
      throw;
    }
  }
  std::lock_guard lock(snapshotMutex);
  snapshot = current;
  // The time from the start of the call, so a slow build counts towards the interval.
  snapshotAt = now;
  return snapshot;
}

// nullopt means that there is no such riddle, as distinct from a stored picture that is empty.
std::optional<Blob> HuntStore::RiddlePicture(long long riddleId) {
  std::optional<Blob> pic;
  readers.Take()->Query("SELECT picture FROM riddles WHERE id = ?", {riddleId}, [&](const Row& r) { pic = r.Bytes(0); });
  return pic;
}

// Lets a picture go just to the team that is served its riddle. It follows the rules of Riddle and
// asks in addition that the event has started; the two have to be changed together, or a reply
// would name a picture that is refused here.
HuntStore::PictureReply HuntStore::TeamRiddlePicture(long long riddleId, const Caller& caller) {
  auto refuse = [](int status, std::string text) { return PictureReply{status, {}, std::move(text)}; };
  auto conn = readers.Take();
  Db::ReadTransaction read(*conn);
  std::optional<int> level;
  bool practice = false;
  conn->Query("SELECT level, practice FROM riddles WHERE id = ?", {riddleId}, [&](const Row& r) {
    level = static_cast<int>(r.Int(0));
    practice = r.Int(1) != 0;
  });
  if (!level) return refuse(404, "No such picture.");
  auto me = SessionPlayer(*conn, caller);
  if (!me) return refuse(401, "Sign in first.");
  auto team = me->teamId ? TeamById(*conn, me->teamId) : std::nullopt;
  if (!team) return refuse(403, "Only a team's players see its riddles.");
  if (team->isTest) {
    std::lock_guard lock(mutex);
    if (!TrialPlayLocked()) return refuse(403, trialClosed);
  }
  std::optional<EventTime> start;
  conn->Query("SELECT start_at FROM events WHERE id = ?", {team->eventId},
              [&](const Row& r) { start = ParseEventTime(r.Text(0)); });
  // Just the start is tested, so pictures stay available after the event's end.
  if (!start || clock.EventNow() <= *start) return refuse(403, "The event has not started.");
  if (*level > team->level) return refuse(403, "Your team has not reached this level.");
  // Only the riddle the team is served for that level, never another team's or the other kind's.
  auto own = practice == team->isTest ? RiddleForLevel(*conn, *level, team->id, practice) : std::nullopt;
  // The pick is made again as in Riddle. With riddles 12 and 15 on a level, team 7 has index 7 % 2
  // = 1: 15 is sent and 12 is refused.
  if (!own || own->id != riddleId) return refuse(403, "This picture is not your team's.");
  PictureReply ok;
  // Read last, so a refused request does not load the picture.
  conn->Query("SELECT picture FROM riddles WHERE id = ?", {riddleId},
              [&](const Row& r) { ok.png = r.Bytes(0); });
  return ok;
}

// Checks the organiser's riddle and stores it; anything out of bounds throws before the database
// is touched. Without a picture a card is drawn from the level and the question.
long long HuntStore::AddRiddle(int level, const std::string& question, const std::string& rawAnswer,
                               Blob picture, std::optional<long long> id, bool practice) {
  if (level < firstServedLevel || level > lastLevel)
    throw std::runtime_error("riddles are for levels 4 to 10");
  std::string answer;
  // Stored in capitals: "ab12" becomes "AB12". The cast keeps toupper defined for bytes above 127.
  for (char c : rawAnswer) answer.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (answer.size() < 4 || answer.size() > 16 ||
      answer.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
    throw std::runtime_error("answer code must be 4 to 16 letters A-Z or digits");
  if (question.empty() || question.size() > 500 || !IsCleanText(question))
    throw std::runtime_error("question must be 1 to 500 characters");
  // Drawn before the lock, so rendering does not hold up the writers.
  if (picture.empty()) picture = RenderRiddlePicture(level, question);
  std::lock_guard lock(mutex);
  return InsertRiddleLocked(level, question, answer, picture, id, practice);
}

long long HuntStore::InsertRiddleLocked(int level, const std::string& question, const std::string& answer,
                                        const Blob& picture, std::optional<long long> id, bool practice) {
  // The payload contains the id, which is known just after the insert, while its column must be
  // filled and unique. So a placeholder goes in first and is replaced before the commit; other
  // connections do not see it.
  Db::Transaction tx(db);
  // The payload follows the built-in riddles' form: "R", the riddle's number, "_", its code.
  if (id)
    db.Run(
        "INSERT INTO riddles(id, level, question, answer, qr_data, picture, practice) VALUES(?, ?, ?, ?, ?, "
        "?, ?)",
        {*id, (long long)level, question, answer, "pending:" + std::to_string(*id), picture,
         (long long)practice});
  else
    db.Run(
        "INSERT INTO riddles(level, question, answer, qr_data, picture, practice) VALUES(?, ?, ?, ?, ?, ?)",
        {(long long)level, question, answer, "pending", picture, (long long)practice});
  long long newId = db.LastInsertId();
  // Riddle 42 with the answer "AB12" gets "R42_AB12".
  db.Run("UPDATE riddles SET qr_data = ? WHERE id = ?", {"R" + std::to_string(newId) + "_" + answer, newId});
  tx.Commit();
  return newId;
}

// ---------------------------------------------------------------- trial play

namespace {
// A practice code: "P", the level's last digit, six characters no one misreads.
std::string PracticeCode(int level) {
  // 32 characters, without I, O, 0 and 1.
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  unsigned char bytes[6];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  // Level 10 gives "P0", so a code has eight characters at each level, within the bounds AddRiddle
  // sets.
  std::string code = "P" + std::to_string(level % 10);
  // 256 is a multiple of 32, so the remainder favours no character.
  for (unsigned char b : bytes) code.push_back(alphabet[b % 32]);
  return code;
}
}  // namespace

// Closed unless the setting reads exactly "on", so a new database starts without trial play. Needs
// the mutex, as it reads through the writer.
bool HuntStore::TrialPlayLocked() {
  bool on = false;
  db.Query("SELECT value FROM settings WHERE key = 'trial_play'", {},
           [&](const Row& r) { on = r.Text(0) == "on"; });
  return on;
}

std::optional<Reply> HuntStore::RefuseUnlessTrialPlay(const std::string& key) {
  if (TrialPlayLocked()) return std::nullopt;
  Reply r;
  r.status = 403;
  r.body[key] = trialClosed;
  return r;
}

// For callers outside; code that already holds the mutex uses TrialPlayLocked.
bool HuntStore::TrialPlay() {
  std::lock_guard lock(mutex);
  return TrialPlayLocked();
}

void HuntStore::SetTrialPlay(bool on) {
  std::lock_guard lock(mutex);
  db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES('trial_play', ?)",
         {std::string(on ? "on" : "off")});
}

// Does nothing when the level has a practice riddle, so it can be called freely. The caller's lock
// covers both the look and the insert, so two requests do not each make one.
void HuntStore::EnsurePracticeRiddleLocked(int level) {
  if (db.QueryInt("SELECT 1 FROM riddles WHERE level = ? AND practice = 1", {(long long)level})) return;
  const std::string code = PracticeCode(level);
  const std::string question = "Practice riddle of level " + std::to_string(level) +
                               ", for trial play only. Type the code " + code + ".";
  InsertRiddleLocked(level, question, code, RenderRiddlePicture(level, question), std::nullopt, true);
}

void HuntStore::EnsurePracticeRiddles() {
  std::lock_guard lock(mutex);
  for (int level = firstServedLevel; level <= lastLevel; ++level) EnsurePracticeRiddleLocked(level);
}

std::vector<TrialTeamInfo> HuntStore::TrialTeams() {
  std::lock_guard lock(mutex);
  std::vector<TrialTeamInfo> out;
  db.Query("SELECT name, current_level FROM teams WHERE is_test = 1 ORDER BY id", {}, [&](const Row& r) {
    out.push_back({ValidUtf8(r.Text(0)), static_cast<int>(r.Int(1))});
  });
  return out;
}

// members and level_log refer to the team without a cascade, so they must go first or the last
// delete would fail. Keys, invitations, marks, messages and registration devices go with the team
// by themselves. The players stay. Callers wrap this in a transaction.
void HuntStore::DeleteTeamLocked(long long teamId) {
  db.Run("DELETE FROM members WHERE team_id = ?", {teamId});
  db.Run("DELETE FROM level_log WHERE team_id = ?", {teamId});
  db.Run("DELETE FROM teams WHERE id = ?", {teamId});
}

// Frees a number for an event team by deleting the whole trial team that holds or invites it, not
// just its slot. Event teams are left alone.
void HuntStore::GiveWayLocked(long long playerId) {
  std::vector<long long> trial;
  db.Query(
      "SELECT t.id FROM teams t WHERE t.is_test = 1 AND (t.id IN (SELECT team_id FROM members WHERE player_id = ?1) "
      "OR t.id IN (SELECT team_id FROM invitations WHERE player_id = ?1))",
      {playerId}, [&](const Row& r) { trial.push_back(r.Int(0)); });
  // The ids were collected first, so no team is deleted while the query over teams is still
  // running.
  for (long long id : trial) DeleteTeamLocked(id);
}

// Fills one slot in one of the two tables. The slot must be empty in both: neither table's key
// would notice an entry in the other.
void HuntStore::PlaceLocked(long long teamId, int slot, long long playerId, bool invite) {
  if (invite)
    db.Run("INSERT INTO invitations(team_id, slot, player_id, at) VALUES(?, ?, ?, ?)",
           {teamId, static_cast<long long>(slot), playerId, Now()});
  else
    db.Run("INSERT INTO members(team_id, slot, player_id) VALUES(?, ?, ?)",
           {teamId, static_cast<long long>(slot), playerId});
}

// Clears both tables without asking which one held the slot; deleting nothing is no error.
void HuntStore::EmptySlotLocked(long long teamId, int slot) {
  db.Run("DELETE FROM members WHERE team_id = ? AND slot = ?", {teamId, static_cast<long long>(slot)});
  db.Run("DELETE FROM invitations WHERE team_id = ? AND slot = ?", {teamId, static_cast<long long>(slot)});
}

// Removes the trial teams and those of their members who have no password; account holders stay.
// Returns how many teams and players went.
HuntStore::TrialCleared HuntStore::ClearTrial() {
  std::lock_guard lock(mutex);
  TrialCleared done;
  std::vector<long long> teams, players;
  db.Query("SELECT id FROM teams WHERE is_test = 1", {}, [&](const Row& r) { teams.push_back(r.Int(0)); });
  // Read before the teams are deleted, because the membership rows that lead to the players go
  // with them.
  db.Query("SELECT m.player_id FROM members m JOIN teams t ON t.id = m.team_id WHERE t.is_test = 1", {},
           [&](const Row& r) { players.push_back(r.Int(0)); });
  Db::Transaction tx(db);
  for (long long id : teams) DeleteTeamLocked(id);
  for (long long id : players) {
    db.Run("DELETE FROM players WHERE id = ? AND pass_hash IS NULL", {id});
    // 1 for a player deleted, 0 for one kept because of a password.
    done.players += db.Changes();
  }
  tx.Commit();
  done.teams = static_cast<int>(teams.size());
  return done;
}

std::vector<RiddleInfo> HuntStore::Riddles(bool withPractice) {
  std::lock_guard lock(mutex);
  std::vector<RiddleInfo> out;
  // The flag serves as an upper bound: 0 lists the event's riddles, 1 also the practice ones,
  // which sort after them.
  db.Query(
      "SELECT id, level, question, answer, qr_data, practice FROM riddles WHERE practice <= ? "
      "ORDER BY practice, level, id",
      {static_cast<long long>(withPractice)}, [&](const Row& r) {
        out.push_back({r.Int(0), static_cast<int>(r.Int(1)), r.Text(2), r.Text(3), r.Text(4), r.Int(5) != 0});
      });
  return out;
}

// Sets a team to a level by the organiser's word and returns the level it had. One past the last
// level means finished. The name must be exactly the stored one. Neither the event's period nor
// the minimum solving time applies.
int HuntStore::SetTeamLevel(const std::string& teamName, int level) {
  if (level < 1 || level > lastLevel + 1) throw std::runtime_error("level must be 1 to 11");
  std::lock_guard lock(mutex);
  FreezeIfDue();
  auto before = db.QueryInt("SELECT current_level FROM teams WHERE name = ?", {teamName});
  if (!before) throw std::runtime_error("no such team");
  // The arrival time is now, so the team ranks behind those already on that level. The log of
  // earlier reports is not touched.
  db.Run("UPDATE teams SET current_level = ?, level_at = ? WHERE name = ?",
         {(long long)level, Now(), teamName});
  StandingsChanged();
  return static_cast<int>(*before);
}

// The most specific rule wins: "min_solve_7" for level 7, then "min_solve", then the service's
// option.
long long HuntStore::MinSolveSecondsLocked(Db& conn, int level) {
  for (const std::string& key : {"min_solve_" + std::to_string(level), std::string("min_solve")}) {
    std::optional<long long> v;
    conn.Query("SELECT value FROM settings WHERE key = ?", {key}, [&](const Row& r) { v = ParseInt(r.Text(0)); });
    // 0 is a valid answer and turns the minimum off; a negative or unreadable value falls through
    // to the next source.
    if (v && *v >= 0) return *v;
  }
  return options.minSolveSeconds;
}

long long HuntStore::MinSolveSeconds(int level) { return MinSolveSecondsLocked(*readers.Take(), level); }

namespace {
// Negative when `to` lies before `from`, as after a clock set back; callers have to deal with
// that.
double SecondsBetween(const std::string& from, EventTime to) {
  auto start = ParseEventTime(from);
  if (!start) return 1e18;  // nothing to measure from: never too soon
  return std::chrono::duration<double>(to - *start).count();
}
}  // namespace

double HuntStore::SecondsSincePreviousLevel(Db& conn, const Team& team, int level) {
  std::optional<std::string> from;
  // Level 5 is measured from the report of level 4. Level 3 is the first one reported, so it has
  // no predecessor in the log.
  if (level > 3)
    conn.Query("SELECT at FROM level_log WHERE team_id = ? AND level = ?", {team.id, (long long)level - 1},
               [&](const Row& r) { from = r.Text(0); });
  // Also used when the log lacks the previous level, as when the organiser moved the team on by
  // hand: the time then counts from the event's start.
  if (!from)
    conn.Query("SELECT start_at FROM events WHERE id = ?", {team.eventId}, [&](const Row& r) { from = r.Text(0); });
  return from ? SecondsBetween(*from, clock.EventNow()) : 1e18;
}

// Lists reports that came faster than a threshold, with all standing reports of marked teams
// beside them. The threshold is the argument, else the setting, else the default. Trial teams are
// left out.
std::vector<SuspiciousSolve> HuntStore::SuspiciousSolves(std::optional<long long> under) {
  auto conn = readers.Take();
  if (!under) {
    conn->Query("SELECT value FROM settings WHERE key = 'suspicious_under'", {},
                [&](const Row& r) { under = ParseInt(r.Text(0)); });
    if (!under) under = defaultSuspiciousUnder;
  }
  std::vector<SuspiciousSolve> out;
  // A report stands while its team is past the level: set-level below it undoes it.
  conn->Query(
      "SELECT t.name, l.level, l.at, coalesce(p.at, e.start_at), m.team_id IS NOT NULL "
      "FROM level_log l JOIN teams t ON t.id = l.team_id JOIN events e ON e.id = t.event_id "
      "LEFT JOIN level_log p ON p.team_id = l.team_id AND p.level = l.level - 1 AND l.level > 3 "
      "LEFT JOIN marked_teams m ON m.team_id = t.id "
      "WHERE t.is_test = 0 AND t.current_level > l.level ORDER BY l.at, t.name, l.level",
      {}, [&](const Row& r) {
        SuspiciousSolve s{ValidUtf8(r.Text(0)), static_cast<int>(r.Int(1)), 0, r.Text(2), r.Int(4) != 0};
        auto at = ParseEventTime(s.at);
        // The time before is the previous level's report or the event's start, chosen in the query
        // by the same rule as in SecondsSincePreviousLevel.
        const double taken = at ? SecondsBetween(r.Text(3), *at) : 1e18;
        // Clipped for display and for the conversion to a whole number: a negative time shows as
        // 0. The comparison below uses the unclipped value.
        s.seconds = static_cast<long long>(std::floor(std::max(0.0, std::min(taken, 1e15))));
        if (s.marked || taken < static_cast<double>(*under)) out.push_back(std::move(s));
      });
  return out;
}

// Marking twice keeps the time of the first mark, and removing a missing mark does nothing; an
// unknown team throws.
void HuntStore::MarkTeam(const std::string& teamName, bool marked) {
  std::lock_guard lock(mutex);
  auto team = TeamByName(db, teamName);
  if (!team) throw std::runtime_error("no such team");
  if (marked)
    db.Run("INSERT OR IGNORE INTO marked_teams(team_id, at) VALUES(?, ?)", {team->id, Now()});
  else
    db.Run("DELETE FROM marked_teams WHERE team_id = ?", {team->id});
  Touched();  // the organisers' board shows marks; the public standings do not
}

// The message for the caller's own team, found by the session and not by a name in the request.
Reply HuntStore::TeamMessage(const Caller& caller) {
  auto conn = readers.Take();
  auto player = SessionPlayer(*conn, caller);
  if (!player) return Message(401, "Sign in with the app to see your team's messages.");
  Reply r;
  // All three fields are present from the start, so a player without a team or without a message
  // gets empty texts rather than missing ones.
  r.body = {{"team", ""}, {"message", ""}, {"at", ""}};
  if (player->teamId <= 0) return r;
  // The outer join yields the team's name even when no message is stored; the text is then NULL
  // and the empty fields stay.
  conn->Query("SELECT t.name, m.text, m.at FROM teams t LEFT JOIN team_messages m ON m.team_id = t.id WHERE t.id = ?",
              {player->teamId}, [&](const Row& row) {
                r.body["team"] = ValidUtf8(row.Text(0));
                if (!row.IsNull(1)) r.body["message"] = ValidUtf8(row.Text(1)), r.body["at"] = row.Text(2);
              });
  return r;
}

// A single joined query in place of loading player and team. A player who is merely invited has no
// row in members and so gets nullopt.
std::optional<long long> HuntStore::SessionTeam(const std::string& session) {
  if (!IsToken(session)) return std::nullopt;
  return readers.Take()->QueryInt(
      "SELECT m.team_id FROM sessions s JOIN members m ON m.player_id = s.player_id "
      "WHERE s.token_hash = ? AND s.expires_at > ?",
      {TokenHash(session), Now()});
}

// A number that moves when stored data may have changed. It adds three counters that only grow:
// commits here, commits noticed from outside and announced shared changes. Commits counted apart,
// such as a team's own level, are missing on purpose; TeamGeneration stands for those.
long long HuntStore::Generation() {
  const double now = clock.Monotonic();
  if (now >= nextOutsideLook.load()) {
    // If a writer holds the mutex, the look is left to a later call rather than waited for. A
    // change from outside can therefore go unnoticed for about one interval, or longer while the
    // mutex is busy.
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      // Moved on before the query, so the calls that follow skip the look until the interval is
      // over.
      nextOutsideLook = now + options.leaderboardInterval;
      const long long version = db.DataVersion();
      if (version != outsideVersion) ++outsideChanges;
      outsideVersion = version;
    }
  }
  return db.Commits() + outsideChanges.load() + sharedChanges.load();
}

bool HuntStore::Stands(const LevelStamp& stamp) {
  // Both parts must still be equal. Team 0 marks a reply that names no team, for which the store's
  // generation is enough.
  return Generation() == stamp.generation && (!stamp.team || TeamGeneration(stamp.team) == stamp.teamGeneration);
}

// Keeps one listener: a new one replaces the old, and an empty one switches the notices off.
void HuntStore::OnChange(std::function<void()> listener) {
  std::lock_guard lock(listenerMutex);
  changeListener = std::move(listener);
}

// A change of one team moves that team's counter and leaves replies about the others valid;
// without a team the shared counter moves and all of them expire.
void HuntStore::Touched(long long team) {
  ++changes;
  if (team > 0)
    ++teamChanges[TeamSlot(team)];
  else
    ++sharedChanges;
  // The listener runs under this lock, so it should be short and must not call OnChange. The
  // counters moved before, so it already finds the new generation.
  std::lock_guard lock(listenerMutex);
  if (changeListener) changeListener();
}

// Rewrites the whole row of event 1: a field missing from the JSON gets the default given here,
// not the stored value. A caller that changes one field has to send the others too.
void HuntStore::SetEvent(const Json& e) {
  std::lock_guard lock(mutex);
  db.Run(
      "UPDATE events SET name = ?, city = ?, reg_start = ?, reg_end = ?, start_at = ?, end_at = ?, status = "
      "?, "
      "live_url = ? WHERE id = 1",
      {e.value("name", std::string("Zindra 2.0")), e.value("city", std::string("VIVAZA")),
       e.value("reg_start", std::string("2022-12-14 23:59:00")),
       e.value("reg_end", std::string("2022-12-17 23:59:00")),
       e.value("start", std::string("2022-12-18 12:00:00")),
       e.value("end", std::string("2022-12-19 23:59:00")), e.value("status", std::string("Active")),
       e.value("live_url", std::string())});
}

std::optional<long long> HuntStore::TeamId(const std::string& teamName) {
  auto team = TeamByName(*readers.Take(), teamName);
  return team ? std::optional(team->id) : std::nullopt;
}

// The number may be written in any form NormalisePhone accepts; an unusable one gives nullopt,
// just as an unknown one does.
std::optional<long long> HuntStore::PlayerId(const std::string& phone) {
  auto normal = NormalisePhone(phone);
  auto player = normal ? PlayerByPhone(*readers.Take(), *normal) : std::nullopt;
  return player ? std::optional(player->id) : std::nullopt;
}

// Event teams none of whose members has ever signed in, in order of registration. Invited players
// are no members yet and do not count.
std::vector<std::pair<long long, std::string>> HuntStore::UnconfirmedTeams() {
  std::vector<std::pair<long long, std::string>> out;
  readers.Take()->Query(
      "SELECT t.id, t.name FROM teams t WHERE t.is_test = 0 AND NOT EXISTS (SELECT 1 FROM members m "
      "JOIN players p ON p.id = m.player_id WHERE m.team_id = t.id AND p.last_login IS NOT NULL) ORDER BY t.id",
      {}, [&](const Row& r) { out.emplace_back(r.Int(0), ValidUtf8(r.Text(1))); });
  return out;
}

// Reads through the pool and so sees committed values alone. Inside a write transaction the writer
// has to be asked instead, as FreezeIfDue does.
std::optional<std::string> HuntStore::Setting(const std::string& key) {
  std::optional<std::string> v;
  readers.Take()->Query("SELECT value FROM settings WHERE key = ?", {key}, [&](const Row& r) { v = r.Text(0); });
  return v;
}

// nullopt removes the setting, which is not the same as storing an empty text: readers then fall
// back to their defaults.
void HuntStore::SetSetting(const std::string& key, const std::optional<std::string>& value) {
  std::lock_guard lock(mutex);
  if (value)
    db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {key, *value});
  else
    db.Run("DELETE FROM settings WHERE key = ?", {key});
}

// The event is left out of the sum, since Migrate puts one into a new database.
bool HuntStore::IsEmpty() {
  return readers.Take()->QueryInt(
               "SELECT (SELECT count(*) FROM players) + (SELECT count(*) FROM teams) + "
               "(SELECT count(*) FROM riddles)",
               {})
             .value_or(0) == 0;
}

// The key has to be built as in LoginTarget, prefix included, and the number given in its stored
// form.
bool HuntStore::ClearLoginLockout(const std::string& phone) {
  return loginFailures.Clear("login:" + phone) > 0;
}

bool HuntStore::LoginLockedOut(const std::string& phone) {
  return loginFailures.Blocked("login:" + phone, clock.Monotonic());
}

// Through a reader, so the service's own writes go on while the copy is made.
void HuntStore::Backup(const std::string& path) { readers.Take()->BackupTo(path); }

void HuntStore::Restore(const std::string& path) {
  {
    // The lock ends with the block, because Migrate takes it itself.
    std::lock_guard lock(mutex);
    db.RestoreFrom(path);
  }
  // A backup of an older service gets the columns and keys of this one.
  Migrate();
  // Last, when both content and keys are in place, so that whoever reacts reads the restored data.
  StandingsChanged();
}

}  // namespace server
