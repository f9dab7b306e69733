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

namespace hunt {

class LevelManagerScript : public engine::Controller {
 public:
  LevelManagerScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "LevelManagerScript"; }
  void Start() override;

  void SetMapDetails();
  void FetchCurrentLevel();
  engine::Task FetchTeamLevel(std::string teamName);
  void GetTeamLevelJsonData(const std::string& jsonData);
  void FetchRiddle();
  engine::Task FetchLevelRiddle(std::string capId, std::string curLvl);
  void GetRiddleJsonData(const std::string& jsonData);
  void HuntRiddle();
  std::string GetOffRiddle(int Unit, int cl);
  // GetOffRiddle for the captain's unit and `currentLevel`.
  std::string ChooseBuiltInRiddle();
  engine::Task DownloadImage(std::string MediaUrl);
  void RefreshLevel();
  void ScanCode();
  void RetryLogin();

  static constexpr int kLevelCount = 10;
  std::vector<engine::Image*> _levelPoints;  // index 0 = level 1
  engine::Element* _currentPoint = nullptr;
  engine::Label* _teamNameText = nullptr;
  engine::Label* _currentLevelText = nullptr;
  engine::Panel* _riddlePanel = nullptr;
  engine::Image* _riddleImage = nullptr;
  engine::Panel* _riddleDownloadPanel = nullptr;
  engine::Label* _rImageDownloadProgressText = nullptr;
  engine::Button* _scanBtn = nullptr;
  engine::Button* _codeBtn = nullptr;
  engine::Button* _refreshBtn = nullptr;
  engine::Element* _huntCompleteText = nullptr;
  engine::Panel* _congoPanel = nullptr;
  engine::Panel* _noIntPanel = nullptr;
  engine::Image* _xComplete = nullptr;
  core::UserDataSciptable* userSO;
  core::SceneLoaderScript* _sceneLoader = nullptr;

  std::string baseUrl;
  std::string _fetchTeamLevel_url = net::Endpoints::getTeamcurrentlevelUnity;
  std::string _fetchRiddle_url = net::Endpoints::sendRiddle;
  engine::WWWForm form;
  std::string currentLevel;
  int cl = 0;
  bool _huntComplete = false;
  bool l3u0Generated = false;
  std::string l3u0GeneratedImg;
  std::string imgName;
};

}  // namespace hunt
