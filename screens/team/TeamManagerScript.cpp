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
constexpr const char* kNA = "NA";
constexpr const char* kPrefix = "+91";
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

std::string& RecordName(core::UserDataSciptable& r, int k) {
  std::string* const names[] = {&r.team_player1_Name, &r.team_player2_Name, &r.team_player3_Name,
                                &r.team_player4_Name, &r.team_player5_Name};
  return *names[k - 1];
}
std::string& RecordPhone(core::UserDataSciptable& r, int k) {
  std::string* const phones[] = {&r.team_player1, &r.team_player2, &r.team_player3, &r.team_player4,
                                 &r.team_player5};
  return *phones[k - 1];
}
std::string Position(int k) { return "Team_player" + std::to_string(k); }
}  // namespace

TeamManagerScript::TeamManagerScript(engine::Scene& s, core::AppContext& ctx)
    : Controller(s),
      userSO(&ctx.userSO),
      _validateNewTeam_url(net::Endpoints::ValidateNewTeamData),
      _editTeam_url(net::Endpoints::editAppProfTeamUnity),
      _edit_delPlayer_url(net::Endpoints::editDelPlayerUnity) {
  Method("HideInfo", [this] { HideInfo(); });
  Method("HideValidation", [this] { HideValidation(); });
  Method("TooManyReqs", [this] { TooManyReqs(); });
}

TeamManagerScript::Slot TeamManagerScript::SlotOf(int k) {
  switch (k) {
    case 1:
      return {&_p1name,         &_p1phone,   nullptr,      nullptr, &_p1NameEditTxt,
              &_p1PhoneEditTxt, &_p1NameTxt, &_p1PhoneTxt, nullptr, nullptr,
              nullptr,          nullptr,     nullptr,      nullptr, nullptr};
    case 2:
      return {&_p2name,         &_p2phone,    &_p2nameEdited,    &_p2phoneEdited, &_p2NameEditTxt,
              &_p2PhoneEditTxt, &_p2NameTxt,  &_p2PhoneTxt,      nullptr,         &_p2EditPanel,
              &_p2NewName,      &_p2NewPhone, &_p2validationTxt, &p2Val,          &p2ValErr};
    case 3:
      return {&_p3name,         &_p3phone,    &_p3nameEdited,    &_p3phoneEdited, &_p3NameEditTxt,
              &_p3PhoneEditTxt, &_p3NameTxt,  &_p3PhoneTxt,      &_p3RemoveBtn,   &_p3EditPanel,
              &_p3NewName,      &_p3NewPhone, &_p3validationTxt, &p3Val,          &p3ValErr};
    case 4:
      return {&_p4name,         &_p4phone,    &_p4nameEdited,    &_p4phoneEdited, &_p4NameEditTxt,
              &_p4PhoneEditTxt, &_p4NameTxt,  &_p4PhoneTxt,      &_p4RemoveBtn,   &_p4EditPanel,
              &_p4NewName,      &_p4NewPhone, &_p4validationTxt, &p4Val,          &p4ValErr};
    default:
      return {&_p5name,         &_p5phone,    &_p5nameEdited,    &_p5phoneEdited, &_p5NameEditTxt,
              &_p5PhoneEditTxt, &_p5NameTxt,  &_p5PhoneTxt,      &_p5RemoveBtn,   &_p5EditPanel,
              &_p5NewName,      &_p5NewPhone, &_p5validationTxt, &p5Val,          &p5ValErr};
  }
}

void TeamManagerScript::Start() {
  baseUrl = userSO->StringBaseURLSOData();
  _Tname = userSO->StringTeamNameSOData();
  SetTeamData();
}

void TeamManagerScript::SetTeamData() {
  for (int k = 1; k <= 5; ++k) {
    Slot s = SlotOf(k);
    *s.name = RecordName(*userSO, k);
    *s.phone = RecordPhone(*userSO, k);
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
    Slot s = SlotOf(k);
    const std::string& phone = RecordPhone(*userSO, k);
    SetLabel(*s.profileName, RecordName(*userSO, k));
    SetLabel(*s.profilePhone, k <= 2 || phone != kNA ? Shown(phone) : std::string(kNA));
  }
  if (userSO->pTeamPosition == "Team_player1") Show(_teamEditBtn, userSO->StringRegStatusSOData());
  Show(_teamManagePanel, true);
}

void TeamManagerScript::HideInfo() { SetLabel(_eventInfoText, ""); }

