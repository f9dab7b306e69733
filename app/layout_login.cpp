#include <string>
#include <type_traits>

#include "screens/account/LoginScript.h"
#include "screens/account/LoginTestScript.h"
#include "app/Scenes.h"
#include "screens/core/AppShell.h"

namespace app {

namespace {

// The sign-in form; the trial build carries the test controller, without the
// progress text, the retry and the no-internet panel.
template <class Script>
void BuildLoginForm(Layout& ui) {
  auto* login = ui.scene.AddController<Script>(ui.ctx);
  auto* links = ui.scene.AddController<core::ProcessDeepLinkScript>(ui.ctx);
  auto* eye = ui.scene.AddController<core::ShowPasswordScript>(ui.ctx);
  const std::string c = login->ClassName();
  auto at = [&c](const char* member) { return c + "." + member; };

  auto* form = ui.Panel("", nullptr, {0, 0, 390, 844}, "sheet");
  form->form = true;
  ui.Button(
      at("ExitApp"), form, {300, 36, 66, 44}, "Exit", [login] { login->ExitApp(); }, "link");
  ui.Text("", form, Layout::Row(92, 48), "Zindra 2.0", "title");
  ui.Text("", form, Layout::Row(142, 28), "Sign in to join your team's hunt", "subtitle");
  login->regInfoText = ui.Text(at("regInfoText"), form, Layout::Row(182, 52), "", "caption");

  auto* mobileCaption = ui.Text("", form, Layout::Row(250, 22), "Mobile number", "caption");
  ui.Text("", form, {24, 276, 52, 48}, "+91", "body");
  login->logMobNoTxt = ui.Input(at("logMobNoTxt"), form, {80, 276, 286, 48}, "10-digit mobile number");
  login->logMobNoTxt->keyboard = engine::KeyboardHint::Phone;
  login->logMobNoTxt->autocomplete = "tel";
  Layout::Names(login->logMobNoTxt, {mobileCaption});

  auto* passwordCaption = ui.Text("", form, Layout::Row(340, 22), "Password", "caption");
  login->logPasswordTxt = ui.Input(at("logPasswordTxt"), form, {24, 366, 290, 48}, "Password", true);
  login->logPasswordTxt->autocomplete = "current-password";
  Layout::Names(login->logPasswordTxt, {passwordCaption});
  eye->userPassword = login->logPasswordTxt;
  ui.Alias("ShowPasswordScript.userPassword", login->logPasswordTxt);
  eye->button = ui.Button(
      "ShowPasswordScript.ShowUserPassword", form, {322, 366, 44, 48}, "", [eye] { eye->ShowUserPassword(); },
      "icon");
  eye->button->SetPicture(eye->showImg);
  eye->button->describe = [] { return std::string("Show password"); };
  ui.Alias("ShowPasswordScript.button", eye->button);
  ui.Button(
      "ProcessDeepLinkScript.ForgotPassword", form, {196, 416, 170, 44}, "Forgot password?",
      [links] { links->ForgotPassword(); }, "link");

  login->valText = ui.Message(at("valText"), form, Layout::Row(464, 44));
  auto* loginBtn = ui.Button(at("LoginBtn"), form, Layout::Row(516, 52), "", [login] { login->LoginBtn(); });
  Layout::Form({login->logMobNoTxt, login->logPasswordTxt}, loginBtn);
  login->loginBtnText = ui.Text(at("loginBtnText"), loginBtn, {0, 0, 342, 52}, "Sign In", "body");
  login->loginBtnText->SetColor(engine::kWhite);

  login->newAccPanel = ui.Panel(at("newAccPanel"), form, {24, 660, 342, 128}, "card");
  ui.Text("", login->newAccPanel, {16, 14, 310, 40}, "New to the hunt? A captain registers the team.",
          "body");

  login->loadingPanel = ui.Panel(at("loadingPanel"), nullptr, {0, 0, 390, 844}, "sheet");
  ui.Text("", login->loadingPanel, Layout::Row(340, 48), "Zindra 2.0", "title");
  ui.Text("", login->loadingPanel, Layout::Row(392, 28), "Checking registration...", "subtitle");

  if constexpr (std::is_same_v<Script, account::LoginScript>) {
    login->_dataProgressText = ui.Message(at("_dataProgressText"), login->loadingPanel, Layout::Row(432, 64));
    login->_retryBtn = ui.Button(
        at("_retryBtn"), login->loadingPanel, Layout::Row(508, 48), "Retry", [login] { login->RetryLogin(); },
        "secondary");
    ui.Alias(at("RetryLogin"), login->_retryBtn);

    login->_noIntPanel = ui.Panel(at("_noIntPanel"), nullptr, {0, 0, 390, 844}, "overlay", false);
    auto* card = ui.Panel("", login->_noIntPanel, {24, 300, 342, 220}, "card");
    ui.Text("", card, {16, 20, 310, 32}, "No Internet Connection", "subtitle");
    ui.Text("", card, {16, 60, 310, 72}, "Check your mobile data or Wi-Fi and try again.", "body");
    ui.Button(at("_noIntPanel.RetryLogin"), card, {16, 148, 310, 52}, "Try Again",
              [login] { login->RetryLogin(); });
  }

  // Team creation sits over the form; the new-account button opens its entry panel.
  engine::Panel* teamCreation = AddLoginTeamCreation(ui);
  login->newAccBtn = ui.Button(
      at("newAccBtn"), login->newAccPanel, {16, 62, 310, 52}, "Create New Account",
      [teamCreation] {
        if (teamCreation) teamCreation->SetActive(true);
      },
      "secondary");
  login->newAccBtn->SetInteractable(false);

  AddQuitHandler(ui);
  login->_sceneLoader = AddSceneLoader(ui);
}

}  // namespace

void BuildLoginScene(Layout& ui) {
  if (ui.ctx.settings.trialLogin)
    BuildLoginForm<account::LoginTestScript>(ui);
  else
    BuildLoginForm<account::LoginScript>(ui);
}

}  // namespace app
