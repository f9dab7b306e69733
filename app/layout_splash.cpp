#include "app/Scenes.h"

void BuildSplashScene(Layout& ui) {
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}
