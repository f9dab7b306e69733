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

  // One of the roster's five places, 1 (the captain) to 5, as the controller holds it. The
  // automation and the layouts name its parts by the place's number: `_p2name` is place 2's
  // name, `_p3RemoveBtn` its remove button, `p4Val` its check outcome, and so on.
  struct Place {
    std::string name, phone;              // _pKname, _pKphone: copies of the record
    std::string nameEdited, phoneEdited;  // _pKnameEdited, _pKphoneEdited (2 to 5): the entries checked
    std::string val, valErr;              // pKVal, pKValErr (2 to 5): the check's outcome texts
    // Profile.
    engine::Label* nameTxt = nullptr;   // _pKNameTxt
    engine::Label* phoneTxt = nullptr;  // _pKPhoneTxt
    // Roster edit.
    engine::InputField* nameEditTxt = nullptr;   // _pKNameEditTxt
    engine::InputField* phoneEditTxt = nullptr;  // _pKPhoneEditTxt
    engine::Element* editBtn = nullptr;    // _pKEditBtn (2: "Replace"; 3 to 5: opens the editor)
    engine::Element* removeBtn = nullptr;  // _pKRemoveBtn (3 to 5)
    // Single-player editor (2 to 5).
    engine::Panel* editPanel = nullptr;          // _pKEditPanel
    engine::InputField* newName = nullptr;       // _pKNewName
    engine::InputField* newPhone = nullptr;      // _pKNewPhone
    engine::Label* validationTxt = nullptr;      // _pKvalidationTxt
  };
  Place& PlaceOf(int k) { return places.at(static_cast<std::size_t>(k - 1)); }
  const Place& PlaceOf(int k) const { return places.at(static_cast<std::size_t>(k - 1)); }

  core::UserDataSciptable* userSO;
  std::string baseUrl;
  std::string _Tname;
  std::array<Place, 5> places;
  std::string pCountVal;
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
  engine::Element* _teamEditBtn = nullptr;
  engine::Label* _eventInfoText = nullptr;

  // Roster edit.
  engine::Panel* _teamEditPanel = nullptr;
  engine::InputField* _teamNameEditTxt = nullptr;
  engine::Label* validationTxt = nullptr;
  engine::Panel* _confirmEditPanel = nullptr;
  engine::Panel* _validatingPanel = nullptr;
  engine::Label* _teamDetailsProgressText = nullptr;
  engine::Panel* _confirmTeamEditDetailsPanel = nullptr;
  std::array<engine::Label*, 11> _teamDetailsText{};
  engine::Panel* _noIntPanel = nullptr;
  engine::Label* _tooManyText = nullptr;

 private:
  // Empties place k's fields in the roster edit and hides its remove button.
  void ClearPlace(int k);
  void StartCooldownOn(long status);
  void ShowRosterMessage(const std::string& message);
};

}  // namespace team
