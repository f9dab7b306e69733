#pragma once
// The event lobby on the home screen: the greeting, the team picture and the
// Enter Hunt button, open to the captain while the event runs by the server's clock.
#include <string>

#include "screens/core/AppContext.h"
#include "screens/core/SceneLoaderScript.h"

namespace hunt {

class EventManagerScript : public engine::Controller {
 public:
  EventManagerScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "EventManagerScript"; }
  void Awake() override;
  void Start() override;

  void EnterEvent();
  engine::Task GetIntCurrentTime();
  void GetTimeJsonData(const std::string& jsonData);
  void CheckEventTime(const std::string& currentTime);
  void TooManyReqs();
  void HideInfo();
  void DataLoaded();
  void RetryLogin();

  engine::Button* _enterHuntBtn = nullptr;
  engine::Panel* _fetchDataPanel = nullptr;
  engine::Panel* _eventPanel = nullptr;
  engine::Panel* _noIntPanel = nullptr;
  engine::Image* _eventregStatusPanel = nullptr;
  std::string regOff = "ui/reg_off";
  std::string regOn = "ui/reg_on";
  engine::Label* _pNameText = nullptr;
  engine::Label* _dataProgressText = nullptr;
  engine::Label* _eventInfoText = nullptr;
  core::UserDataSciptable* userSO;
  core::SceneLoaderScript* _sceneLoader = nullptr;

  std::string baseUrl;
  std::string currentTime_URL;
  std::string currentTime;
  int waitTime = 60;
  bool isWaiting = false;

 private:
  void Info(const std::string& text) const;
  core::AppContext& ctx_;
};

}  // namespace hunt
