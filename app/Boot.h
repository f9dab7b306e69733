#pragma once
// Builds the app: settings, facilities, the build list. Shared by the headless
// client and the window front end.
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "platform/Runtime.h"

struct LaunchOptions {
  bool headless = false;
  bool automation = false;
  std::string settingsPath;
  std::string dataDir;
};

bool ParseLaunchOptions(int argc, char** argv, LaunchOptions& out, std::string& error);
std::string DefaultDataDir();

struct App {
  AppContext ctx;
  std::unique_ptr<platform::Runtime> rt;
};

// Facilities left null in `given` get the headless defaults. Boots the first scene.
std::unique_ptr<App> MakeApp(const LaunchOptions& options, platform::Facilities given, std::string& error);
