/*
 * Shows a team's profile and lets its roster be changed, as a whole or one place at a time. The
 * record behind userSO is the source: SetTeamData copies it into places, and the roster edit fills
 * its inputs from those copies. Requests go out as forms, and their replies are read by member
 * name. A successful single change or removal is written to the record, then the copies and both
 * panels are refreshed. The requests share one form and one cooldown.
 */
#include "screens/team/TeamManagerScript.h"

#include "screens/core/SessionEnd.h"
#include "screens/core/TextUnits.h"
#include "screens/net/Endpoints.h"
#include "screens/net/RequestCycle.h"
#include "engine/Json.h"

namespace team {

using engine::Show;
using engine::TextOf;

namespace {
// Stands for an absent team, name or phone in the user record; the comparisons below are exact.
constexpr const char* kNA = "NA";
constexpr const char* kPrefix = "+91";
// Applies to the number as typed, without the country prefix.
constexpr std::size_t kMinPhoneUnits = 10;

const net::CooldownTexts kCooldown{"Too Many Tries, Try Again after 60 Seconds.",
                                   "Too Many Tries, Try Again after ", " Seconds.", "",
                                   /*endClearsWaiting=*/false};

void SetLabel(engine::Label* l, const std::string& text) {
  if (l) l->SetText(text);
}
void SetField(engine::InputField* f, const std::string& text) {
  if (f) f->SetText(text);
}
// A stored phone is the country prefix and the national number; screens show the number.
std::string Shown(const std::string& storedPhone) { return core::text16::DropUnits16(storedPhone, 3); }

// Position(3) gives "Team_player3", the same form that pTeamPosition is compared with.
std::string Position(int k) { return "Team_player" + std::to_string(k); }
}  // namespace

TeamManagerScript::TeamManagerScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s),
      userSO(&ctx.userSO),
      _validateNewTeam_url(net::Endpoints::ValidateNewTeamData),
      _editTeam_url(net::Endpoints::editAppProfTeamUnity),
      _edit_delPlayer_url(net::Endpoints::editDelPlayerUnity) {
  // These strings must match the ones passed to Invoke, InvokeRepeating and CancelInvoke below.
  Method("HideInfo", [this] { HideInfo(); });
  Method("HideValidation", [this] { HideValidation(); });
  Method("TooManyReqs", [this] { TooManyReqs(); });
}

void TeamManagerScript::Start() {
  baseUrl = userSO->StringBaseURLSOData();
  _Tname = userSO->StringTeamNameSOData();
  SetTeamData();
}

// Places hold copies, so this must run again after any change to the record; otherwise the roster
// edit would show, and the requests would send, the old names and phones.
void TeamManagerScript::SetTeamData() {
  for (int k = 1; k <= 5; ++k) {
    PlaceOf(k).name = userSO->Player(k).name;
    PlaceOf(k).phone = userSO->Player(k).phone;
  }
}

// ---- profile and roster edit ----

void TeamManagerScript::TeamProfilePanel() {
  if (userSO->pTeamName == kNA) {
    SetLabel(_eventInfoText, "You do not have a Team.");
    Invoke("HideInfo", 3);
    return;
  }
  SetLabel(_teamNameTxt, userSO->pTeamName);
  for (int k = 1; k <= 5; ++k) {
    const core::TeamPlayer& player = userSO->Player(k);
    SetLabel(PlaceOf(k).nameTxt, player.name);
    // Shown turns "+919000000000" into "9000000000". For places 3 to 5 the absent marker has no
    // prefix to drop, so it is passed through whole.
    SetLabel(PlaceOf(k).phoneTxt, k <= 2 || player.phone != kNA ? Shown(player.phone) : std::string(kNA));
  }
  // For positions other than the captain's the call is skipped, and the button keeps whatever
  // visibility it had.
  if (userSO->pTeamPosition == "Team_player1") Show(_teamEditBtn, userSO->StringRegStatusSOData());
  Show(_teamManagePanel, true);
}

