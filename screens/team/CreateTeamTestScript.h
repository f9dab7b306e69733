#pragma once
// The trial build's team registration: a one-player team, a name and one phone,
// against the test endpoints, with a debug line at every step.
#include <array>
#include <string>

#include "screens/team/TeamForm.h"

class CreateTeamTestScript : public team::TeamForm {
 public:
  CreateTeamTestScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "CreateTeamTestScript"; }

  void CheckEntries();
  void ConfirmTeamCreate();

  void FillDetails();
  platform::Task ValidateEntries();
  void GetValidationErrorJsonData(const std::string& jsonData);
  void CreateTeam();
  platform::Task CreateNewTestTeam();
  void GetTeamCreateJsonData(const std::string& jsonData);

  std::array<platform::Label*, 2> _teamDetailsText{};

 private:
  void ShowValidation(const std::string& message);
};
