/*
 * Adds to LoginForm a time request, a cooldown for when that request is refused, and its own
 * LoginMobileNumber. The widget pointers start null and nothing in the class assigns them, so they
 * are to be set from outside.
 */
#pragma once
// The login screen: built-in event values, the registration window by the
// server's clock, the stored sign-in and the sign-in itself.
#include <cstdint>
#include <string>

#include "screens/account/LoginForm.h"
#include "screens/net/RequestCycle.h"

namespace account {

class LoginScript : public account::LoginForm {
 public:
  LoginScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "LoginScript"; }
  void Awake() override;
  void Start() override;

  void RetryLogin();
  void TooManyReqs();

  std::string currentTime_URL;
  engine::Label* _dataProgressText = nullptr;
  engine::Button* _retryBtn = nullptr;
  engine::Panel* _noIntPanel = nullptr;
  // Handed to CooldownTick together with isWaiting. The first cooldown text also says 60 seconds,
  // so the two must change together.
  std::int32_t waitTime = 60;
  bool isWaiting = false;

  static constexpr const char* eventID = "1";
  static constexpr const char* eventName = "Zindra 2.0";
  static constexpr const char* eventCity = "VIVAZA";
  // Start of the registration window; with eventRET it spans exactly three days. CheckRegTime
  // reads both back from the record, not from here.
  static constexpr const char* eventRST = "2022-12-14 23:59:00";
  static constexpr const char* eventRET = "2022-12-17 23:59:00";
  static constexpr const char* eventEST = "2022-12-18 12:00:00";
  static constexpr const char* eventEET = "2022-12-19 23:59:00";
  static constexpr const char* eventStatus = "Active";

  static const net::CooldownTexts& CooldownTexts();

 private:
  void SetEventDetails();
  engine::Task GetIntCurrentTime();
  void GetTimeJsonData(const std::string& jsonData);
  void CheckRegTime(const std::string& time);
  void RegEnded();
  engine::Task LoginMobileNumber() override;
  void GetLoginJsonData(const std::string& jsonData);
};

}  // namespace account
