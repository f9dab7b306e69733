/*
 * Keeps the console's accounts, sessions, one-time links and audit log in the hunt's own database,
 * and makes the organisers' changes to the event, leaderboard, teams, players and riddles. Lookups
 * run inside HuntStore's Read and changes inside its Write, where a change usually adds its audit
 * entry in the same call, so both are made together. Sessions and links share one pattern: the
 * caller gets the raw token once, the table holds its hash and an expiry time, and a lookup needs
 * a matching hash that has not expired. A refused change throws a std::runtime_error whose text
 * gives the reason, while a lookup of something missing gives an empty result.
 */
#include "console/ConsoleStore.h"

#include "http/HttpService.h"
#include "store/Password.h"
#include "store/Text.h"

#include <set>
#include <stdexcept>

namespace server {

namespace {

// An empty pass_hash marks an account that was invited and has not chosen its first password; the
// column is NOT NULL, so the test throughout is for '' and not for NULL. The audit log keeps the
// organiser's name as text instead of an id, so its entries outlive the account. riddle_hints
// declares no reference to riddles, which is why RemoveRiddle deletes the hint itself.
const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS organisers(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL CHECK(role IN ('organiser', 'helper')), pass_hash TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS console_sessions(
  token_hash TEXT PRIMARY KEY, organiser_id INTEGER NOT NULL REFERENCES organisers(id),
  created_at TEXT NOT NULL, expires_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS audit_log(
  id INTEGER PRIMARY KEY, at TEXT NOT NULL, organiser TEXT NOT NULL, action TEXT NOT NULL,
  subject TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reset_links(
  token_hash TEXT PRIMARY KEY, player_id INTEGER NOT NULL REFERENCES players(id),
  created_at TEXT NOT NULL, expires_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS organiser_links(
  token_hash TEXT PRIMARY KEY, organiser_id INTEGER NOT NULL REFERENCES organisers(id),
  created_at TEXT NOT NULL, expires_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS riddle_hints(riddle_id INTEGER PRIMARY KEY, hint TEXT NOT NULL);
)sql";

// Counted in code points, not bytes, so a name in accented or non-Latin letters gets the same 40
// as a plain one.
constexpr size_t maxOrganiserName = 40;

// Turns away anything but 64 lowercase hex digits before a token is hashed or looked up. A token
// of 63 digits, or one with a capital A, counts as unknown without touching the database.
bool IsTokenText(const std::string& t) {
  return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// The words must match RoleName and the CHECK on organisers.role. Readers in this class turn an
// unknown word into helper, the role with fewer rights, so a role that cannot be read never grants
// an organiser's.
std::optional<Role> ParseRole(const std::string& text) {
  if (text == "organiser") return Role::organiser;
  if (text == "helper") return Role::helper;
  return std::nullopt;
}

std::string RoleName(Role role) { return role == Role::organiser ? "organiser" : "helper"; }

// The tables are made on every start; IF NOT EXISTS leaves those already there, with their rows,
// as they are. A column added to the schema text later would therefore not reach an existing
// database.
ConsoleStore::ConsoleStore(HuntStore& s) : store(s), clock(s.EventClock()), kdfIterations(s.KdfIterations()) {
  store.Read([](Db& db) { db.Exec(schema); });
}

// Expiry times are compared with this as text inside SQL, so FormatEventTime has to give strings
// that sort in time order. The time comes from the store's event clock, not directly from the
// system's.
std::string ConsoleStore::Now() const { return FormatEventTime(clock.EventNow()); }

// ---------------------------------------------------------------- organisers

long long ConsoleStore::AddOrganiser(const std::string& rawName, Role role, const std::string& password) {
  // CleanLine gives nothing for text it refuses, so both that and an empty result have to be
  // checked before the name is used.
  auto name = CleanLine(rawName);
  if (!name || name->empty() || CodePoints(*name) > maxOrganiserName)
    throw std::runtime_error("name must be 1 to 40 characters of clean text");
  if (password.size() < 10 || password.size() > 256 || !IsValidUtf8(password))
    throw std::runtime_error("an organiser's password must be 10 to 256 characters");
  // The slow key derivation is done before Write is entered, so other users of the store do not
  // wait for it. NameKey gives the form in which names are compared: two spellings with one key
  // are the same account.
  const std::string hash = HashPassword(password, kdfIterations), key = NameKey(*name);
  return store.Write([&](Db& db) {
    auto existing = db.QueryInt("SELECT id FROM organisers WHERE name_key = ?", {key});
    // A known name is not an error here: the call then sets a new password, role and spelling for
    // that account and returns its old id, so links and log entries made for it still fit.
    if (existing) {
      db.Run("UPDATE organisers SET name = ?, role = ?, pass_hash = ? WHERE id = ?",
             {*name, RoleName(role), hash, *existing});
      // A new password ends the sessions the old one opened.
      db.Run("DELETE FROM console_sessions WHERE organiser_id = ?", {*existing});
      AuditIn(db, "command line", "organiser password set", *name, "", RoleName(role));
      return *existing;
    }
    db.Run("INSERT INTO organisers(name, name_key, role, pass_hash, created_at) VALUES(?, ?, ?, ?, ?)",
           {*name, key, RoleName(role), hash, Now()});
    long long id = db.LastInsertId();
    AuditIn(db, "command line", "organiser added", *name, "", RoleName(role));
    return id;
  });
}

std::vector<Organiser> ConsoleStore::Organisers() {
  return store.Read([](Db& db) {
    std::vector<Organiser> out;
    // The hash itself stays in the database; only whether one is set leaves the query, as
    // hasPassword.
    db.Query("SELECT id, name, role, pass_hash <> '' FROM organisers ORDER BY name_key", {}, [&](const Row& r) {
      out.push_back({r.Int(0), r.Text(1), ParseRole(r.Text(2)).value_or(Role::helper), r.Int(3) != 0});
    });
    return out;
  });
}

namespace {

// Never returns an empty optional: a missing id throws, which is why callers inside a Write
// dereference the result at once. FindOrganiser turns that throw back into an empty result.
std::optional<Organiser> OrganiserIn(Db& db, long long id) {
  std::optional<Organiser> o;
  db.Query("SELECT id, name, role, pass_hash <> '' FROM organisers WHERE id = ?", {id}, [&](const Row& r) {
    o = Organiser{r.Int(0), r.Text(1), ParseRole(r.Text(2)).value_or(Role::helper), r.Int(3) != 0};
  });
  if (!o) throw std::runtime_error("There is no such organiser or helper any more.");
  return o;
}

// The console is never left without an organiser who can sign in and change everything.
void KeepAnOrganiser(Db& db, const Organiser& o) {
  // Only an organiser with a password counts towards the rule, so a helper or an invited organiser
  // can go freely. With one active organiser and one still invited, the count of others for the
  // active one is 0 and the change is refused. It has to run in the same Write as the change, or
  // two removals at once could each count the other.
  if (o.role != Role::organiser || !o.hasPassword) return;
  const auto others =
      db.QueryInt("SELECT COUNT(*) FROM organisers WHERE role = 'organiser' AND pass_hash <> '' AND id <> ?", {o.id});
  if (others.value_or(0) == 0)
    throw std::runtime_error(o.name + " is the last organiser who can sign in: make another organiser first.");
}

}  // namespace

std::optional<Organiser> ConsoleStore::FindOrganiser(long long id) {
  return store.Read([&](Db& db) -> std::optional<Organiser> {
    try {
      return OrganiserIn(db, id);
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
  });
}

void ConsoleStore::SetOrganiserRole(const std::string& who, long long id, Role role) {
  store.Write([&](Db& db) {
    const Organiser o = *OrganiserIn(db, id);
    // Setting the role already held writes nothing, not even an audit entry.
    if (o.role == role) return;
    // Only a step down needs the check and ends the sessions. After a promotion the open sessions
    // go on, and SessionOrganiser reads the new role at its next lookup.
    if (role == Role::helper) {
      KeepAnOrganiser(db, o);
      // Whatever they had open was opened with an organiser's rights.
      db.Run("DELETE FROM console_sessions WHERE organiser_id = ?", {id});
    }
    db.Run("UPDATE organisers SET role = ? WHERE id = ?", {RoleName(role), id});
    AuditIn(db, who, "organiser role changed", o.name, RoleName(o.role), RoleName(role));
  });
}

void ConsoleStore::RemoveOrganiser(const std::string& who, long long id) {
  store.Write([&](Db& db) {
    const Organiser o = *OrganiserIn(db, id);
    KeepAnOrganiser(db, o);
    // Sessions and links refer to the organiser's row, so they go first; the other order would
    // break their references where foreign keys are enforced.
    db.Run("DELETE FROM console_sessions WHERE organiser_id = ?", {id});
    db.Run("DELETE FROM organiser_links WHERE organiser_id = ?", {id});
    db.Run("DELETE FROM organisers WHERE id = ?", {id});
    AuditIn(db, who, "organiser removed", o.name, RoleName(o.role), "");
  });
}

// Gives the account only when name and password both fit, and the same empty result for an unknown
// name, an account without a password and a wrong password, so the caller cannot tell them apart.
// The Read only copies the row out; the password is checked after it.
std::optional<Organiser> ConsoleStore::CheckOrganiser(const std::string& rawName, const std::string& password) {
  auto name = CleanLine(rawName);
  std::optional<Organiser> who;
  std::string hash;
  if (name && !name->empty())
    store.Read([&](Db& db) {
      db.Query("SELECT id, name, role, pass_hash FROM organisers WHERE name_key = ?", {NameKey(*name)},
               [&](const Row& r) {
                 who = Organiser{r.Int(0), r.Text(1), ParseRole(r.Text(2)).value_or(Role::helper)};
                 hash = r.Text(3);
               });
    });
  // The key derivation runs outside the store's lock; an account still waiting for its first
  // password answers as slowly as any other.
  if (!who || hash.empty()) {
    // Spends the work of a real check on a name that cannot sign in. Without it a quick answer
    // would tell which names exist.
    BurnPasswordWork(password, kdfIterations);
    return std::nullopt;
  }
  if (!VerifyPassword(password, hash)) return std::nullopt;
  return who;
}

// Makes an account without a password, or takes up one still waiting, and returns the token for
// its one-time link. UseOrganiserLink later sets the password. The token cannot be had again from
// the database, which holds only its hash; a lost link means another call here, which replaces it.
std::string ConsoleStore::InviteOrganiser(const std::string& who, const std::string& rawName, Role role,
                                          int hours) {
  auto name = CleanLine(rawName);
  if (!name || name->empty() || CodePoints(*name) > maxOrganiserName)
    throw std::runtime_error("name must be 1 to 40 characters of clean text");
  const std::string token = NewSessionToken(), key = NameKey(*name);
  const EventTime now = clock.EventNow();
  store.Write([&](Db& db) {
    std::optional<long long> id;
    std::string hash;
    db.Query("SELECT id, pass_hash FROM organisers WHERE name_key = ?", {key}, [&](const Row& r) {
      id = r.Int(0);
      hash = r.Text(1);
    });
    // An account with a password is refused, so an invitation cannot change the role of someone
    // who already signs in or open a second way into their account.
    if (id && !hash.empty()) throw NameTaken("An organiser or helper of that name exists.");
    const bool again = id.has_value();
    if (again) {
      db.Run("UPDATE organisers SET name = ?, role = ? WHERE id = ?", {*name, RoleName(role), *id});
    } else {
      // The empty pass_hash keeps the account from signing in until the link is used:
      // CheckOrganiser refuses it and KeepAnOrganiser does not count it.
      db.Run("INSERT INTO organisers(name, name_key, role, pass_hash, created_at) VALUES(?, ?, ?, '', ?)",
             {*name, key, RoleName(role), FormatEventTime(now)});
      id = db.LastInsertId();
    }
    // Older links of this account stop working, so only the newest is good; expired links of
    // everybody are cleared on the same occasion. With hours at 48, a link made at noon on the 1st
    // runs to noon on the 3rd.
    db.Run("DELETE FROM organiser_links WHERE organiser_id = ? OR expires_at <= ?", {*id, FormatEventTime(now)});
    db.Run("INSERT INTO organiser_links(token_hash, organiser_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
           {TokenHash(token), *id, FormatEventTime(now), FormatEventTime(now + std::chrono::hours(hours))});
    AuditIn(db, who, again ? "organiser link made again" : "organiser added", *name, "",
            RoleName(role) + "; first password by a one-time link good for " + std::to_string(hours) + " hours");
  });
  return token;
}

// Looks without using up the link, so the page behind it can be opened or reloaded any number of
// times before a password is sent. The comparison is strict: a link that expires at 12:00:00 is
// already dead at 12:00:00, in step with the <= of the clean-up.
std::optional<Organiser> ConsoleStore::LinkOrganiser(const std::string& token) {
  if (!IsTokenText(token)) return std::nullopt;
  return store.Read([&](Db& db) {
    std::optional<Organiser> who;
    db.Query(
        "SELECT o.id, o.name, o.role FROM organiser_links l JOIN organisers o ON o.id = l.organiser_id "
        "WHERE l.token_hash = ? AND l.expires_at > ?",
        {TokenHash(token), Now()},
        [&](const Row& r) { who = Organiser{r.Int(0), r.Text(1), ParseRole(r.Text(2)).value_or(Role::helper)}; });
    return who;
  });
}

// Returns false for a link that is unknown, used or expired, and throws for a password outside the
// limits, which leaves the link good for another try.
bool ConsoleStore::UseOrganiserLink(const std::string& token, const std::string& password) {
  if (!IsTokenText(token)) return false;
  if (password.size() < 10 || password.size() > 256 || !IsValidUtf8(password))
    throw std::runtime_error("an organiser's password must be 10 to 256 characters");
  // The key derivation runs before the store's lock is taken.
  const std::string hash = HashPassword(password, kdfIterations);
  return store.Write([&](Db& db) {
    // The link is looked up inside the Write that deletes it. Of two requests with the same token,
    // the second finds no row and gets false, which is what makes the link work once.
    auto id = db.QueryInt("SELECT organiser_id FROM organiser_links WHERE token_hash = ? AND expires_at > ?",
                          {TokenHash(token), Now()});
    if (!id) return false;
    db.Run("DELETE FROM organiser_links WHERE organiser_id = ?", {*id});
    db.Run("UPDATE organisers SET pass_hash = ? WHERE id = ?", {hash, *id});
    // Sessions opened before this password was set end here, so the account has to be signed in to
    // afresh.
    db.Run("DELETE FROM console_sessions WHERE organiser_id = ?", {*id});
    std::string name;
    db.Query("SELECT name FROM organisers WHERE id = ?", {*id}, [&](const Row& r) { name = r.Text(0); });
    AuditIn(db, name, "organiser password set", name, "", "by the one-time link");
    return true;
  });
}

// Expects an organiser whose password was already checked; nothing is checked here. Expired
// sessions of everybody are cleared on each sign-in, which keeps the table from growing without a
// separate clean-up job.
std::string ConsoleStore::StartSession(const Organiser& who, int hours) {
  const std::string token = NewSessionToken();
  const EventTime now = clock.EventNow();
  store.Write([&](Db& db) {
    db.Run("DELETE FROM console_sessions WHERE expires_at <= ?", {FormatEventTime(now)});
    db.Run("INSERT INTO console_sessions(token_hash, organiser_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
           {TokenHash(token), who.id, FormatEventTime(now), FormatEventTime(now + std::chrono::hours(hours))});
  });
  return token;
}

// The organiser is joined in afresh on each lookup, so a changed name or role holds from the next
// request. Looking a session up does not lengthen it: it ends the given hours after sign-in,
// however busy it was.
std::optional<Organiser> ConsoleStore::SessionOrganiser(const std::string& token) {
  if (!IsTokenText(token)) return std::nullopt;
  return store.Read([&](Db& db) {
    std::optional<Organiser> who;
    db.Query(
        "SELECT o.id, o.name, o.role FROM console_sessions s JOIN organisers o ON o.id = s.organiser_id "
        "WHERE s.token_hash = ? AND s.expires_at > ?",
        {TokenHash(token), Now()},
        [&](const Row& r) { who = Organiser{r.Int(0), r.Text(1), ParseRole(r.Text(2)).value_or(Role::helper)}; });
    return who;
  });
}

// Ending a session that is unknown or already gone does nothing and is no error.
void ConsoleStore::EndSession(const std::string& token) {
  if (!IsTokenText(token)) return;
  store.Write([&](Db& db) { db.Run("DELETE FROM console_sessions WHERE token_hash = ?", {TokenHash(token)}); });
}

// ---------------------------------------------------------------- audit log

void ConsoleStore::AuditIn(Db& db, const std::string& who, const std::string& action, const std::string& subject,
                           const std::string& before, const std::string& after) {
  // Uses the caller's Db, so the entry belongs to the caller's Write. Inside a Write use this one;
  // Audit opens a Write of its own and is for actions carried out elsewhere, such as ClearLockout.
  db.Run("INSERT INTO audit_log(at, organiser, action, subject, before, after) VALUES(?, ?, ?, ?, ?, ?)",
         {Now(), who, action, subject, before, after});
}

void ConsoleStore::Audit(const std::string& who, const std::string& action, const std::string& subject,
                         const std::string& before, const std::string& after) {
  store.Write([&](Db& db) { AuditIn(db, who, action, subject, before, after); });
}

// Newest first, by id and not by time, so entries made within the same instant keep their order.
// An empty subject gives the whole log; otherwise the subject must match exactly, such as
// \"event\" or \"leaderboard\".
std::vector<AuditLine> ConsoleStore::AuditLog(size_t limit, const std::string& subject) {
  return store.Read([&](Db& db) {
    std::vector<AuditLine> out;
    auto row = [&](const Row& r) {
      // The order of the columns in cols is the order read here; a column added in one place has
      // to be added in the other. Text that came from people passes through ValidUtf8, so stored
      // bytes that are not valid UTF-8 do not reach the caller.
      out.push_back({r.Int(0), r.Text(1), ValidUtf8(r.Text(2)), r.Text(3), ValidUtf8(r.Text(4)),
                     ValidUtf8(r.Text(5)), ValidUtf8(r.Text(6))});
    };
    const std::string cols = "SELECT id, at, organiser, action, subject, before, after FROM audit_log ";
    if (subject.empty())
      db.Query(cols + "ORDER BY id DESC LIMIT ?", {static_cast<long long>(limit)}, row);
    else
      db.Query(cols + "WHERE subject = ? ORDER BY id DESC LIMIT ?", {subject, static_cast<long long>(limit)}, row);
    return out;
  });
}

// ---------------------------------------------------------------- the event

EventSettings ConsoleStore::Event() {
  // Puts one view together from two places: the name and the four times from the events row with
  // id 1, the rest from the settings table. A setting without a row reads as an empty string.
  return store.Read([](Db& db) {
    EventSettings e;
    db.Query("SELECT name, reg_start, reg_end, start_at, end_at FROM events WHERE id = 1", {}, [&](const Row& r) {
      e = {ValidUtf8(r.Text(0)), r.Text(1), r.Text(2), r.Text(3), r.Text(4), "", "", ""};
    });
    auto setting = [&](const char* key) {
      std::string v;
      db.Query("SELECT value FROM settings WHERE key = ?", {std::string(key)},
               [&](const Row& r) { v = ValidUtf8(r.Text(0)); });
      return v;
    };
    // A name in the settings wins over the one in the events row, so SetEvent has to keep both in
    // step.
    if (auto shown = setting("event_name"); !shown.empty()) e.name = shown;
    e.contact = setting("organiser_contact");
    e.clock = setting("clock_start");
    e.maxTeams = setting("max_teams");
    return e;
  });
}

// Compares each field with its present value and writes and logs only those that differ. Saving
// with just the end time changed gives one UPDATE and one audit entry. The values are stored as
// given, so they must have been checked by the caller.
void ConsoleStore::SetEvent(const std::string& who, const EventSettings& e) {
  const EventSettings old = Event();
  store.Write([&](Db& db) {
    // A column name cannot be bound as a parameter, so it is joined into the statement. That is
    // only acceptable because the calls below pass fixed words; col must never come from a
    // request.
    auto column = [&](const char* label, const char* col, const std::string& before, const std::string& after) {
      if (before == after) return;
      db.Run(std::string("UPDATE events SET ") + col + " = ? WHERE id = 1", {after});
      AuditIn(db, who, std::string("event ") + label + " set", "event", before, after);
    };
    auto setting = [&](const char* label, const char* key, const std::string& before, const std::string& after) {
      if (before == after) return;
      // Empty means no row, which Event reads back as an empty string, so clearing a field and
      // never having set it come to the same.
      if (after.empty())
        db.Run("DELETE FROM settings WHERE key = ?", {std::string(key)});
      else
        db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {std::string(key), after});
      AuditIn(db, who, std::string("event ") + label + " set", "event", before, after);
    };
    // The name is kept twice. Event prefers the setting, so changing the events row alone would
    // leave the old name on show. Only the setting call writes an audit entry, so a rename is
    // logged once.
    if (old.name != e.name) {
      db.Run("UPDATE events SET name = ? WHERE id = 1", {e.name});
      setting("name", "event_name", old.name, e.name);
    }
    column("registration start", "reg_start", old.regStart, e.regStart);
    column("registration end", "reg_end", old.regEnd, e.regEnd);
    column("start", "start_at", old.start, e.start);
    column("end", "end_at", old.end, e.end);
    setting("contact", "organiser_contact", old.contact, e.contact);
    setting("clock", "clock_start", old.clock, e.clock);
    setting("team limit", "max_teams", old.maxTeams, e.maxTeams);
  });
}

// ---------------------------------------------------------------- request limits

namespace {

// For the log only: the window is a length in seconds, so 60 becomes \"60 s\", while for the other
// limits 120 becomes \"120\" and 0 becomes \"off\".
std::string LimitText(int i, int v) {
  if (i == requestWindowField) return std::to_string(v) + " s";
  return v > 0 ? std::to_string(v) : std::string("off");
}

}  // namespace

void ConsoleStore::SetRequestLimits(const std::string& who, const std::optional<RequestLimits>& next,
                                    const RequestLimits& start, LiveLimits& live) {
  // The labels run in the order of requestLimitFields and limitSettings, and all three are read
  // with the same index. A limit added or moved in one has to be added or moved in the others, or
  // values would be logged under the wrong name.
  static const char* labels[requestLimitCount] = {"requests per address", "requests per session",
                                                  "requests per team", "signed-in requests per address",
                                                  "request window"};
  store.Write([&](Db& db) {
    // The old values are those in force, not those in the database, which may hold none. Without
    // next the kept rows are deleted and the start options come back into force.
    const RequestLimits before = live.Get(), after = next.value_or(start);
    bool kept = false;
    for (int i = 0; i < requestLimitCount; ++i) {
      const int was = before.*requestLimitFields[i], now = after.*requestLimitFields[i];
      const std::string key = limitSettings[i];
      // Has to look before the row is replaced or deleted below; afterwards it could no longer
      // tell whether anything had been kept.
      kept = kept || db.QueryInt("SELECT COUNT(*) FROM settings WHERE key = ?", {key}).value_or(0) > 0;
      if (next)
        db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {key, std::to_string(now)});
      else
        db.Run("DELETE FROM settings WHERE key = ?", {key});
      if (was != now)
        AuditIn(db, who, std::string("event ") + labels[i] + " set", "event", LimitText(i, was), LimitText(i, now));
    }
    // Covers what the loop cannot show. If 120 was kept and the start option is also 120, dropping
    // the row changes no number and logs nothing there, yet the service now follows its start
    // options again.
    if (!next && kept) AuditIn(db, who, "event request limits set", "event", "kept in the database", "the start options");
    // Done last, so a statement that throws above leaves the limits in force as they were.
    live.Set(after);
  });
}

bool ConsoleStore::RequestLimitsKept() {
  return store.Read([](Db& db) {
    std::vector<Value> keys;
    for (const char* key : limitSettings) keys.emplace_back(std::string(key));
    // The five placeholders must match the number of names in limitSettings. One kept limit is
    // enough for true.
    return db.QueryInt("SELECT COUNT(*) FROM settings WHERE key IN (?, ?, ?, ?, ?)", keys).value_or(0) > 0;
  });
}

// ---------------------------------------------------------------- the leaderboard's reveal

ConsoleStore::Reveal ConsoleStore::LeaderboardReveal() {
  return store.Read([](Db& db) {
    Reveal r;
    db.Query("SELECT key, value FROM settings WHERE key IN (?, ?, ?)",
             {std::string(HuntStore::revealSetting), std::string(HuntStore::revealAtSetting),
              std::string(HuntStore::freezeAtSetting)},
             [&](const Row& row) {
               // Only the two words for a closed board are taken from the database; any other text
               // leaves the mode that a new Reveal starts with.
               if (row.Text(0) == HuntStore::revealSetting && (row.Text(1) == "frozen" || row.Text(1) == "hidden"))
                 r.mode = row.Text(1);
               else if (row.Text(0) == HuntStore::revealAtSetting)
                 r.at = row.Text(1);
               else if (row.Text(0) == HuntStore::freezeAtSetting)
                 r.freezeAt = row.Text(1);
             });
    // A live board has no moment of closing, so a time left behind without its mode is not
    // reported.
    if (r.mode == "live") r.at.clear();
    return r;
  });
}

void ConsoleStore::SetLeaderboardReveal(const std::string& who, const std::string& mode) {
  if (mode != "live" && mode != "frozen" && mode != "hidden") throw std::runtime_error("No such leaderboard mode.");
  const Reveal old = LeaderboardReveal();
  // Asking for the present mode again changes nothing. This matters for \"frozen\": a second
  // request would otherwise take new standings and let through what happened since the first.
  if (old.mode == mode) return;
  store.Write([&](Db& db) {
    const std::string now = Now();
    auto set = [&](const char* key, const std::string& value) {
      db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {std::string(key), value});
    };
    if (mode == "live") {
      // The mode, the kept standings and the time go together. The scheduled freeze is a setting
      // of its own and stays, so showing the board live does not cancel a freeze set for later.
      db.Run("DELETE FROM settings WHERE key IN (?, ?, ?)",
             {std::string(HuntStore::revealSetting), std::string(HuntStore::frozenBoardSetting),
              std::string(HuntStore::revealAtSetting)});
    } else {
      // The standings kept are those of this moment, taken in the same transaction.
      if (mode == "frozen") set(HuntStore::frozenBoardSetting, store.Leaderboard(db).dump());
      set(HuntStore::revealSetting, mode);
      set(HuntStore::revealAtSetting, now);
    }
    // Gives \"live\" or, for a closed board, the mode and its time, such as \"hidden since\" and
    // the time, for both sides of the audit entry.
    auto text = [](const Reveal& r) { return r.mode + (r.at.empty() ? "" : " since " + r.at); };
    AuditIn(db, who, "leaderboard " + std::string(mode == "live" ? "shown live" : mode), "leaderboard", text(old),
            text(Reveal{mode, mode == "live" ? "" : now}));
  });
}

void ConsoleStore::SetScheduledFreeze(const std::string& who, const std::string& at) {
  const std::string key = HuntStore::freezeAtSetting;
  // Write falls a freeze already due first, so a cancel comes too late for it, as it should.
  store.Write([&](Db& db) {
    std::string before;
    db.Query("SELECT value FROM settings WHERE key = ?", {key}, [&](const Row& r) { before = r.Text(0); });
    // The same time again, or a cancel with nothing scheduled, leaves no trace in the log.
    if (before == at) return;
    if (at.empty())
      db.Run("DELETE FROM settings WHERE key = ?", {key});
    else
      db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {key, at});
    AuditIn(db, who, at.empty() ? "leaderboard freeze cancelled" : "leaderboard freeze set", "leaderboard",
            before.empty() ? "none" : "freeze at " + before, at.empty() ? "none" : "freeze at " + at);
  });
}

// An empty text removes the announcement. The old text is read in the same Write, so the log's
// before is the text that was really replaced.
void ConsoleStore::SetAnnouncement(const std::string& who, const std::string& text) {
  const std::string key = HuntStore::announcementSetting;
  store.Write([&](Db& db) {
    std::string before;
    db.Query("SELECT value FROM settings WHERE key = ?", {key}, [&](const Row& r) { before = ValidUtf8(r.Text(0)); });
    if (before == text) return;
    if (text.empty())
      db.Run("DELETE FROM settings WHERE key = ?", {key});
    else
      db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {key, text});
    AuditIn(db, who, text.empty() ? "announcement removed" : "announcement set", "leaderboard", before, text);
  });
}

// ---------------------------------------------------------------- teams and players

namespace {
// The shared start of the team queries; it ends in a space so that callers can add WHERE or ORDER
// BY. The captain is the member in slot 1. A team without one, or without a report in level_log,
// gives '' instead of NULL.
const char* teamColumns =
    "SELECT t.id, t.name, t.current_level, t.is_test, "
    "coalesce((SELECT p.name FROM members m JOIN players p ON p.id = m.player_id "
    "          WHERE m.team_id = t.id AND m.slot = 1), ''), "
    "(SELECT count(*) FROM members m WHERE m.team_id = t.id), "
    "coalesce((SELECT max(at) FROM level_log l WHERE l.team_id = t.id), '') FROM teams t ";

// Reads by position, so the numbers follow the order of columns in teamColumns.
TeamRow ReadTeam(const Row& r) {
  TeamRow t;
  t.id = r.Int(0);
  t.name = ValidUtf8(r.Text(1));
  t.level = static_cast<int>(r.Int(2));
  t.trial = r.Int(3) != 0;
  t.captain = ValidUtf8(r.Text(4));
  t.players = static_cast<int>(r.Int(5));
  t.lastReport = r.Text(6);
  return t;
}
}  // namespace

std::vector<TeamRow> ConsoleStore::Teams(const std::string& search) {
  return store.Read([&](Db& db) {
    std::vector<TeamRow> out;
    auto add = [&](const Row& r) { out.push_back(ReadTeam(r)); };
    auto clean = CleanLine(search);
    // Text that CleanLine refuses is treated like an empty search and gives all teams, not none.
    if (!clean || clean->empty()) {
      db.Query(std::string(teamColumns) + "ORDER BY t.name_key", {}, add);
      return out;
    }
    // A search finds a team by its name, or by the name or number of one of its players.
    std::string like = "%" + *clean + "%";
    // A whole phone number is brought to the form in which numbers are stored and must then match
    // entirely, so other ways of writing it still find the player. Anything that is not a number
    // falls back to the part match, where \"owl\" becomes \"%owl%\".
    auto digits = NormalisePhone(*clean);
    db.Query(std::string(teamColumns) +
                 "WHERE t.name LIKE ?1 OR t.name_key LIKE ?2 OR EXISTS (SELECT 1 FROM members m JOIN players p "
                 "ON p.id = m.player_id WHERE m.team_id = t.id AND (p.name LIKE ?1 OR p.phone LIKE ?3)) "
                 "ORDER BY t.name_key",
             {like, "%" + NameKey(*clean) + "%", digits ? *digits : like}, add);
    return out;
  });
}

std::optional<TeamDetail> ConsoleStore::Team(long long id) {
  return store.Read([&](Db& db) {
    std::optional<TeamDetail> d;
    db.Query(std::string(teamColumns) + "WHERE t.id = ?", {id}, [&](const Row& r) {
      d.emplace();
      d->team = ReadTeam(r);
    });
    if (!d) return d;
    // Becomes parameter 1, the plain question mark in the query below, where it counts only
    // sessions that have not expired; the team's id is ?2 and is used twice.
    const std::string now = Now();
    // A slot is held by a member or by an invitation, never both.
    db.Query(
        "SELECT h.slot, p.id, p.phone, p.name, coalesce(p.last_login, ''), p.pass_hash IS NOT NULL, "
        "p.login_status, (SELECT count(*) FROM sessions s WHERE s.player_id = p.id AND s.expires_at > ?), h.invited "
        "FROM (SELECT slot, player_id, 0 AS invited FROM members WHERE team_id = ?2 "
        "UNION ALL SELECT slot, player_id, 1 FROM invitations WHERE team_id = ?2) h "
        "JOIN players p ON p.id = h.player_id ORDER BY h.slot",
        {now, id}, [&](const Row& r) {
          d->members.push_back({static_cast<int>(r.Int(0)), r.Int(1), r.Text(2), ValidUtf8(r.Text(3)), r.Text(4),
                                r.Int(5) != 0, r.Int(6) != 0, static_cast<int>(r.Int(7)), r.Int(8) != 0});
        });
    db.Query("SELECT level, at FROM level_log WHERE team_id = ? ORDER BY at, level", {id},
             [&](const Row& r) { d->levels.emplace_back(static_cast<int>(r.Int(0)), r.Text(1)); });
    return d;
  });
}

std::optional<PlayerRow> ConsoleStore::Player(long long id) {
  return store.Read([&](Db& db) {
    std::optional<PlayerRow> p;
    // The LEFT JOINs keep a player who is in no team: the team name is then empty and the slot 0,
    // while real slots start at 1.
    db.Query(
        "SELECT p.id, p.phone, p.name, coalesce(t.name, ''), coalesce(m.slot, 0) FROM players p "
        "LEFT JOIN members m ON m.player_id = p.id LEFT JOIN teams t ON t.id = m.team_id WHERE p.id = ?",
        {id}, [&](const Row& r) {
          p = PlayerRow{r.Int(0), r.Text(1), ValidUtf8(r.Text(2)), ValidUtf8(r.Text(3)), static_cast<int>(r.Int(4))};
        });
    return p;
  });
}

// One line for the audit log, such as \"Owls, level 3; 1: A 100; 2: B 200\" for players A and B
// with the phone numbers 100 and 200. Read it before deleting anything, since it shows the rows as
// they are at the call. RemoveTeam takes an empty result as no such team.
std::string ConsoleStore::TeamSummary(Db& db, long long teamId) {
  std::string out;
  db.Query("SELECT name, current_level FROM teams WHERE id = ?", {teamId},
           [&](const Row& r) { out = ValidUtf8(r.Text(0)) + ", level " + std::to_string(r.Int(1)); });
  db.Query(
      "SELECT m.slot, p.phone, p.name FROM members m JOIN players p ON p.id = m.player_id WHERE m.team_id = ? "
      "ORDER BY m.slot",
      {teamId}, [&](const Row& r) {
        out += "; " + std::to_string(r.Int(0)) + ": " + ValidUtf8(r.Text(2)) + " " + r.Text(1);
      });
  return out;
}

void ConsoleStore::SetLevel(const std::string& who, long long teamId, int level) {
  // One above the last level is allowed because it stands for a finished team.
  if (level < 1 || level > HuntStore::lastLevel + 1) throw std::runtime_error("A level is 1 to 11 (11: finished).");
  store.Write([&](Db& db) {
    std::optional<std::pair<std::string, long long>> team;
    db.Query("SELECT name, current_level FROM teams WHERE id = ?", {teamId},
             [&](const Row& r) { team.emplace(ValidUtf8(r.Text(0)), r.Int(1)); });
    if (!team) throw std::runtime_error("No such team.");
    // Moves the team without adding to level_log, so the level history and last report shown for
    // the team stay those of the log. level_at becomes the time of this change.
    db.Run("UPDATE teams SET current_level = ?, level_at = ? WHERE id = ?", {(long long)level, Now(), teamId});
    AuditIn(db, who, "level set", team->first, "level " + std::to_string(team->second),
            "level " + std::to_string(level));
  });
}

// Takes the Db so that it runs inside the caller's Write. The rows that belong to the team go
// before the team itself. The players' own rows stay, so they can join another team.
void ConsoleStore::DeleteTeam(Db& db, long long teamId) {
  db.Run("DELETE FROM members WHERE team_id = ?", {teamId});
  db.Run("DELETE FROM level_log WHERE team_id = ?", {teamId});
  db.Run("DELETE FROM teams WHERE id = ?", {teamId});
}

void ConsoleStore::RemoveTeam(const std::string& who, long long teamId) {
  store.Write([&](Db& db) {
    std::string before = TeamSummary(db, teamId);
    if (before.empty()) throw std::runtime_error("No such team.");
    // Takes the name back out of the summary: \"Owls, level 3; 1: A 100\" gives \"Owls\". The
    // words searched for must stay those that TeamSummary writes; ReleasePlayer relies on the
    // same.
    std::string name = before.substr(0, before.find(", level "));
    DeleteTeam(db, teamId);
    AuditIn(db, who, "team removed", name, before, "");
  });
}

// Takes a player out of their team and returns a sentence that says what was done, since releasing
// a captain removes the whole team. The player's account stays in both cases.
std::string ConsoleStore::ReleasePlayer(const std::string& who, long long playerId) {
  return store.Write([&](Db& db) {
    std::optional<std::tuple<std::string, std::string, long long, long long>> p;
    db.Query(
        "SELECT p.phone, p.name, coalesce(m.team_id, 0), coalesce(m.slot, 0) FROM players p "
        "LEFT JOIN members m ON m.player_id = p.id WHERE p.id = ?",
        {playerId},
        [&](const Row& r) { p.emplace(r.Text(0), ValidUtf8(r.Text(1)), r.Int(2), r.Int(3)); });
    if (!p) throw std::runtime_error("No such player.");
    auto& [phone, name, teamId, slot] = *p;
    // Zero is what the query gives for a player without a membership.
    if (!teamId) throw std::runtime_error(name + " is in no team.");
    std::string before = TeamSummary(db, teamId);
    std::string teamName = before.substr(0, before.find(", level "));
    std::string done;
    if (slot == 1) {
      // A team without its captain cannot play or change its roster: it goes too.
      DeleteTeam(db, teamId);
      done = name + " released; their team " + teamName + " was removed with them (they were its captain).";
    } else {
      db.Run("DELETE FROM members WHERE player_id = ?", {playerId});
      done = name + " released from " + teamName + ".";
    }
    // For a captain the after side is empty because the team is gone; otherwise the summary is
    // read again and shows the roster without the player.
    AuditIn(db, who, "player released", name + " " + phone, before, slot == 1 ? "" : TeamSummary(db, teamId));
    return done;
  });
}

// The lock-out is cleared by the store under the player's phone number, outside any Write of this
// class, so the entry is logged afterwards by a call of its own. It is logged even when nothing
// was locked, with before saying so.
bool ConsoleStore::ClearLockout(const std::string& who, long long playerId) {
  auto p = Player(playerId);
  if (!p) throw std::runtime_error("No such player.");
  bool cleared = store.ClearLoginLockout(p->phone);
  Audit(who, "lock-out cleared", p->name + " " + p->phone, cleared ? "locked out" : "not locked out", "cleared");
  return cleared;
}

std::string ConsoleStore::PasswordLink(const std::string& who, long long playerId, int hours) {
  auto p = Player(playerId);
  if (!p) throw std::runtime_error("No such player.");
  const std::string token = NewSessionToken();
  const EventTime now = clock.EventNow();
  store.Write([&](Db& db) {
    // A new link replaces the player's earlier one, so at most one is good at a time. Making it
    // leaves the old password working; that changes only in UsePasswordLink.
    db.Run("DELETE FROM reset_links WHERE player_id = ? OR expires_at <= ?", {playerId, FormatEventTime(now)});
    db.Run("INSERT INTO reset_links(token_hash, player_id, created_at, expires_at) VALUES(?, ?, ?, ?)",
           {TokenHash(token), playerId, FormatEventTime(now), FormatEventTime(now + std::chrono::hours(hours))});
    AuditIn(db, who, "password link made", p->name + " " + p->phone, "",
            "good for " + std::to_string(hours) + " hours, once");
  });
  return token;
}

// Shows whose link it is without using it up; an unknown, used or expired token gives an empty
// result.
std::optional<PlayerRow> ConsoleStore::LinkPlayer(const std::string& token) {
  if (!IsTokenText(token)) return std::nullopt;
  auto id = store.Read([&](Db& db) {
    return db.QueryInt("SELECT player_id FROM reset_links WHERE token_hash = ? AND expires_at > ?",
                       {TokenHash(token), Now()});
  });
  if (!id) return std::nullopt;
  return Player(*id);
}

bool ConsoleStore::UsePasswordLink(const std::string& token, const std::string& password) {
  if (!IsTokenText(token)) return false;
  // The key derivation runs before the store's lock is taken.
  const std::string hash = HashPassword(password, kdfIterations);
  return store.Write([&](Db& db) {
    // Checked within the Write that deletes the link, so two requests with one token cannot both
    // set a password. The hash above is worked out even when the link turns out to be dead.
    auto id = db.QueryInt("SELECT player_id FROM reset_links WHERE token_hash = ? AND expires_at > ?",
                          {TokenHash(token), Now()});
    if (!id) return false;
    db.Run("DELETE FROM reset_links WHERE player_id = ?", {*id});
    db.Run("UPDATE players SET pass_hash = ? WHERE id = ?", {hash, *id});
    // Whoever knew the old password is signed out.
    db.Run("DELETE FROM sessions WHERE player_id = ?", {*id});
    db.Run("UPDATE players SET login_status = 0 WHERE id = ?", {*id});
    std::string subject;
    db.Query("SELECT name, phone FROM players WHERE id = ?", {*id},
             [&](const Row& r) { subject = ValidUtf8(r.Text(0)) + " " + r.Text(1); });
    AuditIn(db, "the player, by link", "password set", subject, "", "");
    return true;
  });
}

// Compares by NameKey, as Import does, so a preview can point out a clash early. Import checks
// again, because a team may register in between. An unusable name counts as not taken; refusing it
// is left to Import.
bool ConsoleStore::TeamNameTaken(const std::string& name) {
  auto clean = CleanLine(name);
  if (!clean || clean->empty()) return false;
  return store.Read([&](Db& db) { return db.QueryInt("SELECT 1 FROM teams WHERE name_key = ?", {NameKey(*clean)}); })
      .has_value();
}

// The number is compared as it stands, so it must already be in the stored form that
// NormalisePhone gives. A player who is in no team gives an empty result, just like an unknown
// number.
std::optional<std::string> ConsoleStore::PhoneTeam(const std::string& phone) {
  return store.Read([&](Db& db) {
    std::optional<std::string> team;
    db.Query(
        "SELECT t.name FROM players p JOIN members m ON m.player_id = p.id JOIN teams t ON t.id = m.team_id "
        "WHERE p.phone = ?",
        {phone}, [&](const Row& r) { team = ValidUtf8(r.Text(0)); });
    return team;
  });
}

// Adds the teams one after another within a single Write, and the first problem throws and ends
// the import.
void ConsoleStore::Import(const std::string& who, const std::vector<ImportTeam>& teams) {
  store.Write([&](Db& db) {
    const std::string now = Now();
    for (const auto& t : teams) {
      auto name = CleanLine(t.name);
      if (!name || name->empty()) throw std::runtime_error("A team has no name.");
      // Teams earlier in the list are already inserted at this point, so a name that occurs twice
      // in the list is caught here as well as one registered before.
      if (db.QueryInt("SELECT 1 FROM teams WHERE name_key = ?", {NameKey(*name)}))
        throw std::runtime_error("Team " + *name + " is already registered.");
      db.Run(
          "INSERT INTO teams(name, name_key, event_id, is_test, current_level, level_at, created_at) "
          "VALUES(?, ?, 1, 0, 1, ?, ?)",
          {*name, NameKey(*name), now, now});
      long long teamId = db.LastInsertId();
      for (size_t k = 0; k < t.players.size(); ++k) {
        auto phone = NormalisePhone(t.players[k].phone);
        if (!phone) throw std::runtime_error("A phone number of " + *name + " is not valid.");
        auto pid = db.QueryInt("SELECT id FROM players WHERE phone = ?", {*phone});
        // Also catches one number in two teams of the list, or twice in one team, since the first
        // membership is already there.
        if (pid && db.QueryInt("SELECT 1 FROM members WHERE player_id = ?", {*pid}))
          throw std::runtime_error(*phone + " is already in a team.");
        // A known player in no team is taken over with the name and email on record; those in the
        // list are used only for new players. emails may be shorter than players, and the missing
        // ones are stored as empty text.
        if (!pid) {
          db.Run("INSERT INTO players(phone, name, email) VALUES(?, ?, ?)",
                 {*phone, t.players[k].name, k < t.emails.size() ? t.emails[k] : std::string()});
          pid = db.LastInsertId();
        }
        // Slots count from 1 in list order, so the first player of a team becomes its captain:
        // index 0 takes slot 1, index 2 takes slot 3.
        db.Run("INSERT INTO members(team_id, slot, player_id) VALUES(?, ?, ?)",
               {teamId, static_cast<long long>(k + 1), *pid});
      }
      AuditIn(db, who, "team imported", *name, "", TeamSummary(db, teamId));
    }
  });
}

// ---------------------------------------------------------------- riddles

std::optional<std::string> ConsoleStore::Hint(long long riddleId) {
  return store.Read([&](Db& db) {
    std::optional<std::string> h;
    db.Query("SELECT hint FROM riddle_hints WHERE riddle_id = ?", {riddleId},
             [&](const Row& r) { h = ValidUtf8(r.Text(0)); });
    return h;
  });
}

// riddle_id is the primary key, so a new hint replaces the old one. Nothing is logged here, and
// the riddle's existence is not checked.
void ConsoleStore::SetHint(long long riddleId, const std::string& hint) {
  store.Write([&](Db& db) {
    db.Run("INSERT OR REPLACE INTO riddle_hints(riddle_id, hint) VALUES(?, ?)", {riddleId, hint});
  });
}

void ConsoleStore::RemoveRiddle(const std::string& who, long long riddleId) {
  store.Write([&](Db& db) {
    std::string before;
    db.Query("SELECT level, qr_data, question FROM riddles WHERE id = ?", {riddleId}, [&](const Row& r) {
      before = "level " + std::to_string(r.Int(0)) + ", " + r.Text(1) + ": " + ValidUtf8(r.Text(2));
    });
    // A riddle that was found always gives text beginning with \"level \", so empty can only mean
    // that there was none.
    if (before.empty()) throw std::runtime_error("No such riddle.");
    db.Run("DELETE FROM riddles WHERE id = ?", {riddleId});
    db.Run("DELETE FROM riddle_hints WHERE riddle_id = ?", {riddleId});
    AuditIn(db, who, "riddle removed", "riddle " + std::to_string(riddleId), before, "");
  });
}

std::vector<long long> ConsoleStore::MarkedTeams() {
  std::vector<long long> ids;
  store.Read([&](Db& db) {
    // In the order in which they were marked, with the team id settling equal times.
    db.Query("SELECT team_id FROM marked_teams ORDER BY at, team_id", {}, [&](const Row& r) { ids.push_back(r.Int(0)); });
  });
  return ids;
}

void ConsoleStore::MarkTeam(const std::string& who, long long teamId, bool marked) {
  store.Write([&](Db& db) {
    std::optional<std::string> name;
    db.Query("SELECT name FROM teams WHERE id = ?", {teamId}, [&](const Row& r) { name = ValidUtf8(r.Text(0)); });
    if (!name) throw std::runtime_error("No such team.");
    const bool was = db.QueryInt("SELECT count(*) FROM marked_teams WHERE team_id = ?", {teamId}).value_or(0) > 0;
    // Marking a marked team again keeps its first time, and with it its place in MarkedTeams, and
    // never inserts a second row.
    if (was == marked) return;
    if (marked)
      db.Run("INSERT INTO marked_teams(team_id, at) VALUES(?, ?)", {teamId, Now()});
    else
      db.Run("DELETE FROM marked_teams WHERE team_id = ?", {teamId});
    AuditIn(db, who, "team mark", *name, was ? "marked" : "not marked", marked ? "marked" : "not marked");
  });
}

// A team without a message and an unknown team both give an empty string.
std::string ConsoleStore::TeamMessage(long long teamId) {
  std::string text;
  store.Read([&](Db& db) {
    db.Query("SELECT text FROM team_messages WHERE team_id = ?", {teamId}, [&](const Row& r) { text = ValidUtf8(r.Text(0)); });
  });
  return text;
}

void ConsoleStore::SetTeamMessage(const std::string& who, long long teamId, const std::string& text) {
  store.Write([&](Db& db) {
    std::optional<std::string> name;
    db.Query("SELECT name FROM teams WHERE id = ?", {teamId}, [&](const Row& r) { name = ValidUtf8(r.Text(0)); });
    if (!name) throw std::runtime_error("No such team.");
    std::string before;
    db.Query("SELECT text FROM team_messages WHERE team_id = ?", {teamId}, [&](const Row& r) { before = ValidUtf8(r.Text(0)); });
    if (before == text) return;
    if (text.empty())
      db.Run("DELETE FROM team_messages WHERE team_id = ?", {teamId});
    else
      db.Run("INSERT OR REPLACE INTO team_messages(team_id, text, at) VALUES(?, ?, ?)", {teamId, text, Now()});
    // Counts the changes over all teams: the first stores 1, the next makes it 2, and a removal
    // counts too. It is reached only after the early return above, so saving the same text again
    // does not move the count.
    db.Run("INSERT INTO settings(key, value) VALUES(?, '1') ON CONFLICT(key) DO UPDATE SET value = "
           "CAST(value AS INTEGER) + 1",
           {std::string(HuntStore::teamMessagesSetting)});
    AuditIn(db, who, text.empty() ? "team message removed" : "team message set", *name, before, text);
  });
}

long long ConsoleStore::SuspiciousUnder() {
  auto v = store.Setting("suspicious_under");
  auto n = v ? ParseInt(*v) : std::nullopt;
  // No setting, one that is not a number and a negative one all fall back to the default; 0 is a
  // valid choice and is kept.
  return n && *n >= 0 ? *n : HuntStore::defaultSuspiciousUnder;
}

void ConsoleStore::SetSuspiciousUnder(const std::string& who, long long seconds) {
  // Takes the value in effect, so the first change logs the default as its before. An unchanged
  // value is logged as well, unlike in the other setters here.
  const long long before = SuspiciousUnder();
  store.Write([&](Db& db) {
    db.Run("INSERT OR REPLACE INTO settings(key, value) VALUES('suspicious_under', ?)", {std::to_string(seconds)});
    AuditIn(db, who, "suspicious under set", "reports", std::to_string(before) + " s", std::to_string(seconds) + " s");
  });
}

}  // namespace server