void TeamManagerScript::HideInfo() { SetLabel(_eventInfoText, ""); }

void TeamManagerScript::EditTeamPanel() {
  // Hidden first and shown again below only for occupied places, so a place emptied since the last
  // call does not keep its button.
  for (int k = 3; k <= 5; ++k) Show(PlaceOf(k).removeBtn, false);
  SetField(_teamNameEditTxt, _Tname);
  for (int k = 1; k <= 2; ++k) {
    SetField(PlaceOf(k).nameEditTxt, PlaceOf(k).name);
    SetField(PlaceOf(k).phoneEditTxt, Shown(PlaceOf(k).phone));
  }
  Show(PlaceOf(2).editBtn, true);
  for (int k = 3; k <= 5; ++k) {
    Place& p = PlaceOf(k);
    if (p.name != kNA && p.phone != kNA) {
      SetField(p.nameEditTxt, p.name);
      SetField(p.phoneEditTxt, Shown(p.phone));
      Show(p.removeBtn, true);
    } else {
      SetField(p.nameEditTxt, kNA);
      SetField(p.phoneEditTxt, kNA);
    }
  }
  Show(_teamEditPanel, true);
  Show(_confirmEditPanel, false);
}

// Place 2 can be replaced but not vacated: it has no remove method here, and DeletePlayer refuses
// numbers below 3.
void TeamManagerScript::ChangePlayer2() {
  SetField(PlaceOf(2).nameEditTxt, "");
  SetField(PlaceOf(2).phoneEditTxt, "");
  Show(PlaceOf(2).editBtn, false);
}

// Touches the inputs only. The record and the copies in places keep the player, so EditTeamPanel
// would fill the fields again.
void TeamManagerScript::ClearPlace(int k) {
  SetField(PlaceOf(k).nameEditTxt, "");
  SetField(PlaceOf(k).phoneEditTxt, "");
  Show(PlaceOf(k).removeBtn, false);
}
void TeamManagerScript::RemovePlayer3() { ClearPlace(3); }
void TeamManagerScript::RemovePlayer4() { ClearPlace(4); }
void TeamManagerScript::RemovePlayer5() { ClearPlace(5); }

void TeamManagerScript::ShowRosterMessage(const std::string& message) {
  SetLabel(validationTxt, message);
  Invoke("HideValidation", 3);
}

void TeamManagerScript::HideValidation() { SetLabel(validationTxt, ""); }

// Finds the last filled place, requires every place from 2 up to it to be complete, then compares
// all the phones. The first failure shows its message and ends the method, so no request is sent.
void TeamManagerScript::ValidateNewTeam() {
  auto name = [this](int k) -> const std::string& { return TextOf(PlaceOf(k).nameEditTxt); };
  auto phone = [this](int k) -> const std::string& { return TextOf(PlaceOf(k).phoneEditTxt); };
  for (int k = 2; k <= 3; ++k) {
    PlaceOf(k).nameEdited = name(k);
    PlaceOf(k).phoneEdited = phone(k);
  }
  if (name(2).empty() && phone(2).empty()) return ShowRosterMessage("Player 2 Details required!");

  auto filled = [&](int k) { return !name(k).empty() || !phone(k).empty(); };
  // One non-empty input is enough to count a place as filled. With places 2 and 4 filled and 3
  // blank, n is 4 and the loop stops at "Player 3 Details required!", so gaps in the roster are
  // refused.
  const int n = filled(5) ? 5 : filled(4) ? 4 : filled(3) ? 3 : 2;
  for (int k = 2; k <= n; ++k) {
    const std::string player = "Player " + std::to_string(k);
    if (name(k).empty() && phone(k).empty()) return ShowRosterMessage(player + " Details required!");
    if (phone(k).empty()) return ShowRosterMessage(player + " Phone required!");
    if (name(k).empty()) return ShowRosterMessage(player + " Name required!");
    if (core::text16::Length16(phone(k)) < kMinPhoneUnits) return ShowRosterMessage(player + " Phone Invalid!");
  }
  // The captain's phone is not read from an input but from the stored copy, and it must lose its
  // prefix to be comparable with numbers typed without one.
  const std::string captain = Shown(PlaceOf(1).phone);
  auto number = [&](int k) -> const std::string& { return k == 1 ? captain : phone(k); };
  // Visits each pair once: for n = 3 that is 1-2, 1-3 and 2-3.
  for (int a = 1; a < n; ++a)
    for (int b = a + 1; b <= n; ++b)
      if (number(a) == number(b)) return ShowRosterMessage("Phone Numbers Cannot be same!");

  PlaceOf(1).name = userSO->Player(1).name;
  for (int k = 2; k <= n; ++k) {
    PlaceOf(k).nameEdited = name(k);
    PlaceOf(k).phoneEdited = phone(k);
  }
  // Entries left in places above n are not read, because the summary and the request both stop at
  // this count.
  FillDetails(n);
}

