/*
 * Declares the controller that carries a registration of up to five players from the typed fields
 * to the service. Members hold what has to last from one step to the next: the request form, the
 * checked values and the player count. ValidateEntries and CreateNewTeam return a platform::Task,
 * and each is paired with a method that takes JSON text.
 */
#pragma once
// Team registration: a stack of panels over the login form. The entries are checked
// on the device, validated by the web service, confirmed in a summary, then created.
#include <array>
#include <string>

#include "core/AppContext.h"
#include "platform/Http.h"

class CreateTeamScript : public platform::Controller {
 public:
  CreateTeamScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "CreateTeamScript"; }
  void Start() override;

  // Bound to buttons.
  void CheckEntries();
  void ConfirmTeamCreate();
  void LoginPage();

  // Steps.
  void FillDetails(int pCount);
  platform::Task ValidateEntries(int pCount);
  void GetValidationErrorJsonData(const std::string& jsonData);
  void CreateTeam();
  platform::Task CreateNewTeam(int pCount);
  void GetTeamCreateJsonData(const std::string& jsonData);
  void HideValidation();

  // Has no initialiser, unlike the element pointers below, so the constructor has to set it before
  // anything reads it.
  UserDataSciptable* userSO;
  std::string baseUrl;
  std::string _createTeam_url;
  std::string _validate_url;
  platform::WWWForm form;

  platform::Label* validationTxt = nullptr;
  platform::InputField* teamNameTxt = nullptr;
  platform::InputField* p1NameTxt = nullptr;
  platform::InputField* p1PhoneTxt = nullptr;
  platform::InputField* p2NameTxt = nullptr;
  platform::InputField* p2PhoneTxt = nullptr;
  platform::InputField* p3NameTxt = nullptr;
  platform::InputField* p3PhoneTxt = nullptr;
  platform::InputField* p4NameTxt = nullptr;
  platform::InputField* p4PhoneTxt = nullptr;
  platform::InputField* p5NameTxt = nullptr;
  platform::InputField* p5PhoneTxt = nullptr;
  // The size fits one team name plus a name and a phone for each of five players: 1 + 5 * 2 = 11.
  std::array<platform::Label*, 11> _teamDetailsText{};
  platform::Panel* _teamCreatePanel = nullptr;
  platform::Panel* _teamDetailsPanel = nullptr;
  platform::Panel* _validatingPanel = nullptr;
  platform::Label* _teamDetailsProgressText = nullptr;
  platform::Panel* _creatingTeamPanel = nullptr;
  platform::Panel* _infoPanel = nullptr;
  platform::Label* _creatingTeamProgressText = nullptr;
  platform::Element* _loginPageBtn = nullptr;
  platform::Panel* _noIntPanel = nullptr;

  std::string _teamName;
  std::string _p1Name, _p1Phone;
  std::string _p2Name, _p2Phone;
  std::string _p3Name, _p3Phone;
  std::string _p4Name, _p4Phone;
  std::string _p5Name, _p5Phone;
  int _pCount = 0;

 private:
  // Slot k (1..5) as the inputs and the checked values hold it.
  platform::InputField* NameInput(int k) const;
  platform::InputField* PhoneInput(int k) const;
  // Returns a reference, so a caller can write the slot's value through it as well as read it; k
  // counts from 1, not 0.
  std::string& StoredName(int k);
  std::string& StoredPhone(int k);
  void ShowValidation(const std::string& message);
};
