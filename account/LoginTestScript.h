/*
 * Declares a sign-in controller shaped like LoginScript but separate from it, with no shared base
 * beyond platform::Controller, so a change to one does not reach the other. It declares no
 * cooldown fields, retry button or stored sign-in step. Its state lies in its own fields, since
 * its Task methods take no arguments.
 */
#pragma once
// The login screen of trial builds: its own event values, the public time
// service and the test login endpoint, with a debug line at each step.
#include <string>

#include "core/AppContext.h"

class SceneLoaderScript;

class LoginTestScript : public platform::Controller {
 public:
  LoginTestScript(platform::Scene& s, AppContext& ctx);
  const char* ClassName() const override { return "LoginTestScript"; }
  void Awake() override;
  void Start() override;

  void LoginBtn();
  void ExitApp();
  void HideVal();

  std::string baseUrl;
  std::string login_url;
  std::string currentIntTime_URL;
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
  // Uninitialised until the constructor sets it; the other pointers start as null.
  UserDataSciptable* userSO;
  SceneLoaderScript* _sceneLoader = nullptr;
  std::string deviceID;
  std::string currentTime;

 private:
  static constexpr const char* eventID = "1";
  static constexpr const char* eventName = "Zindra 2.0";
  static constexpr const char* eventCity = "VIVAZA";
  // These values are compiled in, so moving a window means a rebuild. They are not in ascending
  // order: eventEST is earlier than eventRST here, while in LoginScript it comes after eventRET.
  static constexpr const char* eventRST = "2022-12-06 00:00:00";
  static constexpr const char* eventRET = "2022-12-07 23:59:00";
  static constexpr const char* eventEST = "2022-12-05 12:00:00";
  static constexpr const char* eventEET = "2022-12-19 17:00:00";
  static constexpr const char* eventStatus = "Active";

  void SetEventDetails();
  platform::Task GetIntCurrentTime();
  void GetTimeJsonData(const std::string& jsonData);
  void CheckRegTime(const std::string& time);
  void SetUserSoData();
  platform::Task LoginMobileNumber();
  void GetLoginJsonData(const std::string& jsonData);
  void GetLoginErrJsonData(const std::string& jsonData);
  void ShowVal(const std::string& text);
  void SetNewAccClickable(bool on);

  AppContext& ctx_;
};
