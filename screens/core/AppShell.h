/*
 * Declares controllers that share one constructor shape, a scene and the AppContext, though only
 * ProcessDeepLinkScript keeps the context. The widget pointers start null and are tested before
 * use, so a scene may leave any of them unset.
 */
#pragma once
// The small controllers several scenes carry.
#include "screens/core/AppContext.h"

namespace core {

class ApplicationQuitScript : public engine::Controller {
 public:
  ApplicationQuitScript(engine::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "ApplicationQuitScript"; }
  void Update() override;
  void Quit();

  engine::Panel* quitobject = nullptr;
  // True from the first back press until QuitTimer gives up waiting. While it is true, Update
  // ignores the key.
  bool clickedBefore = false;

 private:
  engine::Task QuitTimer();
};

class ProcessDeepLinkScript : public engine::Controller {
 public:
  ProcessDeepLinkScript(engine::Scene& s, AppContext& ctx)
      : Controller(s), userSO(&ctx.userSO), ctx_(ctx) {}
  const char* ClassName() const override { return "ProcessDeepLinkScript"; }
  void OpenDeepLink();
  void ForgotPassword();
  void UpdateVersionLink();

  // Points at the record inside the context and does not own it, so the AppContext must outlive
  // this controller.
  UserDataSciptable* userSO;

 private:
  AppContext& ctx_;
};

class ShowPasswordScript : public engine::Controller {
 public:
  ShowPasswordScript(engine::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "ShowPasswordScript"; }
  void ShowUserPassword();

  engine::InputField* userPassword = nullptr;
  engine::Button* button = nullptr;  // its own button, which shows the eye pictures
  // Set when the password has just been masked, so the picture tells what the next press will do;
  // hideImg is its counterpart.
  std::string showImg = "ui/eye_show";
  std::string hideImg = "ui/eye_hide";
};

class ParticleClickScript : public engine::Controller {
 public:
  ParticleClickScript(engine::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "ParticleClickScript"; }
  void Update() override;

  // Where the finger is in the world; the scene's sparkle plays there on screen.
  engine::Vector3 position;
};

// Sets the bar once, at Start; later moves are left alone.
class HandleValueScript : public engine::Controller {
 public:
  HandleValueScript(engine::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "HandleValueScript"; }
  void Start() override {
    if (scrollbar) scrollbar->SetValue(1);
  }
  engine::Scrollbar* scrollbar = nullptr;
};

}  // namespace core
