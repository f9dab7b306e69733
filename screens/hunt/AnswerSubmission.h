#pragma once
// What both answer screens do once an answer has matched: report the solved
// level (from level 3 on), move the team on and go back to the level map.
#include <string>

#include "screens/core/AppContext.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/net/Endpoints.h"
#include "engine/Http.h"

class AnswerSubmission : public platform::Controller {
 public:
  AnswerSubmission(platform::Scene& s, AppContext& ctx);

  void UpdateLevel();
  platform::Task UpdateCurrentLevel(std::string Current_level, std::string Name);
  void NextPreLevel();
  void NextLevel();
  void ExitBack();
  void HideValidation();
  void TooManyReqs();
  void RetryLogin();
  // A report is in flight, or the last one was lost on the network: the retry is
  // this screen's, not a reload of the scene.
  bool ReportUnsettled() const { return reporting_ || reportLost_; }

  platform::Panel* _noIntPanel = nullptr;
  UserDataSciptable* userSO;
  SceneLoaderScript* _sceneLoader = nullptr;

  std::string baseUrl;
  std::string _updateLevel_url = Endpoints::insertLevelData;
  platform::WWWForm form;
  int waitTime = 60;
  bool isWaiting = false;

 protected:
  // How one screen differs: its own label, buttons and refusal text.
  struct ScreenParts {
    platform::Label* message;
    platform::Button* answerBtn;
    platform::Button* leaveBtn;
    const char* refusal;
    bool updateHidesButtons;
  };
  virtual ScreenParts Parts() const = 0;
  void Say(const std::string& text) const;

  AppContext& ctx_;

 private:
  bool reporting_ = false;
  bool reportLost_ = false;
};
