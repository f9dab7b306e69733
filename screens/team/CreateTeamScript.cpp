/*
 * Takes a team name and two to five players from the form, has the server validate them, and
 * creates the team once the player confirms. CheckEntries stores the entries, FillDetails shows
 * them as a summary and starts the validation, and a 200 reply opens the summary panel. Confirming
 * posts the stored entries, not the input fields, together with the count kept from the
 * validation, so validation has to come first.
 */
#include "screens/team/CreateTeamScript.h"

#include "screens/core/TextUnits.h"
#include "screens/net/Endpoints.h"
#include "screens/net/RequestCycle.h"
#include "engine/Json.h"

namespace team {

using engine::Show;
using engine::TextOf;

namespace {
// Fills the slots above the player count, so a request carries fields for five players whatever
// the team's size.
constexpr const char* kNA = "NA";
constexpr std::size_t kMinPhoneUnits = 10;
}  // namespace

// The create endpoint goes first and the validation endpoint second; both are plain C strings, so
// the compiler would not notice a swap.
CreateTeamScript::CreateTeamScript(engine::Scene& s, core::AppContext& ctx)
    : TeamForm(s, ctx, net::Endpoints::createAppProfTeamUnity, net::Endpoints::ValidateTeamData) {}

// Players are numbered from 1, and k must be 1 to 5 because the index is not checked. The same
// holds for the three accessors below.
engine::InputField* CreateTeamScript::NameInput(int k) const {
  engine::InputField* const inputs[] = {p1NameTxt, p2NameTxt, p3NameTxt, p4NameTxt, p5NameTxt};
  return inputs[k - 1];
}
engine::InputField* CreateTeamScript::PhoneInput(int k) const {
  engine::InputField* const inputs[] = {p1PhoneTxt, p2PhoneTxt, p3PhoneTxt, p4PhoneTxt, p5PhoneTxt};
  return inputs[k - 1];
}
// Returns a reference so that CheckEntries can assign through it.
std::string& CreateTeamScript::StoredName(int k) {
  std::string* const stored[] = {&_p1Name, &_p2Name, &_p3Name, &_p4Name, &_p5Name};
  return *stored[k - 1];
}
std::string& CreateTeamScript::StoredPhone(int k) {
  std::string* const stored[] = {&_p1Phone, &_p2Phone, &_p3Phone, &_p4Phone, &_p5Phone};
  return *stored[k - 1];
}

void CreateTeamScript::ShowValidation(const std::string& message) {
  if (validationTxt) validationTxt->SetText(message);
  // A newer message never cancels the clear of an older one.
  Invoke("HideValidation", 3);
}

// Stops at the first broken rule and shows its message. The team name is stored at once, the
// players only after every check has passed.
void CreateTeamScript::CheckEntries() {
  const std::string& teamName = TextOf(teamNameTxt);
  if (teamName.empty()) return ShowValidation("Team Name Cannot be Empty");
  _teamName = teamName;

  auto filled = [this](int k) { return !TextOf(NameInput(k)).empty() || !TextOf(PhoneInput(k)).empty(); };
  // The highest slot with any text sets the count, so gaps are caught below: with only players 1
  // and 4 filled in, n is 4 and player 2 is reported. An empty form still counts 2.
  const int n = filled(5) ? 5 : filled(4) ? 4 : filled(3) ? 3 : 2;

  for (int k = 1; k <= n; ++k) {
    const std::string& name = TextOf(NameInput(k));
    const std::string& phone = TextOf(PhoneInput(k));
    const std::string player = "Player " + std::to_string(k);
    if (name.empty() && phone.empty()) return ShowValidation(player + " Details required!");
    if (phone.empty()) return ShowValidation(player + " Phone required!");
    if (name.empty()) return ShowValidation(player + " Name required!");
    if (core::text16::Length16(phone) < kMinPhoneUnits) return ShowValidation(player + " Phone Invalid!");
  }
  // Compares each pair once; three players give 1-2, 1-3 and 2-3. Running after the loop above
  // means no empty phones are compared.
  for (int a = 1; a < n; ++a)
    for (int b = a + 1; b <= n; ++b)
      if (TextOf(PhoneInput(a)) == TextOf(PhoneInput(b)))
        return ShowValidation("Phone Numbers Cannot be same!");

  for (int k = 1; k <= n; ++k) {
    StoredName(k) = TextOf(NameInput(k));
    StoredPhone(k) = TextOf(PhoneInput(k));
  }
  FillDetails(n);
}

// Entry 0 holds the team name and player k uses entries 2k - 1 and 2k, so player 3 fills 5 and 6
// and the array needs 11 entries.
void CreateTeamScript::FillDetails(int pCount) {
  auto set = [this](int i, const std::string& text) {
    if (_teamDetailsText[static_cast<std::size_t>(i)])
      _teamDetailsText[static_cast<std::size_t>(i)]->SetText(text);
  };
  set(0, _teamName);
  for (int k = 1; k <= 5; ++k) {
    set(2 * k - 1, k <= pCount ? StoredName(k) : "MISSING");
    set(2 * k, k <= pCount ? StoredPhone(k) : "MISSING");
  }
  Show(_validatingPanel, true);
  StartCoroutine(ValidateEntries(pCount));
}

engine::Task CreateTeamScript::ValidateEntries(int pCount) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _teamName);
  form.AddField("pCount", std::to_string(pCount));
  // Only phones are sent for validation; the names follow with the creation request.
  for (int k = 1; k <= 5; ++k)
    form.AddField("p" + std::to_string(k) + "Phone", k <= pCount ? StoredPhone(k) : kNA);
  auto request = rt().http().Post(baseUrl + _validate_url, form);
  net::ReplyHandler route = [this, pCount](long status, const std::string& body) {
    // This runs for status 0 as well, so the panel also closes when the transfer breaks off during
    // polling.
    Show(_validatingPanel, false);
    // The summary can be confirmed from the next input on: the
    // count it was validated with must already be the one used.
    _pCount = pCount;
    if (status == 200)
      Show(_teamDetailsPanel, true);
    else
      GetValidationErrorJsonData(body);
  };
  co_await net::PolledExchange(std::move(request), _teamDetailsProgressText, std::move(route));
  co_await engine::NextFrame{};
  // Covers the case where the route was not called, as after a failure seen right at the send.
  _pCount = pCount;
}

