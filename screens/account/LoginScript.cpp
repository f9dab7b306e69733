/*
 * Runs the login screen from waking to the move to HomeScene. Awake fills the shared user record
 * with addresses, event values and the stored team, then either closes registration from a stored
 * flag or asks the time service, whose reply sets the registration button and text. The flag path
 * ends in StoredSignInDecision, and so does the time path when the service answers 200. A typed
 * sign-in goes out separately as a form post that carries the deviceID set in Start; its reply
 * either fills the record and loads HomeScene or goes to LoginRefused.
 */
#include "screens/account/LoginScript.h"

#include "screens/account/LoginCommon.h"
#include "screens/core/PrefKeys.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/net/Endpoints.h"
#include "screens/net/ServerTime.h"
#include "engine/Json.h"

namespace account {

LoginScript::LoginScript(engine::Scene& s, core::AppContext& ctx)
    : LoginForm(s, ctx, net::Endpoints::loginUnity), currentTime_URL(ctx.settings.CurrentTimeUrl()) {
  // InvokeRepeating and CancelInvoke name their target by text, so this text must stay equal to
  // the one they pass.
  Method("TooManyReqs", [this] { TooManyReqs(); });
}

const net::CooldownTexts& LoginScript::CooldownTexts() {
  static const net::CooldownTexts texts{"Too Many Tries,\n Try Again after 60 Seconds.",
                                        "Too Many Tries,\n Try Again after ", " Seconds.", "0.0%", true};
  return texts;
}

void LoginScript::Awake() {
  baseUrl = ctx_.settings.BaseUrl();
  userSO->SetBaseURLSOData(baseUrl);
  baseUrl = userSO->StringBaseURLSOData();
  userSO->SetResetPassURLSOData(ctx_.settings.ResetPageUrl());
  // Must come before the time request: CheckRegTime compares the reply with the window this call
  // puts into the record.
  SetEventDetails();
  auto& prefs = rt().prefs();
  // While the stored flag is 1 the time service is not asked at all, and registration stays closed
  // on this device.
  if (prefs.HasKey(core::PrefKeys::RegEnded) && prefs.GetInt(core::PrefKeys::RegEnded) == 1)
    RegEnded();
  else
    StartCoroutine(GetIntCurrentTime());
}

void LoginScript::Start() {
  deviceID = rt().device().UniqueId();
  userSO->SetDeviceIdSO(deviceID);
  baseUrl = userSO->StringBaseURLSOData();
  if (_retryBtn) _retryBtn->SetActive(false);
}

void LoginScript::SetEventDetails() {
  account::WriteEventValues(
      {eventID, eventName, eventCity, eventRST, eventRET, eventEST, eventEET, eventStatus}, *userSO);
  account::CopyStoredTeam(rt().prefs(), *userSO);
}

engine::Task LoginScript::GetIntCurrentTime() {
  net::CheckReachability(rt(), _noIntPanel);
  auto request = rt().http().Get(currentTime_URL);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    if (status == 200) GetTimeJsonData(body);
    if (net::ShouldStartCooldown(status, isWaiting)) {
      if (_dataProgressText) _dataProgressText->SetText(CooldownTexts().start);
      // The ticks go on until CooldownTick returns true and TooManyReqs cancels them.
      InvokeRepeating("TooManyReqs", 1, 1);
    }
  };
  co_await net::PolledExchange(std::move(request), _dataProgressText, std::move(route));
}

void LoginScript::GetTimeJsonData(const std::string& jsonData) {
  net::ForEachTimeMember(jsonData, [this](const std::string& time) {
    currentTime = time;
    CheckRegTime(currentTime);
  });
  // Runs whether or not the reply held a usable time, so a stored sign-in does not depend on the
  // registration window.
  StoredSignInDecision();
}

// Turns the server's time into button, text and record status. With the built-in end of 2022-12-17
// 23:59:00, a time of 2022-12-18 00:00:00 is Ended: the button goes off and the flag is stored.
void LoginScript::CheckRegTime(const std::string& time) {
  const auto state =
      net::CheckTimeWindow(time, userSO->StringEventRSTSOData(), userSO->StringEventRETSOData());
  if (!state) return;  // not a date and time: the screen stays as it is
  if (*state == net::WindowState::Open) {
    SetNewAccClickable(true);
    if (regInfoText) regInfoText->SetText(account::kRegOpenText);
    userSO->SetReg_Status_SOData(true);
    return;
  }
  // Shared by the three states that are not Open. AtEnd gets these two changes only and keeps the
  // text already shown.
  userSO->SetReg_Status_SOData(false);
  SetNewAccClickable(false);
  if (*state == net::WindowState::NotYetOpen) {
    if (regInfoText) regInfoText->SetText(account::kRegNotYetText);
  } else if (*state == net::WindowState::Ended) {
    if (regInfoText) regInfoText->SetText(account::kRegEndedText);
    // Makes the next Awake take the RegEnded path instead of asking for the time.
    rt().prefs().SetInt(core::PrefKeys::RegEnded, 1);
  }
}

void LoginScript::RegEnded() {
  SetNewAccClickable(false);
  if (regInfoText) regInfoText->SetText(account::kRegEndedText);
  rt().prefs().SetInt(core::PrefKeys::RegEnded, 1);
  StoredSignInDecision();
}

engine::Task LoginScript::LoginMobileNumber() {
  net::CheckReachability(rt(), _noIntPanel);
  form = engine::WWWForm();
  form.AddField("Phone", logMobileNo);
  form.AddField("Password", logPassword);
  form.AddField("DeviceID", deviceID);
  auto request = rt().http().Post(baseUrl + login_url, form);
  net::ReplyHandler route = [this](long status, const std::string& body) {
    loginJsonData = body;
    if (status == 200)
      GetLoginJsonData(body);
    else
      LoginRefused(status, body);
  };
  co_await net::AwaitedExchange(std::move(request), std::move(route));
}

// StoredWins is the level rule here, where the test screen passes ReplyReplaces. The reply is
// applied before the scene changes, so HomeScene finds the record filled.
void LoginScript::GetLoginJsonData(const std::string& jsonData) {
  // A body that is not JSON (a proxy's or portal's page) is no sign-in: stay on the form.
  if (!account::ApplyLoginReply(jsonData, *userSO, rt().prefs(), account::LevelRule::StoredWins)) return;
  if (_sceneLoader) _sceneLoader->LoadScene("HomeScene");
}

void LoginScript::TooManyReqs() {
  if (net::CooldownTick(waitTime, isWaiting, _retryBtn, _dataProgressText, CooldownTexts()))
    CancelInvoke("TooManyReqs");
}

void LoginScript::RetryLogin() {
  if (_noIntPanel) _noIntPanel->SetActive(false);
  // Retries by loading the active scene again, not by repeating the request alone.
  rt().LoadSceneNow(rt().activeScene()->buildIndex());
}

}  // namespace account
