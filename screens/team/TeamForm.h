#pragma once
// What the team registration and the trial team registration share: the stack
// of panels over the login form, the message line and the way back to sign-in.
#include <string>

#include "screens/core/AppContext.h"
#include "engine/Http.h"

namespace team {

class TeamForm : public engine::Controller {
 public:
  TeamForm(engine::Scene& s, core::AppContext& ctx, std::string createEndpoint, std::string validateEndpoint);
  void Start() override;

  void LoginPage();
  void HideValidation();

  core::UserDataSciptable* userSO;
  std::string baseUrl;
  std::string _createTeam_url;
  std::string _validate_url;
  engine::WWWForm form;

  engine::Label* validationTxt = nullptr;
  engine::InputField* teamNameTxt = nullptr;
  engine::InputField* p1PhoneTxt = nullptr;
  engine::Panel* _teamCreatePanel = nullptr;
  engine::Panel* _teamDetailsPanel = nullptr;
  engine::Panel* _validatingPanel = nullptr;
  engine::Label* _teamDetailsProgressText = nullptr;
  engine::Panel* _creatingTeamPanel = nullptr;
  engine::Panel* _infoPanel = nullptr;
  engine::Label* _creatingTeamProgressText = nullptr;
  engine::Element* _loginPageBtn = nullptr;

  std::string _teamName;
  std::string _p1Phone;
};

}  // namespace team
