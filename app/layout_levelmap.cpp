#include "app/Scenes.h"

void BuildLevelMapScene(Layout& ui) {
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}
