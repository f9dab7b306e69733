/*
 * Declares a scene controller that keeps the state of a sign-in in its own fields: addresses, the
 * request form, texts and pointers to the screen's widgets. Both Task methods take no arguments,
 * so what they need has to be in the object before they start. The widget and loader pointers
 * begin as null, while the context is a reference fixed by the constructor.
 */
#pragma once
// The login screen: built-in event values, the registration window by the
// server's clock, the stored sign-in and the sign-in itself.
#include <cstdint>
#include <string>

#include "core/AppContext.h"
#include "net/RequestCycle.h"

// A forward declaration is enough for a pointer; code that calls the loader or casts to it needs
// core/SceneLoaderScript.h.
class SceneLoaderScript;

class LoginScript : public platform::Controller {
 public:
  LoginScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "LoginScript"; }
  void Awake() override;
  void Start() override;

  void LoginBtn();
  void ExitApp();
  void RetryLogin();
  void HideVal();
  void TooManyReqs();

  std::string baseUrl;
  std::string login_url;
  std::string currentTime_URL;
  platform::WWWForm form;
  std::string logMobileNo;
  std::string logPassword;
  std::string loginJsonData;
  platform::InputField* logMobNoTxt = nullptr;
  platform::InputField* logPasswordTxt = nullptr;
  platform::Label* valText = nullptr;
  platform::Label* loginBtnText = nullptr;
  platform::Label* _dataProgressText = nullptr;
  platform::Button* _retryBtn = nullptr;
  platform::Panel* _noIntPanel = nullptr;
  platform::Panel* newAccPanel = nullptr;
  // The new-account button on `newAccPanel`; clickable only while registration is open.
  platform::Button* newAccBtn = nullptr;
  platform::Label* regInfoText = nullptr;
  platform::Panel* loadingPanel = nullptr;
  // Has no initial value here, unlike the other pointers, so the constructor must set it.
  UserDataSciptable* userSO;
  SceneLoaderScript* _sceneLoader = nullptr;
  std::string deviceID;
  std::string currentTime;
  std::int32_t waitTime = 60;
  bool isWaiting = false;

  static constexpr const char* eventID = "1";
  static constexpr const char* eventName = "Zindra 2.0";
  static constexpr const char* eventCity = "VIVAZA";
  // The four times share one zero-padded year-to-second form, so comparing them as text gives the
  // same order as comparing them as times.
  static constexpr const char* eventRST = "2022-12-14 23:59:00";
  static constexpr const char* eventRET = "2022-12-17 23:59:00";
  static constexpr const char* eventEST = "2022-12-18 12:00:00";
  static constexpr const char* eventEET = "2022-12-19 23:59:00";
  static constexpr const char* eventStatus = "Active";

  static const net::CooldownTexts& CooldownTexts();

 private:
  void SetEventDetails();
  platform::Task GetIntCurrentTime();
  void GetTimeJsonData(const std::string& jsonData);
  void CheckRegTime(const std::string& time);
  void RegEnded();
  void StoredSignInDecision();
  void SetUserSoData();
  platform::Task LoginMobileNumber();
  void GetLoginJsonData(const std::string& jsonData);
  void GetLoginErrJsonData(const std::string& jsonData);
  void ShowVal(const std::string& text);
  void SetNewAccClickable(bool on);

  // Held by reference, so the context has to outlive this controller.
  AppContext& ctx_;
};