void CreateTeamScript::GetValidationErrorJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  // A reply may hold several of these keys; each message replaces the one before, so the last
  // stays visible.
  for (const auto& m : reply.Members()) {
    if (m.key == "TE" || m.key == "p1" || m.key == "p2" || m.key == "p3" || m.key == "p4" || m.key == "p5")
      ShowValidation(m.value.Text());
  }
}

void CreateTeamScript::ConfirmTeamCreate() { CreateTeam(); }

void CreateTeamScript::CreateTeam() {
  Show(_creatingTeamPanel, true);
  // The count is passed by value, so a later change to _pCount does not reach a creation already
  // running.
  StartCoroutine(CreateNewTeam(_pCount));
}

engine::Task CreateTeamScript::CreateNewTeam(int pCount) {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm{};
  form.AddField("TeamName", _teamName);
  form.AddField("pCount", std::to_string(pCount));
  for (int k = 1; k <= 5; ++k) {
    const std::string slot = "p" + std::to_string(k);
    form.AddField(slot + "Name", k <= pCount ? StoredName(k) : kNA);
    form.AddField(slot + "Phone", k <= pCount ? StoredPhone(k) : kNA);
  }
  auto request = rt().http().Post(baseUrl + _createTeam_url, form);
  // The status is ignored because the keys in the body tell success from failure.
  net::ReplyHandler route = [this](long, const std::string& body) { GetTeamCreateJsonData(body); };
  co_await net::PolledExchange(std::move(request), _creatingTeamProgressText, std::move(route));
  co_await engine::NextFrame{};
}

void CreateTeamScript::GetTeamCreateJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  for (const auto& m : reply.Members()) {
    if (m.key == "teamSuccess") {
      // Polling has ended by the time the route runs, so no progress text overwrites this message.
      if (_creatingTeamProgressText) _creatingTeamProgressText->SetText(m.value.Text());
      Show(_infoPanel, true);
      Show(_loginPageBtn, true);
    }
    if (m.key == "teamError") {
      Show(_teamDetailsPanel, false);
      ShowValidation(m.value.Text());
    }
  }
}

}  // namespace team
