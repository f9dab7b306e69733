/*
 * Holds the state that screens share during a run as public fields, with setters and getters that
 * neither check a value nor announce a change. The login screens write the addresses, device id,
 * event values and registration status here, and later steps read them back, so the order of
 * writing matters. Some code uses the accessors and some the fields directly; both reach the same
 * storage. ForEachField hands out the contents under fixed names.
 */
#pragma once
// The user data record: the one object through which screens hand state to each other.
// It lives for the whole run; nothing in it is stored by itself.
#include <array>
#include <functional>
#include <string>
#include <variant>

namespace core {

// One of the team's five places as the sign-in gave it: the stored mobile number ("+91" and
// the number; "NA" for an empty place) and the player's name.
struct TeamPlayer {
  // An empty place carries the text "NA", so testing for an empty string does not find it.
  std::string phone;
  std::string name;
};

// The class name lacks the second "r" of "Scriptable" on purpose: it is the
// record's name as the rest of the system knows it.
class UserDataSciptable {
 public:
  // The login screens append the login path directly to this text. Settings::BaseUrl ends it with
  // a slash, and that slash must stay.
  std::string baseUrl;
  // Opened in the browser exactly as it stands. LoginScript stores a form with a closing slash,
  // LoginTestScript one without.
  std::string resetPassUrl;
  // Written in the login screens' Start, so it is still empty during their first Awake.
  std::string deviceID;
  // The record's side of the sign-in, next to the loginStatus preference. SignOutHere clears both,
  // and code that ends a session must do the same or the two disagree.
  bool hasLoggedInSO = false;
  std::string userIdSO;
  std::string pNameSO;
  std::string pEmailSO;
  std::string pPhoneSO;
  std::string pTeamPosition;
  std::string pTeamName;
  std::string teamIdSO;
  std::string captainIdSO;
  std::string teamEventIdSO;
  // Kept as text, like the prefCurrentLevel preference, so comparing levels as numbers needs a
  // conversion first.
  std::string currentLevelSO;
  // Places 1 (the captain) to 5; the rest of the system knows them as team_player1 and
  // team_player1_Name .. team_player5 and team_player5_Name.
  std::array<TeamPlayer, 5> teamPlayers;
  // Places count from 1: Player(1) is teamPlayers[0] and Player(5) is teamPlayers[4]. Player(6)
  // makes at() throw std::out_of_range, and so does Player(0), whose -1 becomes a huge index in
  // the cast.
  TeamPlayer& Player(int place) { return teamPlayers.at(static_cast<std::size_t>(place - 1)); }
  const TeamPlayer& Player(int place) const { return teamPlayers.at(static_cast<std::size_t>(place - 1)); }
  std::string riddleId;
  std::string rQuestion;
  std::string rImage;
  std::string rAnswer;
  std::string rQRdata;
  std::string event_Id_SO;
  std::string event_Name_SO;
  std::string event_City_SO;
  // Start of the registration window as text. CheckRegTime passes it with event_RET_SO to
  // CheckTimeWindow, so both must be written before the time reply is handled.
  std::string event_RST_SO;
  std::string event_RET_SO;
  std::string event_ST_SO;
  std::string event_ET_SO;
  std::string event_status_SO;
  // CheckRegTime sets it to true for an open window and to false for the other states; a time that
  // does not parse leaves it unchanged.
  bool reg_status_SO = false;
  // OpenDeepLink gives this text to the browser unchanged.
  std::string youtube_link_SO;
  // Why a screen sent the player back to sign in; the login form shows it once.
  std::string signInAgainSO;

