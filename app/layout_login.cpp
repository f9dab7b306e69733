#include "app/Scenes.h"

void BuildLoginScene(Layout& ui) {
  AddQuitHandler(ui);
  AddSceneLoader(ui);
}
