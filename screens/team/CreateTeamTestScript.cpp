/*
 * Registers a one-player team in two posts to the service: one that validates the entries and,
 * once the user confirms, one that creates the team. CheckEntries stores the checked entries in
 * _teamName and _p1Phone, and both coroutines build their forms from those fields, so the creation
 * sends what was validated even if the inputs have changed since. The replies' JSON member names
 * decide which message or panel appears.
 */
#include "screens/team/CreateTeamTestScript.h"

#include "screens/core/TextUnits.h"
#include "screens/net/Endpoints.h"
#include "screens/net/RequestCycle.h"
#include "engine/Json.h"
#include "engine/Log.h"

namespace team {

using engine::Show;
using engine::TextOf;

CreateTeamTestScript::CreateTeamTestScript(engine::Scene& s, core::AppContext& ctx)
    : TeamForm(s, ctx, net::Endpoints::CreateSPTestTeam, net::Endpoints::ValidateSPTestTeam) {}

void CreateTeamTestScript::ShowValidation(const std::string& message) {
  if (validationTxt) validationTxt->SetText(message);
  // The string must match the name TeamForm's constructor registers; the call blanks the line
  // again after the delay.
  Invoke("HideValidation", 3);
  engine::Log("Validation ERR!!!!!!!!!!!! ");
}

void CreateTeamTestScript::CheckEntries() {
  const std::string& teamName = TextOf(teamNameTxt);
  if (teamName.empty()) return ShowValidation("Name Cannot be Empty");
  // Stored ahead of the phone checks, so a refused phone still leaves the new name here.
  _teamName = teamName;
  const std::string& phone = TextOf(p1PhoneTxt);
  if (phone.empty()) return ShowValidation("Phone required!");
  // A length of 9 is refused; 10 and anything longer goes on to the service.
  if (core::text16::Length16(phone) < 10) return ShowValidation("Player Phone Invalid!");
  engine::Log("Validation Done*********** ");
  _p1Phone = phone;
  FillDetails();
}

void CreateTeamTestScript::FillDetails() {
  if (_teamDetailsText[0]) _teamDetailsText[0]->SetText(_teamName);
  if (_teamDetailsText[1]) _teamDetailsText[1]->SetText(_p1Phone);
  Show(_validatingPanel, true);
  StartCoroutine(ValidateEntries());
}

engine::Task CreateTeamTestScript::ValidateEntries() {
  form = engine::WWWForm{};
  form.AddField("TeamName", _teamName);
  form.AddField("p1Phone", _p1Phone);
  auto request = rt().http().Post(baseUrl + _validate_url, form);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    Show(_validatingPanel, false);
    if (status == 200) {
      engine::Log("Validation Done : " + body);
      Show(_teamDetailsPanel, true);
    } else {
      engine::Log("Validation Error : " + body);
      GetValidationErrorJsonData(body);
    }
  };
  std::function<void(const std::string&)> onError = [](const std::string& error) {
    engine::Log("Error : " + error);
  };
  // The request and both handlers are moved into the exchange, so nothing after this line may use
  // them.
  co_await net::PolledExchange(std::move(request), _teamDetailsProgressText, std::move(route),
                               std::move(onError));
  co_await engine::Seconds{0.1f};
}

void CreateTeamTestScript::GetValidationErrorJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  engine::Log(reply.Text());
  // Each match overwrites the same label: if a reply holds both TE and p1, the later one in member
  // order stays visible.
  for (const auto& m : reply.Members()) {
    if (m.key == "TE" || m.key == "p1" || m.key == "p2" || m.key == "p3" || m.key == "p4" || m.key == "p5") {
      if (validationTxt) validationTxt->SetText(m.value.Text());
      Invoke("HideValidation", 3);
    }
  }
}

void CreateTeamTestScript::ConfirmTeamCreate() {
  engine::Log("Clicked create");
  CreateTeam();
}

void CreateTeamTestScript::CreateTeam() {
  engine::Log("Inside create");
  Show(_creatingTeamPanel, true);
  StartCoroutine(CreateNewTestTeam());
}

engine::Task CreateTeamTestScript::CreateNewTestTeam() {
  engine::Log("Inside create IENum");
  // Starts from an empty form because the validation step left its own fields in this shared
  // member.
  form = engine::WWWForm{};
  form.AddField("TeamName", _teamName);
  form.AddField("p1Phone", _p1Phone);
  auto request = rt().http().Post(baseUrl + _createTeam_url, form);
  // The status only picks the log prefix; the same parser handles success and failure and goes by
  // the body's members.
  net::ReplyHandler route = [this](long status, const std::string& body) {
    engine::Log((status == 200 ? "creation Done : " : "creation Error : ") + body);
    GetTeamCreateJsonData(body);
  };
  std::function<void(const std::string&)> onError = [](const std::string& error) {
    engine::Log("Error : " + error);
  };
  co_await net::PolledExchange(std::move(request), _creatingTeamProgressText, std::move(route),
                               std::move(onError));
  co_await engine::Seconds{0.1f};
}

void CreateTeamTestScript::GetTeamCreateJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  engine::Log(reply.Text());
  for (const auto& m : reply.Members()) {
    if (m.key == "teamSuccess") {
      if (_creatingTeamProgressText) _creatingTeamProgressText->SetText("Success!");
      Show(_infoPanel, true);
      Show(_loginPageBtn, true);
    }
    if (m.key == "teamError") {
      Show(_teamDetailsPanel, false);
      if (validationTxt) validationTxt->SetText(m.value.Text());
      Invoke("HideValidation", 3);
    }
  }
}

}  // namespace team
