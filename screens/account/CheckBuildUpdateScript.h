#pragma once
// The splash screen's build check: only the build the web service names as
// current goes on to the login screen.
#include <cstdint>
#include <string>

#include "screens/core/AppContext.h"
#include "screens/net/RequestCycle.h"

namespace core {
class SceneLoaderScript;
}  // namespace core

namespace account {

class CheckBuildUpdateScript : public engine::Controller {
 public:
  CheckBuildUpdateScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "CheckBuildUpdateScript"; }
  void Awake() override;
  void Start() override;

  void RetryLogin();
  void TooManyReqs();

  std::string baseUrl;
  std::string buildVersion_url;
  static constexpr std::int32_t _currentBuildVersion = 3;
  std::int32_t _updateVersion = 0;
  engine::Panel* _updateBuildPanel = nullptr;
  engine::Panel* _noIntPanel = nullptr;
  engine::Button* _retryBtn = nullptr;
  engine::Button* _updateBtn = nullptr;
  engine::Label* versionText = nullptr;
  core::UserDataSciptable* userSO;
  core::SceneLoaderScript* _sceneLoader = nullptr;
  std::int32_t waitTime = 60;
  bool isWaiting = false;

  static const net::CooldownTexts& CooldownTexts();

 private:
  engine::Task GetBuildVersion();
  void GetVersionData(const std::string& jsonData);

  core::AppContext& ctx_;
};

}  // namespace account
