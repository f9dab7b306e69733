/*
 * Ends a session on this device: the stored login flag and the record's are cleared, and
 * SendToSignIn also leaves a message in the record and loads LoginScene.
 */
#include "core/SessionEnd.h"

#include "core/PrefKeys.h"
#include "core/SceneLoaderScript.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace core {

void SignOutHere(platform::Runtime& rt, UserDataSciptable& userSO) {
  rt.prefs().SetInt(PrefKeys::loginStatus, 0);
  userSO.SetLoginSOData(false);
}

void SendToSignIn(platform::Controller& screen, UserDataSciptable& userSO) {
  platform::Log("Session ended");
  SignOutHere(screen.rt(), userSO);
  userSO.signInAgainSO = kSessionEndedText;
  for (const auto& c : screen.scene().controllers())
    if (auto* loader = dynamic_cast<SceneLoaderScript*>(c.get())) {
      loader->LoadScene("LoginScene");
      // One loader is enough. In a scene without one, the user is signed out but the screen stays.
      return;
    }
}

}  // namespace core
