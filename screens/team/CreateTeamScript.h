#pragma once
// Team registration: a stack of panels over the login form. The entries are checked
// on the device, validated by the web service, confirmed in a summary, then created.
#include <array>
#include <string>

#include "screens/team/TeamForm.h"

namespace team {

class CreateTeamScript : public team::TeamForm {
 public:
  CreateTeamScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "CreateTeamScript"; }

  // Bound to buttons.
  void CheckEntries();
  void ConfirmTeamCreate();

  // Steps.
  void FillDetails(int pCount);
  engine::Task ValidateEntries(int pCount);
  void GetValidationErrorJsonData(const std::string& jsonData);
  void CreateTeam();
  engine::Task CreateNewTeam(int pCount);
  void GetTeamCreateJsonData(const std::string& jsonData);

  engine::InputField* p1NameTxt = nullptr;
  engine::InputField* p2NameTxt = nullptr;
  engine::InputField* p2PhoneTxt = nullptr;
  engine::InputField* p3NameTxt = nullptr;
  engine::InputField* p3PhoneTxt = nullptr;
  engine::InputField* p4NameTxt = nullptr;
  engine::InputField* p4PhoneTxt = nullptr;
  engine::InputField* p5NameTxt = nullptr;
  engine::InputField* p5PhoneTxt = nullptr;
  std::array<engine::Label*, 11> _teamDetailsText{};
  engine::Panel* _noIntPanel = nullptr;

  std::string _p1Name;
  std::string _p2Name, _p2Phone;
  std::string _p3Name, _p3Phone;
  std::string _p4Name, _p4Phone;
  std::string _p5Name, _p5Phone;
  int _pCount = 0;

 private:
  // Slot k (1..5) as the inputs and the checked values hold it.
  engine::InputField* NameInput(int k) const;
  engine::InputField* PhoneInput(int k) const;
  std::string& StoredName(int k);
  std::string& StoredPhone(int k);
  void ShowValidation(const std::string& message);
};

}  // namespace team