void TeamManagerScript::FillDetails(int pCount) {
  auto set = [this](std::size_t i, const std::string& text) { SetLabel(_teamDetailsText[i], text); };
  set(0, _Tname);
  set(1, PlaceOf(1).name);
  set(2, Shown(PlaceOf(1).phone));
  for (int k = 2; k <= 5; ++k) {
    // Label 0 is the team name and each place then takes two: place 2 uses 3 and 4, place 5 uses 9
    // and 10, the last of the 11.
    const auto i = static_cast<std::size_t>(2 * k - 1);
    set(i, k <= pCount ? PlaceOf(k).nameEdited : "MISSING");
    set(i + 1, k <= pCount ? PlaceOf(k).phoneEdited : "MISSING");
  }
  Show(_validatingPanel, true);
  StartCoroutine(ValidateNewTeamData(pCount));
}

void TeamManagerScript::StartCooldownOn(long status) {
  if (!net::ShouldStartCooldown(status, isWaiting)) return;
  SetLabel(_tooManyText, kCooldown.start);
  // Repeats until TooManyReqs cancels it.
  InvokeRepeating("TooManyReqs", 1, 1);
}

engine::Task TeamManagerScript::ValidateNewTeamData(int pCount) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _Tname);
  form.AddField("pCount", std::to_string(pCount));
  // The limit of 5 holds whatever the count, since PlaceOf throws for a larger number.
  for (int k = 2; k <= pCount && k <= 5; ++k) {
    const std::string slot = std::to_string(k);
    // The stored old phone keeps its own prefix: the service expects it doubled.
    form.AddField("oldP" + slot + "Phone", kPrefix + PlaceOf(k).phone);
    form.AddField("newP" + slot + "Phone", kPrefix + PlaceOf(k).phoneEdited);
  }
  auto request = rt().http().Post(baseUrl + _validateNewTeam_url, form);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    Show(_validatingPanel, false);
    if (status == 200)
      GetValidationJsonData(body);
    else
      GetValidationErrorJsonData(body);
    StartCooldownOn(status);
  };
  co_await net::PolledExchange(std::move(request), _teamDetailsProgressText, std::move(route));
  co_await engine::NextFrame{};
}

void TeamManagerScript::GetValidationJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  // A member is a node of its own: it must outlive the loop over its members.
  const auto count = reply["pCount"];
  // The count is nested in an object of the same name, as in {"pCount": {"pCount": ...}}, so the
  // key is matched a second time inside it.
  for (const auto& m : count.Members())
    if (m.key == "pCount") pCountVal = m.value.Text();
  for (int k = 2; k <= 5; ++k) {
    const std::string p = "p" + std::to_string(k);
    std::string& val = PlaceOf(k).val;
    const auto slot = reply[p];
    // Keys carry the place's number, as in "p2NonPlayer", and are matched by exact case. A place
    // without a matching key keeps the val of an earlier reply.
    for (const auto& m : slot.Members()) {
      if (m.key == p + "ExistNsame") val = _noChange;
      if (m.key == p + "existNnoteam") val = _existNoTeam;
      if (m.key == p + "NonPlayer") val = _noPlayer;
    }
  }
  Show(_confirmTeamEditDetailsPanel, true);
}

