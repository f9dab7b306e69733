#pragma once
// The login screen of trial builds: its own event values, the public time
// service and the test login endpoint, with a debug line at each step.
#include <string>

#include "screens/account/LoginForm.h"

namespace account {

class LoginTestScript : public account::LoginForm {
 public:
  LoginTestScript(engine::Scene& s, core::AppContext& ctx);
  const char* ClassName() const override { return "LoginTestScript"; }
  void Awake() override;
  void Start() override;

  std::string currentIntTime_URL;

 private:
  static constexpr const char* eventID = "1";
  static constexpr const char* eventName = "Zindra 2.0";
  static constexpr const char* eventCity = "VIVAZA";
  static constexpr const char* eventRST = "2022-12-06 00:00:00";
  static constexpr const char* eventRET = "2022-12-07 23:59:00";
  static constexpr const char* eventEST = "2022-12-05 12:00:00";
  static constexpr const char* eventEET = "2022-12-19 17:00:00";
  static constexpr const char* eventStatus = "Active";

  void SetEventDetails();
  engine::Task GetIntCurrentTime();
  void GetTimeJsonData(const std::string& jsonData);
  void CheckRegTime(const std::string& time);
  engine::Task LoginMobileNumber() override;
  void GetLoginJsonData(const std::string& jsonData);
};

}  // namespace account