  // The setters copy their argument, while the text getters return a reference into the record. A
  // caller that holds on to the reference sees later writes, so take a copy where the value must
  // stay fixed, as the login screens do for baseUrl.
  void SetBaseURLSOData(const std::string& v) { baseUrl = v; }
  const std::string& StringBaseURLSOData() const { return baseUrl; }
  void SetResetPassURLSOData(const std::string& v) { resetPassUrl = v; }
  const std::string& StringResetPassURLSOData() const { return resetPassUrl; }
  void SetDeviceIdSO(const std::string& v) { deviceID = v; }
  const std::string& StringDeviceIdSOData() const { return deviceID; }
  // Changes the record only; the stored loginStatus is written separately.
  void SetLoginSOData(bool v) { hasLoggedInSO = v; }
  bool BoolLoginSOData() const { return hasLoggedInSO; }
  void SetUserIdSOData(const std::string& v) { userIdSO = v; }
  const std::string& StringUserIdSOData() const { return userIdSO; }
  // The name and email setters spell the ending SoData, unlike the SOData of their getters.
  void SetNameSoData(const std::string& v) { pNameSO = v; }
  const std::string& StringPnameSOData() const { return pNameSO; }
  void SetEmailSoData(const std::string& v) { pEmailSO = v; }
  const std::string& StringEmailSOData() const { return pEmailSO; }
  void SetPhoneSOData(const std::string& v) { pPhoneSO = v; }
  const std::string& StringPhoneSOData() const { return pPhoneSO; }
  void SetTeamPosSOData(const std::string& v) { pTeamPosition = v; }
  const std::string& StringTeamPosSOData() const { return pTeamPosition; }
  void SetTeamNameSOData(const std::string& v) { pTeamName = v; }
  const std::string& StringTeamNameSOData() const { return pTeamName; }
  void SetTeamIdSOData(const std::string& v) { teamIdSO = v; }
  const std::string& StringTeamIdSOData() const { return teamIdSO; }
  void SetCaptainIdSOData(const std::string& v) { captainIdSO = v; }
  const std::string& StringCaptainIdSOData() const { return captainIdSO; }
  void SetTeamEventIdSOData(const std::string& v) { teamEventIdSO = v; }
  const std::string& StringTeamEventIdSOData() const { return teamEventIdSO; }
  void SetCurLevelSOData(const std::string& v) { currentLevelSO = v; }
  const std::string& StringCurLevelSOData() const { return currentLevelSO; }
  // The numbered accessors from here to TP5 are fixed-place forms of Player: SetTP1SOData writes
  // the same string as Player(1).phone, and SetTP5NameSOData the same as Player(5).name. They need
  // no range check, since the index is a constant.
  void SetTP1SOData(const std::string& v) { teamPlayers[0].phone = v; }
  const std::string& StringTP1SOData() const { return teamPlayers[0].phone; }
  void SetTP1NameSOData(const std::string& v) { teamPlayers[0].name = v; }
  const std::string& StringTP1NameSOData() const { return teamPlayers[0].name; }
  void SetTP2SOData(const std::string& v) { teamPlayers[1].phone = v; }
  const std::string& StringTP2SOData() const { return teamPlayers[1].phone; }
  void SetTP2NameSOData(const std::string& v) { teamPlayers[1].name = v; }
  const std::string& StringTP2NameSOData() const { return teamPlayers[1].name; }
  void SetTP3SOData(const std::string& v) { teamPlayers[2].phone = v; }
  const std::string& StringTP3SOData() const { return teamPlayers[2].phone; }
  void SetTP3NameSOData(const std::string& v) { teamPlayers[2].name = v; }
  const std::string& StringTP3NameSOData() const { return teamPlayers[2].name; }
  void SetTP4SOData(const std::string& v) { teamPlayers[3].phone = v; }
  const std::string& StringTP4SOData() const { return teamPlayers[3].phone; }
  void SetTP4NameSOData(const std::string& v) { teamPlayers[3].name = v; }
  const std::string& StringTP4NameSOData() const { return teamPlayers[3].name; }
  void SetTP5SOData(const std::string& v) { teamPlayers[4].phone = v; }
  const std::string& StringTP5SOData() const { return teamPlayers[4].phone; }
  void SetTP5NameSOData(const std::string& v) { teamPlayers[4].name = v; }
  const std::string& StringTP5NameSOData() const { return teamPlayers[4].name; }
  void SetRiddleIdSOData(const std::string& v) { riddleId = v; }
  const std::string& StringRiddleIdSOData() const { return riddleId; }
  void SetRQuestionSOData(const std::string& v) { rQuestion = v; }
  const std::string& StringRQuestionSOData() const { return rQuestion; }
  void SetRImageSOData(const std::string& v) { rImage = v; }
  const std::string& StringRImageSOData() const { return rImage; }
  void SetRAnswerSOData(const std::string& v) { rAnswer = v; }
  const std::string& StringRAnswerSOData() const { return rAnswer; }
  void SetRQRdataSOData(const std::string& v) { rQRdata = v; }
  const std::string& StringRQRdataSOData() const { return rQRdata; }
  void SetEventIdSOData(const std::string& v) { event_Id_SO = v; }
  const std::string& StringEventIdSOData() const { return event_Id_SO; }
  void SetEventNameSOData(const std::string& v) { event_Name_SO = v; }
  const std::string& StringEventNameSOData() const { return event_Name_SO; }
  void SetEventCitySOData(const std::string& v) { event_City_SO = v; }
  const std::string& StringEventCitySOData() const { return event_City_SO; }
  // Stores the text without parsing it; whether it is a date and time shows only when the window
  // is checked.
  void SetEvent_RST_SOData(const std::string& v) { event_RST_SO = v; }
  const std::string& StringEventRSTSOData() const { return event_RST_SO; }
  void SetEvent_RET_SOData(const std::string& v) { event_RET_SO = v; }
  const std::string& StringEventRETSOData() const { return event_RET_SO; }
  void SetEvent_ST_SOData(const std::string& v) { event_ST_SO = v; }
  const std::string& StringEventSTSOData() const { return event_ST_SO; }
  void SetEvent_ET_SOData(const std::string& v) { event_ET_SO = v; }
  const std::string& StringEventETSOData() const { return event_ET_SO; }
  void SetEvent_Status_SOData(const std::string& v) { event_status_SO = v; }
  const std::string& StringEventStatusSOData() const { return event_status_SO; }
  void SetReg_Status_SOData(bool v) { reg_status_SO = v; }
  // Returns a bool in spite of the String in its name.
  bool StringRegStatusSOData() const { return reg_status_SO; }
  // This setter and StringLiveLinkSOData below share youtube_link_SO, although their names differ.
  void SetLinkSOData(const std::string& v) { youtube_link_SO = v; }
  const std::string& StringLiveLinkSOData() const { return youtube_link_SO; }

