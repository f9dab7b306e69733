/*
 * Turns a posted form into the typed request that a HuntStore method takes, or into a 400 reply
 * that is sent in its place. The route handlers in HttpService.cpp call a reader with the parsed
 * form and the caller, and go on to the store only if the variant holds a request. Each reader
 * runs BrokenText first and then stops at its first failing check, so the order of the checks
 * decides which message the client sees. The readers share no state and do not query the store.
 */
#include "http/Forms.h"

#include "store/HuntStore.h"
#include "store/Text.h"

namespace server {

namespace {

std::string Field(const Form& f, const std::string& key) {
  auto it = f.find(key);
  // An absent field reads as an empty string, so callers cannot tell it from one sent empty.
  return it == f.end() ? std::string() : it->second;
}

// Fields that are not valid UTF-8 are refused before anything reads them, under
// the key the calling screen shows.
std::optional<Reply> BrokenText(const Form& f, const std::string& key = "message") {
  for (auto& [k, v] : f)
    if (!IsValidUtf8(k) || !IsValidUtf8(v)) return Message(400, "A field is not valid text.", key);
  return std::nullopt;
}

// A slot value the client sends for "nobody": "NA", or the prefix before it.
bool IsEmptySlot(const std::string& text) {
  // The prefix is stripped as often as it repeats: "+91+91NA" becomes "NA" and "+91" becomes "",
  // and both count as nobody.
  std::string s = text;
  while (s.rfind("+91", 0) == 0) s.erase(0, 3);
  return s.empty() || s == "NA";
}

// "Team_player3" gives 3. A wrong prefix or a number outside 1 to 5 gives nullopt.
std::optional<int> SlotOfPosition(const std::string& position) {
  const std::string prefix = "Team_player";
  if (position.rfind(prefix, 0) != 0) return std::nullopt;
  auto k = ParseInt(std::string_view(position).substr(prefix.size()));
  if (!k || *k < 1 || *k > 5) return std::nullopt;
  return static_cast<int>(*k);
}

std::optional<int> PlayerCount(const Form& f) {
  auto n = ParseInt(Field(f, "pCount"));
  if (!n || *n < 2 || *n > 5) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

FromForm<TeamEntry> ReadTeamEntry(const Form& f, const Caller& caller, const std::string& key) {
  if (auto bad = BrokenText(f, key)) return *bad;
  auto count = PlayerCount(f);
  // A bad count is not refused here: the entry goes on with its name check and no players, which
  // leaves the answer to the store.
  if (!count) return TeamEntry{caller, CheckName(Field(f, "TeamName"), maxTeamNameLength, "Team name"), {}, {}};
  std::vector<PlayerSpec> players;
  // Fields beyond the count are ignored: with pCount 3, p4Phone is never read.
  for (int k = 1; k <= *count; ++k) {
    const std::string p = "p" + std::to_string(k);
    players.push_back({Field(f, p + "Phone"), Field(f, p + "Name")});
  }
  return TeamEntryOf(caller, Field(f, "TeamName"), players);
}

FromForm<TeamEntry> ReadTrialTeamEntry(const Form& f, const Caller& caller, const std::string& key) {
  if (auto bad = BrokenText(f, key)) return *bad;
  return TeamEntryOf(caller, Field(f, "TeamName"), {{Field(f, "p1Phone"), ""}});
}

// A sign-in passes here twice, in LoginGate before it queues and again in its route handler, so
// the result must depend on the arguments alone.
FromForm<LoginRequest> ReadLogin(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  LoginRequest r{caller, {}, Field(f, "Password"), Field(f, "DeviceID")};
  const std::string rawPhone = Field(f, "Phone");
  // Tested before NormalisePhone, so that "+91NA" is answered as a missing number, not an invalid
  // one.
  if (r.password.empty() || IsEmptySlot(rawPhone)) return Message(400, "Enter phone number and password.");
  if (rawPhone.size() > maxPhoneLength || r.password.size() > maxPasswordLength ||
      r.device.size() > maxDeviceLength)
    return Message(400, "Invalid phone number or password.");
  auto phone = NormalisePhone(rawPhone);
  if (!phone) return Message(400, "Invalid Mobile number.");
  r.phone = *phone;
  return r;
}

FromForm<LogoutRequest> ReadLogout(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  auto phone = NormalisePhone(Field(f, "Phone"));
  if (!phone) return Message(400, "Invalid Mobile number.");
  return LogoutRequest{caller, *phone};
}

FromForm<RosterCheck> ReadRosterCheck(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  auto count = PlayerCount(f);
  if (!count) return Message(400, "A team has 2 to 5 players.");
  RosterCheck r{caller, TeamRefOf(Field(f, "TeamName")), *count, {}};
  // Starts at player 2, so phones[k - 2] belongs to player k. A number that cannot be normalised
  // still takes its place, which keeps the later ones aligned.
  for (int k = 2; k <= *count; ++k)
    r.phones.push_back(NormalisePhone(Field(f, "newP" + std::to_string(k) + "Phone")));
  return r;
}

FromForm<PlayerEdit> ReadPlayerEdit(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  auto k = SlotOfPosition(Field(f, "TeamPosition"));
  if (!k) return Message(400, "Unknown team position.");
  if (*k == 1) return Message(400, "The captain cannot be changed.");
  PlayerEdit r;
  r.caller = caller;
  r.slot = *k;
  // Only an exact "Y" removes; any other value is an edit and needs a valid name and phone.
  r.remove = Field(f, "DelPlayer") == "Y";
  if (!r.remove) {
    auto n = CheckName(Field(f, "pName"), maxNameLength, "Name");
    if (!n.name) return Message(400, n.problem);
    r.name = *n.name;
    auto phone = RosterPhone(Field(f, "newPhone"));
    if (!phone) return Message(400, "Phone number is not valid.");
    r.phone = *phone;
  }
  r.team = TeamRefOf(Field(f, "TeamName"));
  const std::string oldRaw = Field(f, "oldPhone");
  // Three outcomes reach the store: "" for an empty slot, the normalised number, or nullopt when
  // the text is not a usable number.
  r.oldPhone = IsEmptySlot(oldRaw) ? std::optional<std::string>("") : NormalisePhone(oldRaw);
  return r;
}

FromForm<PlayerRemoval> ReadPlayerRemoval(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  auto k = SlotOfPosition(Field(f, "TeamPosition"));
  if (!k) return Message(400, "Unknown team position.");
  // Slots 1 and 2 are both refused here, while ReadPlayerEdit refuses only slot 1.
  if (*k < 3) return Message(400, "Only players 3 to 5 can be removed.");
  auto phone = NormalisePhone(Field(f, "Phone"));
  if (!phone) return Message(400, "Phone number is not valid.");
  return PlayerRemoval{caller, TeamRefOf(Field(f, "TeamName")), *k, *phone};
}

FromForm<TeamLevelQuery> ReadTeamLevelQuery(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  return TeamLevelQuery{caller, TeamRefOf(Field(f, "TeamName"))};
}

FromForm<RiddleQuery> ReadRiddleQuery(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  auto level = ParseInt(Field(f, "level"));
  // The range is tested before the cast, so the narrowing to int cannot change the value.
  if (!level || *level < HuntStore::firstServedLevel || *level > HuntStore::lastLevel)
    return Message(400, "Riddles are served for levels 4 to 10.");
  return RiddleQuery{caller, static_cast<int>(*level)};
}

FromForm<LevelReport> ReadLevelReport(const Form& f, const Caller& caller) {
  if (auto bad = BrokenText(f)) return *bad;
  auto level = ParseInt(Field(f, "Current_level"));
  // Level 3 can be reported, though ReadRiddleQuery takes its lower bound from firstServedLevel.
  if (!level || *level < 3 || *level > HuntStore::lastLevel) return Message(400, "Levels 3 to 10 are reported.");
  // This form carries the team in "Name", not in "TeamName" as the other readers expect.
  return LevelReport{caller, TeamRefOf(Field(f, "Name")), static_cast<int>(*level)};
}

}  // namespace server
