#pragma once
// The end of a session the service no longer keeps (it answers 401): the team's
// level and the roster live on the service, so the player is signed out on the
// device too and sent to sign in again.
#include "screens/core/UserDataSciptable.h"
#include "engine/Scene.h"

namespace core {

inline constexpr const char* kSessionEndedText = "Your session has ended. Please sign in again.";

// The service's answer for a session it does not know.
inline bool SessionEnded(long status) { return status == 401; }

// Forgets the stored sign-in, as a logout does (every other stored value stays).
void SignOutHere(engine::Runtime& rt, UserDataSciptable& userSO);

// SignOutHere, then the login screen through the scene's loader, which shows why.
void SendToSignIn(engine::Controller& screen, UserDataSciptable& userSO);

}  // namespace core