  using Value = std::variant<bool, std::string>;
  // Every field by its name, in declaration order.
  void ForEachField(const std::function<void(const char* name, Value value)>& fn) const {
    // Each call builds a Value, so the callback receives a copy and cannot change the record
    // through it. The list is kept by hand: a field added to the class is missing here until it
    // gets its own line in the matching position.
    fn("baseUrl", baseUrl);
    fn("resetPassUrl", resetPassUrl);
    fn("deviceID", deviceID);
    // Goes out as the bool alternative, as reg_status_SO does further down; the other fields are
    // strings. A callback must therefore handle both alternatives.
    fn("hasLoggedInSO", hasLoggedInSO);
    fn("userIdSO", userIdSO);
    fn("pNameSO", pNameSO);
    fn("pEmailSO", pEmailSO);
    fn("pPhoneSO", pPhoneSO);
    fn("pTeamPosition", pTeamPosition);
    fn("pTeamName", pTeamName);
    fn("teamIdSO", teamIdSO);
    fn("captainIdSO", captainIdSO);
    fn("teamEventIdSO", teamEventIdSO);
    fn("currentLevelSO", currentLevelSO);
    // One row for each place, in the order of teamPlayers, with the phone's name first. The row
    // count must match the array's size, because the loop below indexes both with the same i.
    static constexpr const char* playerFields[5][2] = {
        {"team_player1", "team_player1_Name"}, {"team_player2", "team_player2_Name"},
        {"team_player3", "team_player3_Name"}, {"team_player4", "team_player4_Name"},
        {"team_player5", "team_player5_Name"}};
    for (std::size_t i = 0; i < teamPlayers.size(); ++i) {
      // With i = 2 the two calls report team_player3 and then team_player3_Name, so a place's
      // phone comes directly before its name.
      fn(playerFields[i][0], teamPlayers[i].phone);
      fn(playerFields[i][1], teamPlayers[i].name);
    }
    fn("riddleId", riddleId);
    fn("rQuestion", rQuestion);
    fn("rImage", rImage);
    fn("rAnswer", rAnswer);
    fn("rQRdata", rQRdata);
    fn("event_Id_SO", event_Id_SO);
    fn("event_Name_SO", event_Name_SO);
    fn("event_City_SO", event_City_SO);
    fn("event_RST_SO", event_RST_SO);
    fn("event_RET_SO", event_RET_SO);
    fn("event_ST_SO", event_ST_SO);
    fn("event_ET_SO", event_ET_SO);
    fn("event_status_SO", event_status_SO);
    fn("reg_status_SO", reg_status_SO);
    fn("youtube_link_SO", youtube_link_SO);
    fn("signInAgainSO", signInAgainSO);
  }
};

}  // namespace core
