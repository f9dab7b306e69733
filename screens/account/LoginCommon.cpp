#include "screens/account/LoginCommon.h"

#include <cstddef>

#include "screens/core/PrefKeys.h"
#include "engine/Json.h"

namespace account {
namespace {

using Field = std::string UserDataSciptable::*;

struct KeyRow {
  const char* key;
  Field field;
  const char* pref;  // nullptr: the value has no stored copy
};

constexpr Field kPlayerPhone[5] = {&UserDataSciptable::team_player1, &UserDataSciptable::team_player2,
                                   &UserDataSciptable::team_player3, &UserDataSciptable::team_player4,
                                   &UserDataSciptable::team_player5};
constexpr Field kPlayerName[5] = {
    &UserDataSciptable::team_player1_Name, &UserDataSciptable::team_player2_Name,
    &UserDataSciptable::team_player3_Name, &UserDataSciptable::team_player4_Name,
    &UserDataSciptable::team_player5_Name};

const KeyRow kUserRows[] = {
    {"id", &UserDataSciptable::userIdSO, nullptr},
    {"Name", &UserDataSciptable::pNameSO, PrefKeys::prefPname},
    {"Email", &UserDataSciptable::pEmailSO, nullptr},
    {"Phone", &UserDataSciptable::pPhoneSO, PrefKeys::prefPphone},
    {"Team_position", &UserDataSciptable::pTeamPosition, PrefKeys::prefTeamPos},
    {"Team_name", &UserDataSciptable::pTeamName, PrefKeys::prefTeamName},
};

const KeyRow kTeamRows[] = {
    {"id", &UserDataSciptable::teamIdSO, nullptr},
    {"User_id", &UserDataSciptable::captainIdSO, PrefKeys::prefCapId},
    {"Event_id", &UserDataSciptable::teamEventIdSO, nullptr},
    {"Team_player1", kPlayerPhone[0], PrefKeys::prefP1p},
    {"Team_player2", kPlayerPhone[1], PrefKeys::prefP2p},
    {"Team_player3", kPlayerPhone[2], PrefKeys::prefP3p},
    {"Team_player4", kPlayerPhone[3], PrefKeys::prefP4p},
    {"Team_player5", kPlayerPhone[4], PrefKeys::prefP5p},
};

const KeyRow kDetailRows[] = {
    {"tp1Name", kPlayerName[0], PrefKeys::prefP1n}, {"tp2Name", kPlayerName[1], PrefKeys::prefP2n},
    {"tp3Name", kPlayerName[2], PrefKeys::prefP3n}, {"tp4Name", kPlayerName[3], PrefKeys::prefP4n},
    {"tp5Name", kPlayerName[4], PrefKeys::prefP5n},
};

const KeyRow kLiveRows[] = {{"live_url", &UserDataSciptable::youtube_link_SO, PrefKeys::prefYTLink}};

template <std::size_t N>
bool ApplyRow(const KeyRow (&rows)[N], const std::string& key, const std::string& value,
              UserDataSciptable& userSO, engine::Prefs& prefs) {
  for (const auto& row : rows) {
    if (key != row.key) continue;
    userSO.*row.field = value;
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
const RestoreRow kRestoreRows[] = {
    {PrefKeys::prefPname, &UserDataSciptable::pNameSO},
    {PrefKeys::prefPphone, &UserDataSciptable::pPhoneSO},
    {PrefKeys::prefTeamPos, &UserDataSciptable::pTeamPosition},
    {PrefKeys::prefTeamName, &UserDataSciptable::pTeamName},
    {PrefKeys::prefCapId, &UserDataSciptable::captainIdSO},
    {PrefKeys::prefP1p, kPlayerPhone[0]},
    {PrefKeys::prefP2p, kPlayerPhone[1]},
    {PrefKeys::prefP3p, kPlayerPhone[2]},
    {PrefKeys::prefP4p, kPlayerPhone[3]},
    {PrefKeys::prefP5p, kPlayerPhone[4]},
    {PrefKeys::prefP1n, kPlayerName[0]},
    {PrefKeys::prefP2n, kPlayerName[1]},
    {PrefKeys::prefP3n, kPlayerName[2]},
    {PrefKeys::prefP4n, kPlayerName[3]},
    {PrefKeys::prefP5n, kPlayerName[4]},
    {PrefKeys::prefYTLink, &UserDataSciptable::youtube_link_SO},
};

}  // namespace

void WriteEventValues(const EventValues& v, UserDataSciptable& userSO) {
  userSO.SetEventIdSOData(v.eventID);
  userSO.SetEventNameSOData(v.eventName);
  userSO.SetEventCitySOData(v.eventCity);
  userSO.SetEvent_RST_SOData(v.eventRST);
  userSO.SetEvent_RET_SOData(v.eventRET);
  userSO.SetEvent_ST_SOData(v.eventEST);
  userSO.SetEvent_ET_SOData(v.eventEET);
  userSO.SetEvent_Status_SOData(v.eventStatus);
}

void CopyStoredTeam(const engine::Prefs& prefs, UserDataSciptable& userSO) {
  if (!prefs.HasKey(PrefKeys::teamName) || !prefs.HasKey(PrefKeys::teamPos) ||
      !prefs.HasKey(PrefKeys::prefCurrentLevel))
    return;
  userSO.SetTeamNameSOData(prefs.GetString(PrefKeys::teamName));
  userSO.SetTeamPosSOData(prefs.GetString(PrefKeys::teamPos));
  userSO.SetCurLevelSOData(prefs.GetString(PrefKeys::prefCurrentLevel));
}

bool HasStoredSignIn(const engine::Prefs& prefs) {
  return prefs.HasKey(PrefKeys::loginStatus) && prefs.GetInt(PrefKeys::loginStatus) == 1;
}

void RestoreStoredSignIn(const engine::Prefs& prefs, UserDataSciptable& userSO) {
  for (const auto& row : kRestoreRows) userSO.*row.field = prefs.GetString(row.pref);
}

bool ApplyLoginReply(const std::string& body, UserDataSciptable& userSO, engine::Prefs& prefs,
                     LevelRule rule) {
  const auto reply = engine::JsonNode::Parse(body);
  if (!reply.Exists() || !reply.IsObject()) return false;
  // One commit for the whole sign-in: a kill half-way through leaves the earlier one whole.
  engine::PrefsBatch batch(prefs);

  const auto userNode = reply["user"];
  for (const auto& m : userNode.Members()) {
    const std::string value = m.value.Text();
    if (ApplyRow(kUserRows, m.key, value, userSO, prefs)) continue;
    if (m.key == "loginStatus") {
      const bool signedIn = value == "1";
      userSO.SetLoginSOData(signedIn);
      prefs.SetInt(PrefKeys::loginStatus, signedIn ? 1 : 0);
    }
  }
  const auto teamNode = reply["team"];
  for (const auto& m : teamNode.Members()) {
    const std::string value = m.value.Text();
    if (ApplyRow(kTeamRows, m.key, value, userSO, prefs)) continue;
    if (m.key != "Current_level") continue;
    if (rule == LevelRule::StoredWins && prefs.HasKey(PrefKeys::prefCurrentLevel)) {
      userSO.SetCurLevelSOData(prefs.GetString(PrefKeys::prefCurrentLevel));
    } else {
      userSO.SetCurLevelSOData(value);
      prefs.SetString(PrefKeys::prefCurrentLevel, value);
    }
  }
  const auto tDetailsNode = reply["tDetails"];
  for (const auto& m : tDetailsNode.Members()) ApplyRow(kDetailRows, m.key, m.value.Text(), userSO, prefs);
  const auto liveNode = reply["live"];
  for (const auto& m : liveNode.Members()) ApplyRow(kLiveRows, m.key, m.value.Text(), userSO, prefs);
  batch.Commit();
  return true;
}

std::string Redacted(std::string line, const std::string& secret) {
  if (secret.empty()) return line;
  for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 3))
    line.replace(at, secret.size(), "***");
  return line;
}

}  // namespace account
