#pragma once
// What the login screen and the trial login screen share: the form, its
// messages, the new-account button and the way home with a stored sign-in.
#include <string>

#include "screens/core/AppContext.h"

namespace core {
class SceneLoaderScript;
}  // namespace core

namespace account {

class LoginForm : public engine::Controller {
 public:
  LoginForm(engine::Scene& s, core::AppContext& ctx, std::string loginEndpoint);

  void LoginBtn();
  void ExitApp();
  void HideVal();

  std::string baseUrl;
  std::string login_url;
  engine::WWWForm form;
  std::string logMobileNo;
  std::string logPassword;
  std::string loginJsonData;
  engine::InputField* logMobNoTxt = nullptr;
  engine::InputField* logPasswordTxt = nullptr;
  engine::Label* valText = nullptr;
  engine::Label* loginBtnText = nullptr;
  engine::Panel* newAccPanel = nullptr;
  // The new-account button on `newAccPanel`; clickable only while registration is open.
  engine::Button* newAccBtn = nullptr;
  engine::Label* regInfoText = nullptr;
  engine::Panel* loadingPanel = nullptr;
  core::UserDataSciptable* userSO;
  core::SceneLoaderScript* _sceneLoader = nullptr;
  std::string deviceID;
  std::string currentTime;

 protected:
  virtual engine::Task LoginMobileNumber() = 0;
  // With a stored sign-in, straight on to the home screen; otherwise the form shows.
  void StoredSignInDecision();
  void SetUserSoData();
  void GetLoginErrJsonData(const std::string& jsonData);
  // A login reply other than 200: on a busy service's (503) the screen waits and signs in again
  // by itself; any other refusal shows its message.
  void LoginRefused(long status, const std::string& jsonData);
  void ShowVal(const std::string& text);
  void SetNewAccClickable(bool on);

  core::AppContext& ctx_;

 private:
  void RetryBusyLogin();
  int busyInARow_ = 0;
  bool busyRetryPending_ = false;
};

}  // namespace account
