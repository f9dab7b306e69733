#pragma once
// The event lobby on the home screen: the greeting, the team picture and the
// Enter Hunt button, open to the captain while the event runs by the server's clock.
#include <string>

#include "screens/core/AppContext.h"
#include "screens/core/SceneLoaderScript.h"

class EventManagerScript : public platform::Controller {
 public:
  EventManagerScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "EventManagerScript"; }
  void Awake() override;
  void Start() override;

  void EnterEvent();
  platform::Task GetIntCurrentTime();
  void GetTimeJsonData(const std::string& jsonData);
  void CheckEventTime(const std::string& currentTime);
  void TooManyReqs();
  void HideInfo();
  void DataLoaded();
  void RetryLogin();

  platform::Button* _enterHuntBtn = nullptr;
  platform::Panel* _fetchDataPanel = nullptr;
  platform::Panel* _eventPanel = nullptr;
  platform::Panel* _noIntPanel = nullptr;
  platform::Image* _eventregStatusPanel = nullptr;
  std::string regOff = "ui/reg_off";
  std::string regOn = "ui/reg_on";
  platform::Label* _pNameText = nullptr;
  platform::Label* _dataProgressText = nullptr;
  platform::Label* _eventInfoText = nullptr;
  UserDataSciptable* userSO;
  SceneLoaderScript* _sceneLoader = nullptr;

  std::string baseUrl;
  std::string currentTime_URL;
  std::string currentTime;
  int waitTime = 60;
  bool isWaiting = false;

 private:
  void Info(const std::string& text) const;
  AppContext& ctx_;
};
