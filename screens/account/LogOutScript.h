#pragma once
// Signs the player out: tells the web service, forgets the stored sign-in and
// returns to the login screen.
#include <string>

#include "screens/core/AppContext.h"

namespace core {
class SceneLoaderScript;
}  // namespace core

namespace account {

class LogOutScript : public engine::Controller {
 public:
  LogOutScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "LogOutScript"; }
  void Awake() override;
  void Start() override;

  void Logout();
  void LogoutExit();

  std::string baseUrl;
  std::string logout_url;
  std::string logMobileNo;
  engine::WWWForm form;
  core::UserDataSciptable* userSO;
  core::SceneLoaderScript* _sceneLoader = nullptr;

 private:
  engine::Task LogOutMobileNumber();
};

}  // namespace account
