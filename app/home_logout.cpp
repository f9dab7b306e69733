/*
 * Adds the log-out controller to the home screen and a top-right button that calls its Logout.
 */
#include "screens/account/LogOutScript.h"
#include "app/Scenes.h"

namespace app {

void AddHomeLogOut(Layout& ui) {
  auto* logout = ui.scene.AddController<account::LogOutScript>(ui.ctx);
  ui.Button(
      "LogOutScript.Logout", nullptr, {274, 14, 100, 44}, "Log Out", [logout] { logout->Logout(); },
      "secondary");
}

}  // namespace app
