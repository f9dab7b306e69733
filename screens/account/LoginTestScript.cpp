/*
 * Runs the login screen against the test login endpoint and the public time address, logging as it
 * goes. Awake fills the record and, through SetEventDetails, starts the time request; a 200 reply
 * passes through GetTimeJsonData to CheckRegTime and then to StoredSignInDecision. Unlike
 * LoginScript it has no cooldown and neither reads nor writes the stored flag for ended
 * registration, so each Awake asks for the time. The sign-in posts the typed values with the
 * deviceID from Start and loads HomeScene once the reply has been applied.
 */
#include "screens/account/LoginTestScript.h"

#include <cstdio>

#include "screens/account/LoginCommon.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/net/Endpoints.h"
#include "screens/net/RequestCycle.h"
#include "screens/net/ServerTime.h"
#include "engine/Json.h"
#include "engine/Log.h"

namespace account {

namespace {

// Keeps at most seven significant digits: 129540 gives "129540 s", while 12345678 gives
// "1.234568e+07 s".
std::string SecondsText(double s) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.7g s", s);
  return buf;
}

}  // namespace

LoginTestScript::LoginTestScript(engine::Scene& s, core::AppContext& ctx)
    : LoginForm(s, ctx, net::Endpoints::loginUnityTest), currentIntTime_URL(ctx.settings.PublicTimeUrl()) {}

void LoginTestScript::Awake() {
  baseUrl = ctx_.settings.BaseUrl();
  userSO->SetBaseURLSOData(baseUrl);
  userSO->SetResetPassURLSOData(ctx_.settings.ResetPageUrlTest());
  SetEventDetails();
}

void LoginTestScript::Start() {
  deviceID = rt().device().UniqueId();
  userSO->SetDeviceIdSO(deviceID);
  baseUrl = userSO->StringBaseURLSOData();
}

void LoginTestScript::SetEventDetails() {
  account::WriteEventValues(
      {eventID, eventName, eventCity, eventRST, eventRET, eventEST, eventEET, eventStatus}, *userSO);
  account::CopyStoredTeam(rt().prefs(), *userSO);
  // Started last, because CheckRegTime reads the window that the lines above put into the record.
  StartCoroutine(GetIntCurrentTime());
}

engine::Task LoginTestScript::GetIntCurrentTime() {
  auto request = rt().http().Get(currentIntTime_URL);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    if (status == 200) {
      engine::Log("Time Recieved : " + body);
      GetTimeJsonData(body);
    } else {
      engine::Log("TimeFetch Error : " + body);
    }
  };
  std::function<void(const std::string&)> onNetworkError = [](const std::string& error) {
    engine::Log("Error : " + error);
  };
  co_await net::PolledExchange(std::move(request), nullptr, std::move(route), std::move(onNetworkError));
  co_await engine::NextFrame{};
}

// Walks the members in their order. A "time" member is only kept, while "dateTime" is also checked
// against the window; if both occur, the later one stays in currentTime. A reply with neither
// still reaches the stored sign-in.
void LoginTestScript::GetTimeJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  for (const auto& m : reply.Members()) {
    if (m.key == "time") {
      currentTime = m.value.Text();
    } else if (m.key == "dateTime") {
      engine::Log(m.value.Text());
      currentTime = m.value.Text();
      CheckRegTime(currentTime);
    }
  }
  StoredSignInDecision();
}

void LoginTestScript::CheckRegTime(const std::string& time) {
  // References into the record, not copies. They hold through this method because it writes
  // nothing there but the registration status.
  const std::string& start = userSO->StringEventRSTSOData();
  const std::string& end = userSO->StringEventRETSOData();
  // Parsed here for the two log lines only; the decision comes from CheckTimeWindow. The logged
  // difference is positive while the moment lies ahead, and "?" stands for a text that did not
  // parse. At 2022-12-06 12:00:00 the built-in start logs -43200 s and the built-in end 129540 s.
  const auto now = net::ParseDateTime(time), s = net::ParseDateTime(start), e = net::ParseDateTime(end);
  engine::Log("RSTTest : " + start + " | " + time + " -----> " + (now && s ? SecondsText(*s - *now) : "?"));
  engine::Log("RETTest : " + end + " | " + time + " -----> " + (now && e ? SecondsText(*e - *now) : "?"));
  const auto state = net::CheckTimeWindow(time, start, end);
  if (!state) return;
  switch (*state) {
    case net::WindowState::Open:
      engine::Log("Reg has started");
      SetNewAccClickable(true);
      if (regInfoText) regInfoText->SetText(account::kRegOpenText);
      userSO->SetReg_Status_SOData(true);
      // Returns here to skip the closing lines after the switch, which the other three states
      // reach by break.
      return;
    case net::WindowState::NotYetOpen:
      engine::Log("Reg Will Start on");
      if (regInfoText) regInfoText->SetText(account::kRegNotYetText);
      break;
    case net::WindowState::Ended:
      engine::Log("Reg has Ended");
      if (regInfoText) regInfoText->SetText(account::kRegEndedText);
      break;
    // Leaves the text on screen as it was; only the button and the status change below.
    case net::WindowState::AtEnd:
      engine::Log("Reg Not Yet Started");
      break;
  }
  SetNewAccClickable(false);
  userSO->SetReg_Status_SOData(false);
}

engine::Task LoginTestScript::LoginMobileNumber() {
  form = engine::WWWForm();
  form.AddField("Phone", logMobileNo);
  form.AddField("Password", logPassword);
  form.AddField("DeviceID", deviceID);
  auto request = rt().http().Post(baseUrl + login_url, form);
  // The reply body goes to the log; a service that echoed the password must not put it there.
  const std::string secret = logPassword;
  net::AwaitedOptions options;
  options.abort = false;
  options.onNetworkError = [](const std::string& error) { engine::Log("Error : " + error); };
  // The closure holds its own copy of the password as it was sent, so the right text is redacted
  // even if logPassword changes before the reply arrives.
  net::ReplyHandler route = [this, secret](long status, const std::string& body) {
    loginJsonData = body;
    if (status == 200) {
      engine::Log(account::Redacted("Login Success : " + body + " : " + logMobileNo, secret));
      GetLoginJsonData(body);
    } else {
      engine::Log(account::Redacted("Login Error : " + body + " : " + logMobileNo, secret));
      LoginRefused(status, body);
    }
  };
  co_await net::AwaitedExchange(std::move(request), std::move(route), std::move(options));
}

// ReplyReplaces is the level rule here, where LoginScript passes StoredWins. A reply that cannot
// be applied leaves the player on the form.
void LoginTestScript::GetLoginJsonData(const std::string& jsonData) {
  if (!account::ApplyLoginReply(jsonData, *userSO, rt().prefs(), account::LevelRule::ReplyReplaces)) return;
  if (_sceneLoader) _sceneLoader->LoadScene("HomeScene");
}

}  // namespace account
