#include "screens/account/CheckBuildUpdateScript.h"
#include "app/Scenes.h"
#include "screens/core/AppShell.h"

namespace app {

void BuildSplashScene(Layout& ui) {
  auto* check = ui.scene.AddController<account::CheckBuildUpdateScript>(ui.ctx);
  auto* links = ui.scene.AddController<core::ProcessDeepLinkScript>(ui.ctx);

  auto* splash = ui.Panel("", nullptr, {0, 0, 390, 844}, "sheet");
  ui.Text("", splash, Layout::Row(360, 48), "Zindra 2.0", "title");
  ui.Text("", splash, Layout::Row(410, 28), "The city treasure hunt", "subtitle");
  check->versionText = ui.Message("CheckBuildUpdateScript.versionText", splash, Layout::Row(470, 84));

  check->_retryBtn = ui.Button(
      "CheckBuildUpdateScript._retryBtn", splash, Layout::Row(564, 48), "Retry",
      [check] { check->RetryLogin(); }, "secondary");
  ui.Alias("CheckBuildUpdateScript.RetryLogin", check->_retryBtn);
  check->_retryBtn->SetActive(false);

  check->_updateBuildPanel =
      ui.Panel("CheckBuildUpdateScript._updateBuildPanel", splash, {24, 630, 342, 180}, "card", false);
  ui.Text("", check->_updateBuildPanel, {16, 16, 310, 32}, "Update required", "subtitle");
  ui.Text("", check->_updateBuildPanel, {16, 52, 310, 48},
          "Install the latest version of the app to take part.", "body");
  check->_updateBtn = ui.Button("CheckBuildUpdateScript._updateBtn", check->_updateBuildPanel,
                                {16, 112, 310, 52}, "Update Now", [links] { links->UpdateVersionLink(); });
  ui.Alias("ProcessDeepLinkScript.UpdateVersionLink", check->_updateBtn);
  check->_updateBtn->SetActive(false);

  check->_noIntPanel =
      ui.Panel("CheckBuildUpdateScript._noIntPanel", nullptr, {0, 0, 390, 844}, "overlay", false);
  auto* card = ui.Panel("", check->_noIntPanel, {24, 300, 342, 220}, "card");
  ui.Text("", card, {16, 20, 310, 32}, "No Internet Connection", "subtitle");
  ui.Text("", card, {16, 60, 310, 72}, "Check your mobile data or Wi-Fi and try again.", "body");
  ui.Button("CheckBuildUpdateScript._noIntPanel.RetryLogin", card, {16, 148, 310, 52}, "Try Again",
            [check] { check->RetryLogin(); });

  AddQuitHandler(ui);
  check->_sceneLoader = AddSceneLoader(ui);
}

}  // namespace app
