#pragma once
#include "app/LayoutKit.h"

namespace leaderboard {
class WebViewScript;
}  // namespace leaderboard

namespace app {

// The build list, in order: "splash", "LoginScene", "HomeScene", "LevelMapScene", "GameScene".
void RegisterScenes(engine::Runtime& rt, core::AppContext& ctx);

void BuildSplashScene(Layout& ui);
void BuildLoginScene(Layout& ui);
void BuildHomeScene(Layout& ui);
void BuildLevelMapScene(Layout& ui);
void BuildGameScene(Layout& ui);

// Pieces of the home screen, each owned by its subsystem's layout file.
void AddHomeLogOut(Layout& ui);
void AddHomeTeamManager(Layout& ui);
void AddHomeEventManager(Layout& ui);
leaderboard::WebViewScript* AddHomeWebView(Layout& ui);
void AddHomeWebBackdrop(Layout& ui, leaderboard::WebViewScript* web);
// Team creation panels over the login form; returns the entry form panel that the
// login screen's new-account button opens.
engine::Panel* AddLoginTeamCreation(Layout& ui);

}  // namespace app
