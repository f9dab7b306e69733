#pragma once
// The home screen's team: the profile every player sees, the captain's roster edit
// with its whole-roster check, and the change or removal of one player at a time.
#include <array>
#include <string>

#include "screens/core/AppContext.h"
#include "engine/Http.h"

namespace team {

class TeamManagerScript : public engine::Controller {
 public:
  TeamManagerScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "TeamManagerScript"; }
  void Start() override;

  // Profile and roster edit.
  void SetTeamData();
  void TeamProfilePanel();
  void HideInfo();
  void EditTeamPanel();
  void ChangePlayer2();
  void RemovePlayer3();
  void RemovePlayer4();
  void RemovePlayer5();
  void ValidateNewTeam();
  void HideValidation();
  void FillDetails(int pCount);
  engine::Task ValidateNewTeamData(int pCount);
  void GetValidationJsonData(const std::string& jsonData);
  void GetValidationErrorJsonData(const std::string& jsonData);
  engine::Task HideValidationText(engine::Label* textVal, float t, engine::Panel* pPanel);
  void TooManyReqs();

  // One player at a time.
  void PlayerEditor(engine::Panel* editorPanel);
  void PlayerValidate(int playerPos);
  engine::Task ValidatePlayer(std::string teamPos, std::string pName, std::string pPhone,
                                std::string oldPhone, std::string delStatus, engine::Label* valTxt,
                                engine::Panel* pPanel, int panelID);
  void GetPlayerValidationJsonData(const std::string& jsonData, const std::string& pName,
                                   const std::string& pPhone, engine::Label* valText,
                                   engine::Panel* pPanel, int panelID);
  void GetPlayerValidationErrorJsonData(const std::string& jsonData, engine::Label* valText);
  void DeletePlayer(int playerPos);
  engine::Task DelPlayer(std::string teamPos, std::string pPhone, int playerPos);
  void SetUserSO(int playerPos);

  static constexpr const char* _noChange = "no changes made";
  static constexpr const char* _noPlayer = "No Player Found";
  static constexpr const char* _existNoTeam = "Exists No Team";

  core::UserDataSciptable* userSO;
  std::string baseUrl;
  std::string _Tname;
  std::string _p1name, _p1phone, _p2name, _p2phone, _p3name, _p3phone, _p4name, _p4phone, _p5name, _p5phone;
  std::string _p2nameEdited, _p2phoneEdited, _p3nameEdited, _p3phoneEdited;
  std::string _p4nameEdited, _p4phoneEdited, _p5nameEdited, _p5phoneEdited;
  std::string p2Val, p3Val, p4Val, p5Val, pCountVal;
  std::string p2ValErr, p3ValErr, p4ValErr, p5ValErr;
  std::string _validateNewTeam_url;
  std::string _editTeam_url;
  std::string _edit_delPlayer_url;
  bool _setUserSO = false;
  engine::WWWForm form;
  int waitTime = 60;
  bool isWaiting = false;

  // Profile.
  engine::Panel* _teamManagePanel = nullptr;
  engine::Label* _teamNameTxt = nullptr;
  engine::Label *_p1NameTxt = nullptr, *_p1PhoneTxt = nullptr, *_p2NameTxt = nullptr,
                  *_p2PhoneTxt = nullptr;
  engine::Label *_p3NameTxt = nullptr, *_p3PhoneTxt = nullptr, *_p4NameTxt = nullptr,
                  *_p4PhoneTxt = nullptr;
  engine::Label *_p5NameTxt = nullptr, *_p5PhoneTxt = nullptr;
  engine::Element* _teamEditBtn = nullptr;
  engine::Label* _eventInfoText = nullptr;

  // Roster edit.
  engine::Panel* _teamEditPanel = nullptr;
  engine::InputField* _teamNameEditTxt = nullptr;
  engine::InputField *_p1NameEditTxt = nullptr, *_p1PhoneEditTxt = nullptr;
  engine::InputField *_p2NameEditTxt = nullptr, *_p2PhoneEditTxt = nullptr;
  engine::InputField *_p3NameEditTxt = nullptr, *_p3PhoneEditTxt = nullptr;
  engine::InputField *_p4NameEditTxt = nullptr, *_p4PhoneEditTxt = nullptr;
  engine::InputField *_p5NameEditTxt = nullptr, *_p5PhoneEditTxt = nullptr;
  engine::Element* _p2EditBtn = nullptr;
  engine::Element *_p3RemoveBtn = nullptr, *_p4RemoveBtn = nullptr, *_p5RemoveBtn = nullptr;
  engine::Element *_p3EditBtn = nullptr, *_p4EditBtn = nullptr, *_p5EditBtn = nullptr;
  engine::Label* validationTxt = nullptr;
  engine::Panel* _confirmEditPanel = nullptr;
  engine::Panel* _validatingPanel = nullptr;
  engine::Label* _teamDetailsProgressText = nullptr;
  engine::Panel* _confirmTeamEditDetailsPanel = nullptr;
  std::array<engine::Label*, 11> _teamDetailsText{};
  engine::Panel* _noIntPanel = nullptr;
  engine::Label* _tooManyText = nullptr;

  // Single-player editors.
  engine::Panel *_p2EditPanel = nullptr, *_p3EditPanel = nullptr, *_p4EditPanel = nullptr,
                  *_p5EditPanel = nullptr;
  engine::InputField *_p2NewName = nullptr, *_p2NewPhone = nullptr, *_p3NewName = nullptr,
                       *_p3NewPhone = nullptr;
  engine::InputField *_p4NewName = nullptr, *_p4NewPhone = nullptr, *_p5NewName = nullptr,
                       *_p5NewPhone = nullptr;
  engine::Label *_p2validationTxt = nullptr, *_p3validationTxt = nullptr, *_p4validationTxt = nullptr,
                  *_p5validationTxt = nullptr;

 private:
  // Slot k as the controller holds it: copies of the record, the edit panel's fields, the editors.
  struct Slot {
    std::string* name;
    std::string* phone;
    std::string* nameEdited;
    std::string* phoneEdited;
    engine::InputField** nameEdit;
    engine::InputField** phoneEdit;
    engine::Label** profileName;
    engine::Label** profilePhone;
    engine::Element** removeBtn;
    engine::Panel** editPanel;
    engine::InputField** newName;
    engine::InputField** newPhone;
    engine::Label** valTxt;
    std::string* val;
    std::string* valErr;
  };
  Slot SlotOf(int k);
  void StartCooldownOn(long status);
  void ShowRosterMessage(const std::string& message);
};

}  // namespace team
