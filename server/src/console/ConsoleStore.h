#pragma once
// What the organisers keep and change: their accounts and console sessions, the audit log,
// one-time password links for players, and the overrides of the event (levels, removals,
// releases, imports). Every change is written with its audit line in one transaction.
#include "http/RateLimiter.h"
#include "store/HuntStore.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

enum class Role { organiser, helper };
std::optional<Role> ParseRole(const std::string& text);
std::string RoleName(Role role);

struct Organiser {
  long long id = 0;
  std::string name;
  Role role = Role::helper;
  bool hasPassword = true;  // false: added from the console, their first-password link not yet used
};

struct AuditLine {
  long long id = 0;
  std::string at, who, action, subject, before, after;
};

struct TeamRow {
  long long id = 0;
  std::string name, captain, lastReport;
  int level = 1, players = 0;
  bool trial = false;
};

struct MemberRow {
  int slot = 0;
  long long playerId = 0;
  std::string phone, name, lastLogin;
  bool hasPassword = false, signedIn = false;
  int sessions = 0;
  bool invited = false;  // holds the slot by an invitation; joins at their next sign-in
};

struct TeamDetail {
  TeamRow team;
  std::vector<MemberRow> members;
  std::vector<std::pair<int, std::string>> levels;  // reported level, when
};

struct PlayerRow {
  long long id = 0;
  std::string phone, name, team;
  int slot = 0;
};

// The event's settings an organiser changes; `clock` empty: real time; `maxTeams` empty: no limit.
struct EventSettings {
  std::string name, regStart, regEnd, start, end, contact, clock, maxTeams;
};

// One team of an import: its name and players in slot order (the first is the captain).
struct ImportTeam {
  std::string name;
  std::vector<PlayerSpec> players;
  std::vector<std::string> emails;  // beside the players, empty: none
};

class ConsoleStore {
 public:
  explicit ConsoleStore(HuntStore& store);
  const Clock& EventClock() const { return clock; }

  // Organisers. AddOrganiser replaces the password and role of an existing name.
  long long AddOrganiser(const std::string& name, Role role, const std::string& password);
  std::vector<Organiser> Organisers();
  // An organiser or helper added from the console, without a password: the returned secret is
  // a one-time link's (valid `hours`) with which they set their first one. A name whose account
  // never got a password gets a new link (the old one stops working); any other taken name
  // throws NameTaken.
  struct NameTaken : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  std::string InviteOrganiser(const std::string& who, const std::string& name, Role role, int hours);
  // The account a live first-password link is for; nothing when unknown, used or expired.
  std::optional<Organiser> LinkOrganiser(const std::string& token);
  // Sets the account's password and spends the link; false when the link is no longer good.
  bool UseOrganiserLink(const std::string& token, const std::string& password);
  // A role changed, or an account removed with its sessions and links; the removed or demoted
  // one's sessions end. Both throw std::runtime_error with a text for the organiser when it
  // would leave no organiser who can sign in, or the account is gone.
  void SetOrganiserRole(const std::string& who, long long id, Role role);
  void RemoveOrganiser(const std::string& who, long long id);
  std::optional<Organiser> FindOrganiser(long long id);
  // The organiser whose password this is, or nothing (the same work is spent either way).
  std::optional<Organiser> CheckOrganiser(const std::string& name, const std::string& password);
  // A new console session's secret (only its hash is kept), and the session's organiser.
  std::string StartSession(const Organiser& who, int hours);
  std::optional<Organiser> SessionOrganiser(const std::string& token);
  void EndSession(const std::string& token);

  void Audit(const std::string& who, const std::string& action, const std::string& subject,
             const std::string& before, const std::string& after);
  std::vector<AuditLine> AuditLog(size_t limit, const std::string& subject = {});

  // The request limits kept (`next`) or the start options again (nothing), each changed value
  // with its audit line, and put in force in `live` under the same lock.
  void SetRequestLimits(const std::string& who, const std::optional<RequestLimits>& next, const RequestLimits& start,
                        LiveLimits& live);
  // Whether the organisers set the limits (kept in the database) rather than the start options.
  bool RequestLimitsKept();

  EventSettings Event();
  // Writes the fields that differ, each with its audit line.
  void SetEvent(const std::string& who, const EventSettings& e);

  // The public leaderboard's reveal: "live", "frozen" (the standings of this moment stay on it)
  // or "hidden"; and since when.
  // `freezeAt`: a freeze set ahead, not yet fallen (empty: none).
  struct Reveal {
    std::string mode = "live", at, freezeAt;
  };
  Reveal LeaderboardReveal();
  void SetLeaderboardReveal(const std::string& who, const std::string& mode);
  // Sets (an event time as the store writes it) or, empty, cancels the freeze set ahead.
  void SetScheduledFreeze(const std::string& who, const std::string& at);
  // The announcement on the public leaderboard; empty: none.
  void SetAnnouncement(const std::string& who, const std::string& text);

  // Teams and players.
  std::vector<TeamRow> Teams(const std::string& search);
  std::optional<TeamDetail> Team(long long id);
  std::optional<PlayerRow> Player(long long id);
  // Each throws std::runtime_error with a text for the organiser; each writes its audit line.
  void SetLevel(const std::string& who, long long teamId, int level);
  void RemoveTeam(const std::string& who, long long teamId);
  // Takes the player out of their team; a captain's team goes with them. Returns what was done.
  std::string ReleasePlayer(const std::string& who, long long playerId);
  bool ClearLockout(const std::string& who, long long playerId);
  // A one-time link's secret for the player to set a password with (valid `hours`); an older
  // link of theirs stops working.
  std::string PasswordLink(const std::string& who, long long playerId, int hours);
  // The player a live link is for; nothing when it is unknown, used or expired.
  std::optional<PlayerRow> LinkPlayer(const std::string& token);
  // Sets the password, spends the link and ends the player's sessions; false when the link
  // is no longer good.
  bool UsePasswordLink(const std::string& token, const std::string& password);
  // Every team written, or none: throws with the first problem found at write time.
  void Import(const std::string& who, const std::vector<ImportTeam>& teams);
  // Whether a team name or a phone is already taken (for an import's preview).
  bool TeamNameTaken(const std::string& name);
  std::optional<std::string> PhoneTeam(const std::string& phone);

  // Riddles' printed hint lines (where the code hangs, for the helpers).
  std::optional<std::string> Hint(long long riddleId);
  void SetHint(long long riddleId, const std::string& hint);
  void RemoveRiddle(const std::string& who, long long riddleId);
  // Teams an organiser marked for a closer look (their reports are all on the list of what
  // looks wrong), and the seconds under which a report looks too fast.
  std::vector<long long> MarkedTeams();
  void MarkTeam(const std::string& who, long long teamId, bool marked);
  long long SuspiciousUnder();
  // A message to one team, shown on the leaderboard page where that team's players are signed
  // in; empty removes it. Logged with the text before and after.
  std::string TeamMessage(long long teamId);
  void SetTeamMessage(const std::string& who, long long teamId, const std::string& text);
  void SetSuspiciousUnder(const std::string& who, long long seconds);

  HuntStore& store;

 private:
  std::string Now() const;
  void AuditIn(Db& db, const std::string& who, const std::string& action, const std::string& subject,
               const std::string& before, const std::string& after);
  std::string TeamSummary(Db& db, long long teamId);
  void DeleteTeam(Db& db, long long teamId);

  const Clock& clock;
  int kdfIterations;
};

}  // namespace server
