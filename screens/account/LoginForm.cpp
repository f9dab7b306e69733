#include "screens/account/LoginForm.h"

#include "screens/account/LoginCommon.h"
#include "screens/core/SceneLoaderScript.h"
#include "screens/core/TextUnits.h"
#include "engine/Json.h"

namespace account {

LoginForm::LoginForm(engine::Scene& s, core::AppContext& ctx, std::string loginEndpoint)
    : Controller(s), login_url(std::move(loginEndpoint)), userSO(&ctx.userSO), ctx_(ctx) {
  Method("HideVal", [this] { HideVal(); });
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
    StartCoroutine(LoginMobileNumber());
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

void LoginForm::SetNewAccClickable(bool on) {
  if (newAccBtn) newAccBtn->SetInteractable(on);
}

void LoginForm::ExitApp() { rt().Quit(); }

}  // namespace account
