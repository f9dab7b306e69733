#pragma once
// What both answer screens do once an answer has matched: report the solved
// level (from level 3 on), move the team on and go back to the level map.
#include <string>

#include "screens/core/AppContext.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/net/Endpoints.h"
#include "engine/Http.h"

namespace hunt {

class AnswerSubmission : public engine::Controller {
 public:
  AnswerSubmission(engine::Scene& s, core::AppContext& ctx);

  void UpdateLevel();
  engine::Task UpdateCurrentLevel(std::string Current_level, std::string Name);
  void NextPreLevel();
  void NextLevel();
  void ExitBack();
  void HideValidation();
  void TooManyReqs();
  void RetryLogin();
  // A report is in flight, or the last one was lost on the network: the retry is
  // this screen's, not a reload of the scene.
  bool ReportUnsettled() const { return reporting_ || reportLost_; }

  engine::Panel* _noIntPanel = nullptr;
  core::UserDataSciptable* userSO;
  core::SceneLoaderScript* _sceneLoader = nullptr;

  std::string baseUrl;
  std::string _updateLevel_url = net::Endpoints::insertLevelData;
  engine::WWWForm form;
  int waitTime = 60;
  bool isWaiting = false;

 protected:
  // How one screen differs: its own label, buttons and refusal text.
  struct ScreenParts {
    engine::Label* message;
    engine::Button* answerBtn;
    engine::Button* leaveBtn;
    const char* refusal;
    bool updateHidesButtons;
  };
  virtual ScreenParts Parts() const = 0;
  void Say(const std::string& text) const;

  core::AppContext& ctx_;

 private:
  bool reporting_ = false;
  bool reportLost_ = false;
};

}  // namespace hunt
