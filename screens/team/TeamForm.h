#pragma once
// What the team registration and the trial team registration share: the stack
// of panels over the login form, the message line and the way back to sign-in.
#include <string>

#include "screens/core/AppContext.h"
#include "engine/Http.h"

namespace team {

class TeamForm : public platform::Controller {
 public:
  TeamForm(platform::Scene& s, AppContext& ctx, std::string createEndpoint, std::string validateEndpoint);
  void Start() override;

  void LoginPage();
  void HideValidation();

  UserDataSciptable* userSO;
  std::string baseUrl;
  std::string _createTeam_url;
  std::string _validate_url;
  platform::WWWForm form;

  platform::Label* validationTxt = nullptr;
  platform::InputField* teamNameTxt = nullptr;
  platform::InputField* p1PhoneTxt = nullptr;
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
};

}  // namespace team
