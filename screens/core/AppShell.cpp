/*
 * Carries out small screen behaviours that work independently of each other: quitting on a second
 * back press, opening links, unmasking a password and playing a sparkle under the pointer. Only
 * the quit spans several frames, going from Update into QuitTimer and back through clickedBefore.
 */
#include "screens/core/AppShell.h"

namespace core {

void ApplicationQuitScript::Update() {
  // The flag keeps a second timer from starting while one runs; the second press is QuitTimer's to
  // read.
  if (rt().input().GetBackKeyDown() && !clickedBefore) {
    clickedBefore = true;
    if (quitobject) quitobject->SetActive(true);
    StartCoroutine(QuitTimer());
  }
}

void ApplicationQuitScript::Quit() { rt().Quit(); }

engine::Task ApplicationQuitScript::QuitTimer() {
  co_await engine::NextFrame{};  // the press that started the timer is not counted again
  float elapsed = 0;
  for (;;) {
    elapsed += DeltaTime();
    if (rt().input().GetBackKeyDown()) {
      Quit();
      co_return;
    }
    co_await engine::NextFrame{};
    // Frames of 0.5 seconds reach the limit at the sixth; then the panel hides and the next press
    // counts as a first one.
    if (elapsed >= 3.0f) {
      if (quitobject) quitobject->SetActive(false);
      clickedBefore = false;
      co_return;
    }
  }
}

// The addresses go to the browser as they are: they come from the record or the settings.
void ProcessDeepLinkScript::OpenDeepLink() { rt().browser().OpenURL(userSO->youtube_link_SO); }
void ProcessDeepLinkScript::ForgotPassword() { rt().browser().OpenURL(userSO->resetPassUrl); }
void ProcessDeepLinkScript::UpdateVersionLink() { rt().browser().OpenURL(ctx_.settings.UpdatePageUrl()); }

void ShowPasswordScript::ShowUserPassword() {
  if (!userPassword) return;
  if (userPassword->masked()) {
    userPassword->SetMasked(false);
    if (button) button->SetPicture(hideImg);
  } else {
    userPassword->SetMasked(true);
    if (button) button->SetPicture(showImg);
  }
  userPassword->ForceLabelUpdate();
}

void ParticleClickScript::Update() {
  const auto& in = rt().input();
  if (!in.GetMouseButton0()) return;
  auto p = in.mousePosition();
  p.z = 10;
  position = in.ScreenToWorldPoint(p);
  // Uses the screen coordinates, while position above holds the world point.
  scene().PlaySparkle({p.x, p.y});
}

}  // namespace core
