/*
 * Carries a login reply into the in-memory user record and the stored preferences, and brings the
 * stored part back on a later start. Tables pair each reply key with a record field and, where the
 * value is kept, a preference key; ApplyLoginReply walks the reply's sections through them.
 * RestoreStoredSignIn uses a table of its own to read the same preferences back. The login status
 * and the current level follow rules of their own and so are handled outside the tables.
 */
#include "screens/account/LoginCommon.h"

#include <cstddef>

#include "screens/core/PrefKeys.h"
#include "engine/Json.h"

namespace account {

namespace {

// A text of the record: a field of its own, or the number or the name of one team place.
struct Field {
  // Neither constructor is explicit, so a table row can name a record member directly or take the
  // result of PlayerPhone or PlayerName.
  constexpr Field(std::string core::UserDataSciptable::*own) : member(own) {}
  constexpr Field(int teamPlace, std::string core::TeamPlayer::*of) : place(teamPlace), part(of) {}
  // A null `member` marks a team place, and only then are `place` and `part` used. The reference
  // points into the record itself, so assigning to it changes the record.
  std::string& In(core::UserDataSciptable& u) const { return member ? u.*member : u.Player(place).*part; }

  std::string core::UserDataSciptable::*member = nullptr;
  int place = 0;
  std::string core::TeamPlayer::*part = nullptr;
};
constexpr Field PlayerPhone(int place) { return {place, &core::TeamPlayer::phone}; }
constexpr Field PlayerName(int place) { return {place, &core::TeamPlayer::name}; }

struct KeyRow {
  const char* key;
  Field field;
  const char* pref;  // nullptr: the value has no stored copy
};

// "id" is also a key in kTeamRows, with another field behind it, so each table may be applied only
// to its own section of the reply. The user id and the email have no stored copy, and
// RestoreStoredSignIn leaves them as they are.
const KeyRow kUserRows[] = {
    {"id", &core::UserDataSciptable::userIdSO, nullptr},
    {"Name", &core::UserDataSciptable::pNameSO, core::PrefKeys::prefPname},
    {"Email", &core::UserDataSciptable::pEmailSO, nullptr},
    {"Phone", &core::UserDataSciptable::pPhoneSO, core::PrefKeys::prefPphone},
    {"Team_position", &core::UserDataSciptable::pTeamPosition, core::PrefKeys::prefTeamPos},
    {"Team_name", &core::UserDataSciptable::pTeamName, core::PrefKeys::prefTeamName},
};

const KeyRow kTeamRows[] = {
    {"id", &core::UserDataSciptable::teamIdSO, nullptr},
    {"User_id", &core::UserDataSciptable::captainIdSO, core::PrefKeys::prefCapId},
    {"Event_id", &core::UserDataSciptable::teamEventIdSO, nullptr},
    {"Team_player1", PlayerPhone(1), core::PrefKeys::prefP1p},
    {"Team_player2", PlayerPhone(2), core::PrefKeys::prefP2p},
    {"Team_player3", PlayerPhone(3), core::PrefKeys::prefP3p},
    {"Team_player4", PlayerPhone(4), core::PrefKeys::prefP4p},
    {"Team_player5", PlayerPhone(5), core::PrefKeys::prefP5p},
};

const KeyRow kDetailRows[] = {
    {"tp1Name", PlayerName(1), core::PrefKeys::prefP1n}, {"tp2Name", PlayerName(2), core::PrefKeys::prefP2n},
    {"tp3Name", PlayerName(3), core::PrefKeys::prefP3n}, {"tp4Name", PlayerName(4), core::PrefKeys::prefP4n},
    {"tp5Name", PlayerName(5), core::PrefKeys::prefP5n},
};

const KeyRow kLiveRows[] = {{"live_url", &core::UserDataSciptable::youtube_link_SO, core::PrefKeys::prefYTLink}};

// Keys must match exactly, and the first matching row wins. False means the table does not know
// the key, which lets the caller try its special cases or drop it.
template <std::size_t N>
bool ApplyRow(const KeyRow (&rows)[N], const std::string& key, const std::string& value,
              core::UserDataSciptable& userSO, engine::Prefs& prefs) {
  for (const auto& row : rows) {
    if (key != row.key) continue;
    row.field.In(userSO) = value;
    if (row.pref) prefs.SetString(row.pref, value);
    return true;
  }
  return false;
}

// The stored sign-in: key and record field.
struct RestoreRow {
  const char* pref;
  Field field;
};
// Must name every preference the four reply tables write: a row added there with a preference key
// but not here would be stored and never restored. The current level is left out, as
// CopyStoredTeam reads it.
const RestoreRow kRestoreRows[] = {
    {core::PrefKeys::prefPname, &core::UserDataSciptable::pNameSO},
    {core::PrefKeys::prefPphone, &core::UserDataSciptable::pPhoneSO},
    {core::PrefKeys::prefTeamPos, &core::UserDataSciptable::pTeamPosition},
    {core::PrefKeys::prefTeamName, &core::UserDataSciptable::pTeamName},
    {core::PrefKeys::prefCapId, &core::UserDataSciptable::captainIdSO},
    {core::PrefKeys::prefP1p, PlayerPhone(1)},
    {core::PrefKeys::prefP2p, PlayerPhone(2)},
    {core::PrefKeys::prefP3p, PlayerPhone(3)},
    {core::PrefKeys::prefP4p, PlayerPhone(4)},
    {core::PrefKeys::prefP5p, PlayerPhone(5)},
    {core::PrefKeys::prefP1n, PlayerName(1)},
    {core::PrefKeys::prefP2n, PlayerName(2)},
    {core::PrefKeys::prefP3n, PlayerName(3)},
    {core::PrefKeys::prefP4n, PlayerName(4)},
    {core::PrefKeys::prefP5n, PlayerName(5)},
    {core::PrefKeys::prefYTLink, &core::UserDataSciptable::youtube_link_SO},
};

}  // namespace

void WriteEventValues(const EventValues& v, core::UserDataSciptable& userSO) {
  userSO.SetEventIdSOData(v.eventID);
  userSO.SetEventNameSOData(v.eventName);
  userSO.SetEventCitySOData(v.eventCity);
  userSO.SetEvent_RST_SOData(v.eventRST);
  userSO.SetEvent_RET_SOData(v.eventRET);
  userSO.SetEvent_ST_SOData(v.eventEST);
  userSO.SetEvent_ET_SOData(v.eventEET);
  userSO.SetEvent_Status_SOData(v.eventStatus);
}

void CopyStoredTeam(const engine::Prefs& prefs, core::UserDataSciptable& userSO) {
  if (!prefs.HasKey(core::PrefKeys::teamName) || !prefs.HasKey(core::PrefKeys::teamPos) ||
      !prefs.HasKey(core::PrefKeys::prefCurrentLevel))
    return;
  userSO.SetTeamNameSOData(prefs.GetString(core::PrefKeys::teamName));
  userSO.SetTeamPosSOData(prefs.GetString(core::PrefKeys::teamPos));
  userSO.SetCurLevelSOData(prefs.GetString(core::PrefKeys::prefCurrentLevel));
}

// The key is tested first, so a missing status counts as signed out whatever GetInt would give for
// it. A stored 0 counts the same.
bool HasStoredSignIn(const engine::Prefs& prefs) {
  return prefs.HasKey(core::PrefKeys::loginStatus) && prefs.GetInt(core::PrefKeys::loginStatus) == 1;
}

// Overwrites all sixteen fields without checking that their keys exist, so ask HasStoredSignIn
// first, as LoginForm::StoredSignInDecision does.
void RestoreStoredSignIn(const engine::Prefs& prefs, core::UserDataSciptable& userSO) {
  for (const auto& row : kRestoreRows) row.field.In(userSO) = prefs.GetString(row.pref);
}

bool ApplyLoginReply(const std::string& body, core::UserDataSciptable& userSO, engine::Prefs& prefs,
                     LevelRule rule) {
  const auto reply = engine::JsonNode::Parse(body);
  // Leaves before the batch opens, so a body that is no object changes neither the record nor the
  // store.
  if (!reply.Exists() || !reply.IsObject()) return false;
  // One commit for the whole sign-in: a kill half-way through leaves the earlier one whole.
  engine::PrefsBatch batch(prefs);

  const auto userNode = reply["user"];
  for (const auto& m : userNode.Members()) {
    const std::string value = m.value.Text();
    if (ApplyRow(kUserRows, m.key, value, userSO, prefs)) continue;
    if (m.key == "loginStatus") {
      // Only the exact text "1" signs in; any other value stores 0, which HasStoredSignIn reads as
      // signed out. A reply without this key leaves the stored status alone.
      const bool signedIn = value == "1";
      userSO.SetLoginSOData(signedIn);
      prefs.SetInt(core::PrefKeys::loginStatus, signedIn ? 1 : 0);
    }
  }
  const auto teamNode = reply["team"];
  for (const auto& m : teamNode.Members()) {
    const std::string value = m.value.Text();
    if (ApplyRow(kTeamRows, m.key, value, userSO, prefs)) continue;
    if (m.key != "Current_level") continue;
    // With "3" stored and "5" in the reply, StoredWins puts "3" in the record and leaves the store
    // alone, while ReplyReplaces puts "5" in both. With nothing stored, both rules take the
    // reply's level.
    if (rule == LevelRule::StoredWins && prefs.HasKey(core::PrefKeys::prefCurrentLevel)) {
      userSO.SetCurLevelSOData(prefs.GetString(core::PrefKeys::prefCurrentLevel));
    } else {
      userSO.SetCurLevelSOData(value);
      prefs.SetString(core::PrefKeys::prefCurrentLevel, value);
    }
  }
  const auto tDetailsNode = reply["tDetails"];
  for (const auto& m : tDetailsNode.Members()) ApplyRow(kDetailRows, m.key, m.value.Text(), userSO, prefs);
  const auto liveNode = reply["live"];
  for (const auto& m : liveNode.Members()) ApplyRow(kLiveRows, m.key, m.value.Text(), userSO, prefs);
  // Has to follow the last section, so that the names and the live link go in with the rest. The
  // batch covers the preferences only; the record's fields changed as each key was read.
  batch.Commit();
  return true;
}

std::string Redacted(std::string line, const std::string& secret) {
  // An empty text is found at every position, so the loop below would insert masks without end.
  if (secret.empty()) return line;
  // The search goes on behind the three mask characters, or a secret of "*" would be found in its
  // own mask forever. With secret "ab", "pw=ab&x=ab" is masked at 3, searched again from 6, masked
  // at 9 and ends as "pw=***&x=***".
  for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 3))
    line.replace(at, secret.size(), "***");
  return line;
}

}  // namespace account
