#include "app/Scenes.h"

namespace app {

void BuildHomeScene(Layout& ui) {
  AddHomeEventManager(ui);
  AddHomeLogOut(ui);
  leaderboard::WebViewScript* web = AddHomeWebView(ui);
  // The team profile opens over the bottom row of buttons; the leaderboard's backdrop
  // covers all of the screen, the team's buttons and messages included.
  AddHomeTeamManager(ui);
  AddHomeWebBackdrop(ui, web);
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}

}  // namespace app