void TeamManagerScript::GetValidationErrorJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  for (int k = 2; k <= 5; ++k) {
    const std::string p = "p" + std::to_string(k);
    const auto slot = reply[p];
    for (const auto& m : slot.Members()) {
      // If several places are taken, each keeps its text in valErr, but the shared label ends with
      // the highest-numbered one.
      if (m.key != p + "ExistNtaken") continue;
      const std::string text = "Player " + std::to_string(k) + " Exists in another team.";
      PlaceOf(k).valErr = text;
      SetLabel(validationTxt, text);
      StartCoroutine(HideValidationText(validationTxt, 3, nullptr));
    }
  }
}

// Unlike HideValidation this works on any label, so each player editor can clear its own message.
// Callers that want no panel closed pass nullptr.
engine::Task TeamManagerScript::HideValidationText(engine::Label* textVal, float t,
                                                     engine::Panel* pPanel) {
  co_await engine::Seconds{t};
  SetLabel(textVal, "");
  Show(pPanel, false);
}

void TeamManagerScript::TooManyReqs() {
  // The countdown lives in waitTime and isWaiting because it spans many calls; a true result ends
  // the repetition that StartCooldownOn began.
  if (net::CooldownTick(waitTime, isWaiting, nullptr, _tooManyText, kCooldown)) CancelInvoke("TooManyReqs");
}

// ---- one player at a time ----

void TeamManagerScript::PlayerEditor(engine::Panel* editorPanel) { Show(editorPanel, true); }

void TeamManagerScript::PlayerValidate(int playerPos) {
  // The captain's place is refused along with numbers outside the roster.
  if (playerPos < 2 || playerPos > 5) return;
  const Place& place = PlaceOf(playerPos);
  const std::string& name = TextOf(place.newName);
  const std::string& phone = TextOf(place.newPhone);
  engine::Label* label = place.validationTxt;
  if (name.empty() || phone.empty() || core::text16::Length16(phone) < kMinPhoneUnits) {
    SetLabel(label, name.empty() || phone.empty() ? "Name and Phone cannot be empty!" : "Invalid Number!");
    StartCoroutine(HideValidationText(label, 3, nullptr));
    return;
  }
  SetLabel(label, "Validating...");
  StartCoroutine(
      ValidatePlayer(Position(playerPos), name, phone, place.phone, "N", label, place.editPanel, playerPos));
}

// The strings are taken by value because the coroutine outlives the call that starts it, while
// PlayerValidate holds only references to the input texts.
engine::Task TeamManagerScript::ValidatePlayer(std::string teamPos, std::string pName, std::string pPhone,
                                                 std::string oldPhone, std::string delStatus,
                                                 engine::Label* valTxt, engine::Panel* pPanel,
                                                 int panelID) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _Tname);
  form.AddField("TeamPosition", teamPos);
  // The old phone goes out as stored, prefix included; the new one goes as typed and gains its
  // prefix only when the record is written.
  form.AddField("oldPhone", oldPhone);
  form.AddField("newPhone", pPhone);
  form.AddField("pName", pName);
  form.AddField("DelPlayer", delStatus);
  auto request = rt().http().Post(baseUrl + _editTeam_url, form);
  net::ReplyHandler route = [this, pName, pPhone, valTxt, pPanel, panelID](long status,
                                                                           const std::string& body) {
    Show(_validatingPanel, false);
    // Tested before anything else: the return skips both the parsing and the cooldown.
    if (core::SessionEnded(status)) {
      core::SendToSignIn(*this, *userSO);
      return;
    }
    if (status == 200)
      GetPlayerValidationJsonData(body, pName, pPhone, valTxt, pPanel, panelID);
    else
      GetPlayerValidationErrorJsonData(body, valTxt);
    StartCooldownOn(status);
  };
  co_await net::PolledExchange(std::move(request), _teamDetailsProgressText, std::move(route));
  co_await engine::NextFrame{};
}

