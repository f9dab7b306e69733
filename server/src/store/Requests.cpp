/*
 * Turns raw request fields into checked values and builds replies of one text. A field that fails
 * leaves an empty optional, for a name with a message beside it, and the remaining fields are
 * still read, so callers must look at each one.
 */
#include "store/Requests.h"

#include "store/Text.h"

namespace server {

Reply Message(int status, const std::string& text, const std::string& key) {
  Reply r;
  r.status = status;
  r.body[key] = text;
  return r;
}

// Cleans before measuring, so blanks at the ends do not count towards maxLength. The spoof check
// comes last, on text already known to be valid.
CheckedName CheckName(std::string_view raw, size_t maxLength, const std::string& what) {
  auto s = CleanLine(raw);
  const std::string unusable = what + " holds a character that cannot be used.";
  if (!s) return {std::nullopt, unusable};
  // Counted in characters: a name in Devanagari takes three bytes a letter.
  if (!IsVisibleText(*s) || CodePoints(*s) > maxLength || *s == "NA")
    return {std::nullopt, what + " must be 1 to " + std::to_string(maxLength) + " characters."};
  switch (NameSpoofFault(*s)) {
    case NameFault::scripts:
      return {std::nullopt, what + " mixes letters of different scripts. Write it in one script."};
    case NameFault::digits:
      return {std::nullopt, what + " mixes digits of different scripts."};
    case NameFault::hiddenMark:
      return {std::nullopt, unusable};
    case NameFault::none:
      break;
  }
  return {s, {}};
}

std::optional<std::string> RosterPhone(std::string_view raw) {
  // The limit is in bytes, with spaces and dashes still in.
  return raw.size() <= maxPhoneLength ? NormalisePhone(raw) : std::nullopt;
}

TeamRef TeamRefOf(const std::string& sent) {
  TeamRef team{sent, std::nullopt};
  auto clean = CleanLine(sent);
  // Text that is unclean or blank leaves the key none.
  if (clean && !clean->empty()) team.key = NameKey(*clean);
  return team;
}

TeamEntry TeamEntryOf(const Caller& caller, const std::string& name, const std::vector<PlayerSpec>& players) {
  TeamEntry team{caller, CheckName(name, maxTeamNameLength, "Team name"), static_cast<int>(players.size()), {}};
  for (size_t k = 0; k < players.size(); ++k)
    team.players.push_back({RosterPhone(players[k].phone),
                            CheckName(players[k].name, maxNameLength, "Player " + std::to_string(k + 1) + " name")});
  return team;
}

}  // namespace server
