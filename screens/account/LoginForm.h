#pragma once
// What the login screen and the trial login screen share: the form, its
// messages, the new-account button and the way home with a stored sign-in.
#include <string>

#include "screens/core/AppContext.h"

class SceneLoaderScript;

namespace account {

class LoginForm : public platform::Controller {
 public:
  LoginForm(platform::Scene& s, AppContext& ctx, std::string loginEndpoint);

  void LoginBtn();
  void ExitApp();
  void HideVal();

  std::string baseUrl;
  std::string login_url;
  platform::WWWForm form;
  std::string logMobileNo;
  std::string logPassword;
  std::string loginJsonData;
  platform::InputField* logMobNoTxt = nullptr;
  platform::InputField* logPasswordTxt = nullptr;
  platform::Label* valText = nullptr;
  platform::Label* loginBtnText = nullptr;
  platform::Panel* newAccPanel = nullptr;
  // The new-account button on `newAccPanel`; clickable only while registration is open.
  platform::Button* newAccBtn = nullptr;
  platform::Label* regInfoText = nullptr;
  platform::Panel* loadingPanel = nullptr;
  UserDataSciptable* userSO;
  SceneLoaderScript* _sceneLoader = nullptr;
  std::string deviceID;
  std::string currentTime;

 protected:
  virtual platform::Task LoginMobileNumber() = 0;
  // With a stored sign-in, straight on to the home screen; otherwise the form shows.
  void StoredSignInDecision();
  void SetUserSoData();
  void GetLoginErrJsonData(const std::string& jsonData);
  void ShowVal(const std::string& text);
  void SetNewAccClickable(bool on);

  AppContext& ctx_;
};

}  // namespace account
