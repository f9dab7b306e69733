#pragma once
// What the store's endpoints take: the fields of one request read and checked once, at the
// service's edge (http/Forms.h), as values: numbers as stored, names clean, slots and levels
// as numbers, with the caller. What the store answers: a status and the JSON the client reads.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

using Json = nlohmann::ordered_json;
using Form = std::map<std::string, std::string>;

struct Reply {
  int status = 200;
  Json body = Json::object();
  std::string setCookie;  // a Set-Cookie header value; empty: none
};

// A reply of one text under one key.
Reply Message(int status, const std::string& text, const std::string& key = "message");

// The cookie that carries a signed-in player's session.
inline const std::string sessionCookie = "hunt_session";
// Given with a team's registration: the device that registered it, when its captain signs in.
inline const std::string registrationCookie = "hunt_registered";

// Who sent a request, as far as the HTTP layer can tell.
struct Caller {
  std::string origin;   // "http://host:port", used for absolute addresses
  std::string session;  // the session cookie's value; empty: none
  std::string address;  // the client's address as limits count it
  bool tls = false;
  std::string registration;  // the cookie a device was given when it registered a team; empty: none
};

// Longest texts taken.
inline constexpr size_t maxPhoneLength = 40;
inline constexpr size_t maxNameLength = 60;
inline constexpr size_t maxTeamNameLength = 40;
inline constexpr size_t maxPasswordLength = 256;
inline constexpr size_t maxDeviceLength = 200;

// A name as stored, or why it is refused (`what` names it in the message).
struct CheckedName {
  std::optional<std::string> name;
  std::string problem;
};
CheckedName CheckName(std::string_view raw, size_t maxLength, const std::string& what);

// A number a captain puts on a roster, as stored; none when it is too long or no number.
std::optional<std::string> RosterPhone(std::string_view raw);

// A team as a client names it: the text sent, and the key it is looked up by (none: the
// text names no team).
struct TeamRef {
  std::string sent;
  std::optional<std::string> key;
};
TeamRef TeamRefOf(const std::string& sent);

struct PlayerSpec {
  std::string phone, name;
};

// One player as a captain registers them.
struct PlayerEntry {
  std::optional<std::string> phone;  // as stored; none: not a number
  CheckedName name;                  // "Player K name"
};

// A team as a captain registers it, or checks it before.
struct TeamEntry {
  Caller caller;
  CheckedName name;                  // "Team name"
  std::optional<int> count;          // players; none: not a count the team may have
  std::vector<PlayerEntry> players;  // 1 to count
};
// The entry of a team of these players (all of them, whatever their count).
TeamEntry TeamEntryOf(const Caller& caller, const std::string& name, const std::vector<PlayerSpec>& players);

struct LoginRequest {
  Caller caller;
  std::string phone, password, device;
};

struct LogoutRequest {
  Caller caller;
  std::string phone;
};

// The numbers a captain means to put on the roster, before saving them.
struct RosterCheck {
  Caller caller;
  TeamRef team;
  int count = 2;                                  // players, the captain counted
  std::vector<std::optional<std::string>> phones;  // of players 2 to count; none: not a number
};

// One roster slot (2 to 5) given a player, or emptied.
struct PlayerEdit {
  Caller caller;
  TeamRef team;
  int slot = 2;
  // The number the client last saw there: "" for nobody; none when it is no number.
  std::optional<std::string> oldPhone;
  bool remove = false;
  std::string name, phone;  // the new player, when not removing
};

// A player removed from a roster slot (3 to 5).
struct PlayerRemoval {
  Caller caller;
  TeamRef team;
  int slot = 3;
  std::string phone;
};

struct TeamLevelQuery {
  Caller caller;
  TeamRef team;
};

struct RiddleQuery {
  Caller caller;
  int level = 4;
};

// A team's captain reports a level done (3 to 10).
struct LevelReport {
  Caller caller;
  TeamRef team;
  int level = 3;
};

}  // namespace server
