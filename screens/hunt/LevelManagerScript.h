#pragma once
// The level map: the team's level on a path of ten points, the riddle of the
// level (built in for levels 1 to 3, from the service from level 4 on) and the
// way to the answer screens.
#include <string>
#include <vector>

#include "screens/core/AppContext.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/net/Endpoints.h"
#include "engine/Http.h"

class LevelManagerScript : public platform::Controller {
 public:
  LevelManagerScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "LevelManagerScript"; }
  void Start() override;

  void SetMapDetails();
  void FetchCurrentLevel();
  platform::Task FetchTeamLevel(std::string teamName);
  void GetTeamLevelJsonData(const std::string& jsonData);
  void FetchRiddle();
  platform::Task FetchLevelRiddle(std::string capId, std::string curLvl);
  void GetRiddleJsonData(const std::string& jsonData);
  void HuntRiddle();
  std::string GetOffRiddle(int Unit, int cl);
  // GetOffRiddle for the captain's unit and `currentLevel`.
  std::string ChooseBuiltInRiddle();
  platform::Task DownloadImage(std::string MediaUrl);
  void RefreshLevel();
  void ScanCode();
  void RetryLogin();

  static constexpr int kLevelCount = 10;
  std::vector<platform::Image*> _levelPoints;  // index 0 = level 1
  platform::Element* _currentPoint = nullptr;
  platform::Label* _teamNameText = nullptr;
  platform::Label* _currentLevelText = nullptr;
  platform::Panel* _riddlePanel = nullptr;
  platform::Image* _riddleImage = nullptr;
  platform::Panel* _riddleDownloadPanel = nullptr;
  platform::Label* _rImageDownloadProgressText = nullptr;
  platform::Button* _scanBtn = nullptr;
  platform::Button* _codeBtn = nullptr;
  platform::Button* _refreshBtn = nullptr;
  platform::Element* _huntCompleteText = nullptr;
  platform::Panel* _congoPanel = nullptr;
  platform::Panel* _noIntPanel = nullptr;
  platform::Image* _xComplete = nullptr;
  UserDataSciptable* userSO;
  SceneLoaderScript* _sceneLoader = nullptr;

  std::string baseUrl;
  std::string _fetchTeamLevel_url = Endpoints::getTeamcurrentlevelUnity;
  std::string _fetchRiddle_url = Endpoints::sendRiddle;
  platform::WWWForm form;
  std::string currentLevel;
  int cl = 0;
  bool _huntComplete = false;
  bool l3u0Generated = false;
  std::string l3u0GeneratedImg;
  std::string imgName;
};
