/*
 * Declares the controller for a team of one, whose members keep the request form, the element
 * pointers and the checked values between its steps. The methods mirror those of CreateTeamScript
 * but take no player count, and there are no slot helpers because a single phone field needs none.
 */
#pragma once
// The trial build's team registration: a one-player team, a name and one phone,
// against the test endpoints, with a debug line at every step.
#include <array>
#include <string>

#include "core/AppContext.h"
#include "platform/Http.h"

class CreateTeamTestScript : public platform::Controller {
 public:
  CreateTeamTestScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "CreateTeamTestScript"; }
  void Start() override;

  void CheckEntries();
  void ConfirmTeamCreate();
  void LoginPage();

  void FillDetails();
  platform::Task ValidateEntries();
  void GetValidationErrorJsonData(const std::string& jsonData);
  void CreateTeam();
  platform::Task CreateNewTestTeam();
  void GetTeamCreateJsonData(const std::string& jsonData);
  void HideValidation();

  // Not initialised here, so the constructor has to set it before any use.
  UserDataSciptable* userSO;
  std::string baseUrl;
  std::string _createTeam_url;
  std::string _validate_url;
  platform::WWWForm form;

  platform::Label* validationTxt = nullptr;
  platform::InputField* teamNameTxt = nullptr;
  platform::InputField* p1PhoneTxt = nullptr;
  // The size fits the two values kept below, the team name and the phone.
  std::array<platform::Label*, 2> _teamDetailsText{};
  platform::Panel* _teamCreatePanel = nullptr;
  platform::Panel* _teamDetailsPanel = nullptr;
  platform::Panel* _validatingPanel = nullptr;
  platform::Label* _teamDetailsProgressText = nullptr;
  platform::Panel* _creatingTeamPanel = nullptr;
  platform::Panel* _infoPanel = nullptr;
  platform::Label* _creatingTeamProgressText = nullptr;
  platform::Element* _loginPageBtn = nullptr;

  std::string _teamName;
  std::string _p1Phone;

 private:
  void ShowValidation(const std::string& message);
};
