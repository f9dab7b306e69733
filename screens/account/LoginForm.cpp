#include "screens/account/LoginForm.h"

#include "screens/account/LoginCommon.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/core/TextUnits.h"
#include "engine/Json.h"
#include "engine/Random.h"

#include <algorithm>
#include <cstdlib>

namespace account {

LoginForm::LoginForm(engine::Scene& s, core::AppContext& ctx, std::string loginEndpoint)
    : Controller(s), login_url(std::move(loginEndpoint)), userSO(&ctx.userSO), ctx_(ctx) {
  Method("HideVal", [this] { HideVal(); });
  Method("RetryBusyLogin", [this] { RetryBusyLogin(); });
}

void LoginForm::StoredSignInDecision() {
  if (HasStoredSignIn(rt().prefs())) {
    userSO->SetLoginSOData(true);
  } else {
    userSO->SetLoginSOData(false);
    if (loadingPanel) loadingPanel->SetActive(false);
    if (!userSO->signInAgainSO.empty()) {
      if (valText) valText->SetText(userSO->signInAgainSO);
      userSO->signInAgainSO.clear();
      Invoke("HideVal", 5);
    }
  }
  if (userSO->BoolLoginSOData()) SetUserSoData();
}

void LoginForm::SetUserSoData() {
  RestoreStoredSignIn(rt().prefs(), *userSO);
  if (_sceneLoader) _sceneLoader->LoadScene("HomeScene");
}

void LoginForm::LoginBtn() {
  if (loginBtnText) loginBtnText->SetColor(engine::kGreen);
  const std::string typed = logMobNoTxt ? logMobNoTxt->text() : std::string();
  logMobileNo = "+91" + typed;
  logPassword = logPasswordTxt ? logPasswordTxt->text() : std::string();
  if (logMobileNo.empty() || logPassword.empty()) {
    ShowVal(kEnterValidDetails);
  } else if (core::text16::Length16(typed) > 9) {
    // A sign-in already waits to go again: it goes with what was typed last.
    if (busyRetryPending_) {
      if (valText) valText->SetText(kServiceBusy);
    } else {
      StartCoroutine(LoginMobileNumber());
    }
  } else {
    ShowVal(kInvalidMobile);
  }
}

void LoginForm::ShowVal(const std::string& text) {
  if (valText) valText->SetText(text);
  Invoke("HideVal", 3);
}

void LoginForm::HideVal() {
  if (valText) valText->SetText("");
  if (loginBtnText) loginBtnText->SetColor(engine::kRed);
}

void LoginForm::GetLoginErrJsonData(const std::string& jsonData) {
  const auto reply = engine::JsonNode::Parse(jsonData);
  for (const auto& m : reply.Members())
    if (m.key == "message") ShowVal(m.value.Text());
}

// The service answers 503 when its sign-ins are behind, and says how long to wait. Every phone of
// a room waits that long and a random part more, a longer part after each busy answer in a row, so
// the room comes back spread out rather than in one beat.
void LoginForm::LoginRefused(long status, const std::string& jsonData) {
  if (status != 503) {
    busyInARow_ = 0;
    return GetLoginErrJsonData(jsonData);
  }
  const auto reply = engine::JsonNode::Parse(jsonData);
  const std::string message = reply["message"].Text();
  if (valText) valText->SetText(message.empty() ? kServiceBusy : message);
  constexpr int defaultWait = 2, mostWait = 60;
  int wait = std::atoi(reply["retry_after"].Text().c_str());
  wait = std::clamp(wait > 0 ? wait : defaultWait, 1, mostWait);
  busyInARow_ = std::min(busyInARow_ + 1, 3);
  const int spreadTenths = wait * 10 * (1 << (busyInARow_ - 1));
  const double seconds = std::min<double>(mostWait, wait + engine::RandomRange(0, spreadTenths) / 10.0);
  busyRetryPending_ = true;
  Invoke("RetryBusyLogin", static_cast<float>(seconds));
}

void LoginForm::RetryBusyLogin() {
  busyRetryPending_ = false;
  StartCoroutine(LoginMobileNumber());
}

void LoginForm::SetNewAccClickable(bool on) {
  if (newAccBtn) newAccBtn->SetInteractable(on);
}

void LoginForm::ExitApp() { rt().Quit(); }

}  // namespace account
