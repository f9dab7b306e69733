#pragma once
// Builds the app: settings, facilities, the build list. Shared by every front end;
// each brings its own facilities (the native ones: app/NativeApp.h).
#include <functional>
#include <memory>
#include <string>

#include "screens/core/AppContext.h"
#include "engine/Runtime.h"

namespace app {

struct LaunchOptions {
  bool headless = false;
  bool automation = false;
  bool verbose = false;  // the window's toolkit and browser engine may talk on standard error
  std::string settingsPath;
  std::string dataDir;
};

bool ParseLaunchOptions(int argc, char** argv, LaunchOptions& out, std::string& error);
std::string DefaultDataDir();

struct App {
  core::AppContext ctx;
  std::unique_ptr<engine::Runtime> rt;
};

// Completes the facilities a front end did not give, once the settings are read.
// Throws std::exception with a message the user can read when one cannot be had.
using FacilityChoice = std::function<void(const LaunchOptions&, const core::Settings&, engine::Facilities&)>;

// Reads the settings, lets `choose` complete the facilities and boots the first
// scene. Returns null with `error` set when a facility is missing or cannot be had.
std::unique_ptr<App> MakeApp(const LaunchOptions& options, engine::Facilities given,
                             const FacilityChoice& choose, std::string& error);

// How a download's progress writes the decimal point, for a front end that learns it
// after the start (MakeApp takes the facilities' own): on a slow phone the page's
// browser takes a while to say, and nothing before the sign-in screen shows one.
void SetDecimalSeparator(char c);

}  // namespace app
