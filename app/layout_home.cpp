#include "app/Scenes.h"

void BuildHomeScene(Layout& ui) {
  AddHomeEventManager(ui);
  AddHomeTeamManager(ui);
  AddHomeLogOut(ui);
  AddHomeWebView(ui);
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}