void TeamManagerScript::EditTeamPanel() {
  Show(_p3RemoveBtn, false);
  Show(_p4RemoveBtn, false);
  Show(_p5RemoveBtn, false);
  SetField(_teamNameEditTxt, _Tname);
  SetField(_p1NameEditTxt, _p1name);
  SetField(_p1PhoneEditTxt, Shown(_p1phone));
  SetField(_p2NameEditTxt, _p2name);
  SetField(_p2PhoneEditTxt, Shown(_p2phone));
  Show(_p2EditBtn, true);
  for (int k = 3; k <= 5; ++k) {
    Slot s = SlotOf(k);
    if (*s.name != kNA && *s.phone != kNA) {
      SetField(*s.nameEdit, *s.name);
      SetField(*s.phoneEdit, Shown(*s.phone));
      Show(*s.removeBtn, true);
    } else {
      SetField(*s.nameEdit, kNA);
      SetField(*s.phoneEdit, kNA);
    }
  }
  Show(_teamEditPanel, true);
  Show(_confirmEditPanel, false);
}

void TeamManagerScript::ChangePlayer2() {
  SetField(_p2NameEditTxt, "");
  SetField(_p2PhoneEditTxt, "");
  Show(_p2EditBtn, false);
}

void TeamManagerScript::RemovePlayer3() {
  SetField(_p3NameEditTxt, "");
  SetField(_p3PhoneEditTxt, "");
  Show(_p3RemoveBtn, false);
}
void TeamManagerScript::RemovePlayer4() {
  SetField(_p4NameEditTxt, "");
  SetField(_p4PhoneEditTxt, "");
  Show(_p4RemoveBtn, false);
}
void TeamManagerScript::RemovePlayer5() {
  SetField(_p5NameEditTxt, "");
  SetField(_p5PhoneEditTxt, "");
  Show(_p5RemoveBtn, false);
}

void TeamManagerScript::ShowRosterMessage(const std::string& message) {
  SetLabel(validationTxt, message);
  Invoke("HideValidation", 3);
}

void TeamManagerScript::HideValidation() { SetLabel(validationTxt, ""); }

void TeamManagerScript::ValidateNewTeam() {
  auto name = [this](int k) -> const std::string& { return TextOf(*SlotOf(k).nameEdit); };
  auto phone = [this](int k) -> const std::string& { return TextOf(*SlotOf(k).phoneEdit); };
  _p2nameEdited = name(2);
  _p2phoneEdited = phone(2);
  _p3nameEdited = name(3);
  _p3phoneEdited = phone(3);
  if (name(2).empty() && phone(2).empty()) return ShowRosterMessage("Player 2 Details required!");

  auto filled = [&](int k) { return !name(k).empty() || !phone(k).empty(); };
  const int n = filled(5) ? 5 : filled(4) ? 4 : filled(3) ? 3 : 2;
  for (int k = 2; k <= n; ++k) {
    const std::string player = "Player " + std::to_string(k);
    if (name(k).empty() && phone(k).empty()) return ShowRosterMessage(player + " Details required!");
    if (phone(k).empty()) return ShowRosterMessage(player + " Phone required!");
    if (name(k).empty()) return ShowRosterMessage(player + " Name required!");
    if (core::text16::Length16(phone(k)) < kMinPhoneUnits) return ShowRosterMessage(player + " Phone Invalid!");
  }
  const std::string captain = Shown(_p1phone);
  auto number = [&](int k) -> const std::string& { return k == 1 ? captain : phone(k); };
  for (int a = 1; a < n; ++a)
    for (int b = a + 1; b <= n; ++b)
      if (number(a) == number(b)) return ShowRosterMessage("Phone Numbers Cannot be same!");

  _p1name = userSO->team_player1_Name;
  for (int k = 2; k <= n; ++k) {
    Slot s = SlotOf(k);
    *s.nameEdited = name(k);
    *s.phoneEdited = phone(k);
  }
  FillDetails(n);
}

void TeamManagerScript::FillDetails(int pCount) {
  auto set = [this](std::size_t i, const std::string& text) { SetLabel(_teamDetailsText[i], text); };
  set(0, _Tname);
  set(1, _p1name);
  set(2, Shown(_p1phone));
  for (int k = 2; k <= 5; ++k) {
    Slot s = SlotOf(k);
    const auto i = static_cast<std::size_t>(2 * k - 1);
    set(i, k <= pCount ? *s.nameEdited : "MISSING");
    set(i + 1, k <= pCount ? *s.phoneEdited : "MISSING");
  }
  Show(_validatingPanel, true);
  StartCoroutine(ValidateNewTeamData(pCount));
}

