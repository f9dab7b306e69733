#pragma once
// What the login screen and its trial variant share: the screen texts, the
// built-in event values, the stored sign-in and the login reply table.
#include <string>

#include "screens/core/UserDataSciptable.h"
#include "engine/Prefs.h"

namespace account {

inline constexpr const char* kRegOpenText = "Registration ends on:\n 17-12-2022 23:59:00";
inline constexpr const char* kRegNotYetText = "Registration will start on :\n 15-12-2022 00:00:00.";
inline constexpr const char* kRegEndedText = "Registration has ended :\n Please wait for the next Event.";
inline constexpr const char* kEnterValidDetails = "Enter Valid Details.";
inline constexpr const char* kInvalidMobile = "Invalid Mobile number.";
// Shown while a sign-in waits for a busy service to go again, when its reply said nothing.
inline constexpr const char* kServiceBusy = "The service is busy. Try again in a moment.";

struct EventValues {
  const char* eventID;
  const char* eventName;
  const char* eventCity;
  const char* eventRST;
  const char* eventRET;
  const char* eventEST;
  const char* eventEET;
  const char* eventStatus;
};

void WriteEventValues(const EventValues& v, core::UserDataSciptable& userSO);

// "teamName", "teamPos" and "prefCurrentLevel", copied only when all three are stored.
void CopyStoredTeam(const engine::Prefs& prefs, core::UserDataSciptable& userSO);

// A stored "loginStatus" of 1.
bool HasStoredSignIn(const engine::Prefs& prefs);

// The sixteen sign-in keys into the record.
void RestoreStoredSignIn(const engine::Prefs& prefs, core::UserDataSciptable& userSO);

enum class LevelRule {
  StoredWins,    // an existing "prefCurrentLevel" is kept and the reply's level dropped
  ReplyReplaces  // the reply's level is always taken and stored
};

// Reads "user", "team", "tDetails" and "live" of a login reply into the record
// and the store. False when the body is not a JSON object at all.
bool ApplyLoginReply(const std::string& body, core::UserDataSciptable& userSO, engine::Prefs& prefs,
                     LevelRule rule);

// A line for the diagnostic log with every occurrence of `secret` masked.
std::string Redacted(std::string line, const std::string& secret);

}  // namespace account