void TeamManagerScript::GetPlayerValidationJsonData(const std::string& jsonData, const std::string& pName,
                                                    const std::string& pPhone, engine::Label* valText,
                                                    engine::Panel* pPanel, int panelID) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  for (const auto& m : reply.Members()) {
    if (m.key == "pExistNsame") {
      SetLabel(valText, "Player Already Exists in this team.");
      StartCoroutine(HideValidationText(valText, 5, nullptr));
    }
    if (m.key == "pNonPlayer" || m.key == "pexistNnoteam") {
      SetLabel(valText, "Adding Player!");
      // Passing the panel closes the editor together with the message; the other outcomes leave it
      // open for another try.
      StartCoroutine(HideValidationText(valText, 3, pPanel));
      _setUserSO = true;
    }
  }
  // The flag carries the outcome out of the loop and is reset at the end, so the next reply starts
  // from false.
  if (!_setUserSO) return;
  if (panelID >= 2 && panelID <= 5) {
    // The phone comes first in this initializer, then the name. The prefix is added because Shown
    // later drops three units from every stored number.
    userSO->Player(panelID) = {kPrefix + pPhone, pName};
  }
  // The copies must be refreshed first, because EditTeamPanel fills its inputs from them.
  SetTeamData();
  TeamProfilePanel();
  EditTeamPanel();
  _setUserSO = false;
}

void TeamManagerScript::GetPlayerValidationErrorJsonData(const std::string& jsonData,
                                                         engine::Label* valText) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  for (const auto& m : reply.Members()) {
    if (m.key != "pExistNtaken") continue;
    SetLabel(valText, "Player Exists in Other team.");
    StartCoroutine(HideValidationText(valText, 5, nullptr));
  }
}

void TeamManagerScript::DeletePlayer(int playerPos) {
  if (playerPos < 3 || playerPos > 5) return;
  StartCoroutine(DelPlayer(Position(playerPos), PlaceOf(playerPos).phone, playerPos));
}

engine::Task TeamManagerScript::DelPlayer(std::string teamPos, std::string pPhone, int playerPos) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _Tname);
  form.AddField("TeamPosition", teamPos);
  form.AddField("Phone", pPhone);
  auto request = rt().http().Post(baseUrl + _edit_delPlayer_url, form);
  net::ReplyHandler route = [this, playerPos](long status, const std::string& body) {
    Show(_validatingPanel, false);
    if (core::SessionEnded(status)) {
      core::SendToSignIn(*this, *userSO);
      return;
    }
    if (status != 200) {
      SetLabel(validationTxt, "Error Deleting Player!");
      StartCoroutine(HideValidationText(validationTxt, 3, nullptr));
    } else {
      const auto reply = engine::JsonNode::Parse(body);
      for (const auto& m : reply.Members()) {
        if (m.key == "pDeleted") {
          SetLabel(validationTxt, "Player removed from the team.");
          _setUserSO = true;
          StartCoroutine(HideValidationText(validationTxt, 3, nullptr));
        }
        // Runs for each member but acts only while the flag is set, which pDeleted does just
        // above; SetUserSO then clears it, so the other members cause no redraw.
        SetUserSO(playerPos);
      }
    }
    StartCooldownOn(status);
  };
  co_await net::PolledExchange(std::move(request), _teamDetailsProgressText, std::move(route));
  co_await engine::NextFrame{};
}

void TeamManagerScript::SetUserSO(int playerPos) {
  if (!_setUserSO) return;
  if (playerPos >= 2 && playerPos <= 5) {
    // Writing the marker to both fields makes the place vacant: EditTeamPanel then leaves its
    // remove button hidden.
    userSO->Player(playerPos) = {kNA, kNA};
  }
  SetTeamData();
  TeamProfilePanel();
  EditTeamPanel();
  _setUserSO = false;
}

}  // namespace team