void TeamManagerScript::StartCooldownOn(long status) {
  if (!net::ShouldStartCooldown(status, isWaiting)) return;
  SetLabel(_tooManyText, kCooldown.start);
  InvokeRepeating("TooManyReqs", 1, 1);
}

engine::Task TeamManagerScript::ValidateNewTeamData(int pCount) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _Tname);
  form.AddField("pCount", std::to_string(pCount));
  for (int k = 2; k <= pCount && k <= 5; ++k) {
    Slot s = SlotOf(k);
    const std::string slot = std::to_string(k);
    // The stored old phone keeps its own prefix: the service expects it doubled.
    form.AddField("oldP" + slot + "Phone", kPrefix + *s.phone);
    form.AddField("newP" + slot + "Phone", kPrefix + *s.phoneEdited);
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
  for (const auto& m : count.Members())
    if (m.key == "pCount") pCountVal = m.value.Text();
  for (int k = 2; k <= 5; ++k) {
    const std::string p = "p" + std::to_string(k);
    std::string& val = *SlotOf(k).val;
    const auto slot = reply[p];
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
      if (m.key != p + "ExistNtaken") continue;
      const std::string text = "Player " + std::to_string(k) + " Exists in another team.";
      *SlotOf(k).valErr = text;
      SetLabel(validationTxt, text);
      StartCoroutine(HideValidationText(validationTxt, 3, nullptr));
    }
  }
}

engine::Task TeamManagerScript::HideValidationText(engine::Label* textVal, float t,
                                                     engine::Panel* pPanel) {
  co_await engine::Seconds{t};
  SetLabel(textVal, "");
  Show(pPanel, false);
}

void TeamManagerScript::TooManyReqs() {
  if (net::CooldownTick(waitTime, isWaiting, nullptr, _tooManyText, kCooldown)) CancelInvoke("TooManyReqs");
}

// ---- one player at a time ----

void TeamManagerScript::PlayerEditor(engine::Panel* editorPanel) { Show(editorPanel, true); }

void TeamManagerScript::PlayerValidate(int playerPos) {
  if (playerPos < 2 || playerPos > 5) return;
  Slot s = SlotOf(playerPos);
  const std::string& name = TextOf(*s.newName);
  const std::string& phone = TextOf(*s.newPhone);
  engine::Label* label = *s.valTxt;
  if (name.empty() || phone.empty() || core::text16::Length16(phone) < kMinPhoneUnits) {
    SetLabel(label, name.empty() || phone.empty() ? "Name and Phone cannot be empty!" : "Invalid Number!");
    StartCoroutine(HideValidationText(label, 3, nullptr));
    return;
  }
  SetLabel(label, "Validating...");
  StartCoroutine(
      ValidatePlayer(Position(playerPos), name, phone, *s.phone, "N", label, *s.editPanel, playerPos));
}

engine::Task TeamManagerScript::ValidatePlayer(std::string teamPos, std::string pName, std::string pPhone,
                                                 std::string oldPhone, std::string delStatus,
                                                 engine::Label* valTxt, engine::Panel* pPanel,
                                                 int panelID) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _Tname);
  form.AddField("TeamPosition", teamPos);
  form.AddField("oldPhone", oldPhone);
  form.AddField("newPhone", pPhone);
  form.AddField("pName", pName);
  form.AddField("DelPlayer", delStatus);
  auto request = rt().http().Post(baseUrl + _editTeam_url, form);
  net::ReplyHandler route = [this, pName, pPhone, valTxt, pPanel, panelID](long status,
                                                                           const std::string& body) {
    Show(_validatingPanel, false);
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
      StartCoroutine(HideValidationText(valText, 3, pPanel));
      _setUserSO = true;
    }
  }
  if (!_setUserSO) return;
  if (panelID >= 2 && panelID <= 5) {
    RecordName(*userSO, panelID) = pName;
    RecordPhone(*userSO, panelID) = kPrefix + pPhone;
  }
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
  StartCoroutine(DelPlayer(Position(playerPos), *SlotOf(playerPos).phone, playerPos));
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
    RecordName(*userSO, playerPos) = kNA;
    RecordPhone(*userSO, playerPos) = kNA;
  }
  SetTeamData();
  TeamProfilePanel();
  EditTeamPanel();
  _setUserSO = false;
}

}  // namespace team
