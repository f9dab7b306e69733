#include "app/Scenes.h"

void BuildGameScene(Layout& ui) {
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}
