#include "app/Scenes.h"
#include "screens/core/AppShell.h"
#include "screens/leaderboard/WebViewScript.h"

namespace app {

// The leaderboard and live-stream buttons along the bottom of the home screen.
leaderboard::WebViewScript* AddHomeWebView(Layout& ui) {
  auto* web = ui.scene.AddController<leaderboard::WebViewScript>(ui.ctx);
  auto* links = ui.scene.AddController<core::ProcessDeepLinkScript>(ui.ctx);

  ui.Button("WebViewScript.LeaderBoard", nullptr, {16, 772, 171, 52}, "Leaderboard",
            [web] { web->LeaderBoard(); });
  ui.Button(
      "ProcessDeepLinkScript.OpenDeepLink", nullptr, {203, 772, 171, 52}, "Watch Live",
      [links] { links->OpenDeepLink(); }, "secondary");
  return web;
}

// The backdrop of the leaderboard's web view, over everything else of the home screen.
// The web view itself covers the screen from 50 px below the top to 200 px above the
// bottom, so the backdrop's title sits above it and its close button below it.
void AddHomeWebBackdrop(Layout& ui, leaderboard::WebViewScript* web) {
  web->wvBgPanel = ui.Panel("WebViewScript.wvBgPanel", nullptr, {0, 0, 390, 844}, "sheet", false);
  ui.Text("", web->wvBgPanel, {16, 8, 358, 36}, "Leaderboard", "subtitle")->role = engine::Role::Heading;
  web->status = ui.Text("WebViewScript.status", web->wvBgPanel, Layout::Row(656, 28), "", "caption");
  ui.Button(
      "WebViewScript.CloseWebview", web->wvBgPanel, Layout::Row(700, 52), "Close",
      [web] { web->CloseWebview(); }, "secondary");
}

}  // namespace app
