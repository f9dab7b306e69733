/*
 * Ends a session in both places that remember it, the preference store and the record, and can
 * then move the player to LoginScene.
 */
#include "screens/core/SessionEnd.h"

#include "screens/core/PrefKeys.h"
#include "screens/core/SceneLoaderScript.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace core {

void SignOutHere(engine::Runtime& rt, UserDataSciptable& userSO) {
  rt.prefs().SetInt(PrefKeys::loginStatus, 0);
  userSO.SetLoginSOData(false);
}

void SendToSignIn(engine::Controller& screen, UserDataSciptable& userSO) {
  engine::Log("Session ended");
  SignOutHere(screen.rt(), userSO);
  userSO.signInAgainSO = kSessionEndedText;
  // Only the first loader found is used. Without one the player is signed out but the scene stays.
  for (const auto& c : screen.scene().controllers())
    if (auto* loader = dynamic_cast<SceneLoaderScript*>(c.get())) {
      loader->LoadScene("LoginScene");
      return;
    }
}

}  // namespace core
