#include "account/LogOutScript.h"
#include "app/Scenes.h"

void AddHomeLogOut(Layout& ui) {
  auto* logout = ui.scene.AddController<LogOutScript>(ui.ctx);
  ui.Button(
      "LogOutScript.Logout", nullptr, {274, 16, 100, 40}, "Log Out", [logout] { logout->Logout(); },
      "secondary");
}
