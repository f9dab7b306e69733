#include "app/Scenes.h"

void BuildHomeScene(Layout& ui) {
  AddHomeEventManager(ui);
  AddHomeLogOut(ui);
  AddHomeWebView(ui);
  // The team profile opens over the bottom row of buttons.
  AddHomeTeamManager(ui);
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}
