#pragma once
// The small controllers several scenes carry.
#include "screens/core/AppContext.h"

class ApplicationQuitScript : public platform::Controller {
 public:
  ApplicationQuitScript(platform::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "ApplicationQuitScript"; }
  void Update() override;
  void Quit();

  platform::Panel* quitobject = nullptr;
  bool clickedBefore = false;

 private:
  platform::Task QuitTimer();
};

class ProcessDeepLinkScript : public platform::Controller {
 public:
  ProcessDeepLinkScript(platform::Scene& s, AppContext& ctx)
      : Controller(s), userSO(&ctx.userSO), ctx_(ctx) {}
  const char* ClassName() const override { return "ProcessDeepLinkScript"; }
  void OpenDeepLink();
  void ForgotPassword();
  void UpdateVersionLink();

  UserDataSciptable* userSO;

 private:
  AppContext& ctx_;
};

class ShowPasswordScript : public platform::Controller {
 public:
  ShowPasswordScript(platform::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "ShowPasswordScript"; }
  void ShowUserPassword();

  platform::InputField* userPassword = nullptr;
  platform::Button* button = nullptr;  // its own button, which shows the eye pictures
  std::string showImg = "ui/eye_show";
  std::string hideImg = "ui/eye_hide";
};

class ParticleClickScript : public platform::Controller {
 public:
  ParticleClickScript(platform::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "ParticleClickScript"; }
  void Update() override;

  // Where the finger is in the world; the scene's sparkle plays there on screen.
  platform::Vector3 position;
};

class HandleValueScript : public platform::Controller {
 public:
  HandleValueScript(platform::Scene& s, AppContext&) : Controller(s) {}
  const char* ClassName() const override { return "HandleValueScript"; }
  void Start() override {
    if (scrollbar) scrollbar->SetValue(1);
  }
  platform::Scrollbar* scrollbar = nullptr;
};
