#pragma once
// The trial build's team registration: a one-player team, a name and one phone,
// against the test endpoints, with a debug line at every step.
#include <array>
#include <string>

#include "screens/team/TeamForm.h"

namespace team {

class CreateTeamTestScript : public team::TeamForm {
 public:
  CreateTeamTestScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "CreateTeamTestScript"; }

  void CheckEntries();
  void ConfirmTeamCreate();

  void FillDetails();
  engine::Task ValidateEntries();
  void GetValidationErrorJsonData(const std::string& jsonData);
  void CreateTeam();
  engine::Task CreateNewTestTeam();
  void GetTeamCreateJsonData(const std::string& jsonData);

  std::array<engine::Label*, 2> _teamDetailsText{};

 private:
  void ShowValidation(const std::string& message);
};

}  // namespace team
