/*
 * Turns the command line into options and builds a running app from them. MakeApp works in a fixed
 * order: settings, then the front end's choice of facilities, which may depend on them, then a
 * check that none is missing, and last the runtime, the scenes and the boot. Failures come back as
 * null or false with an error text.
 */
#include "app/Boot.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/Scenes.h"
#include "screens/net/RequestCycle.h"
#include "engine/Log.h"

namespace app {

bool ParseLaunchOptions(int argc, char** argv, LaunchOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& field) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      // Steps past the value so the loop does not read it as an option. Whatever follows is taken,
      // even a word starting with "--".
      field = argv[++i];
      return true;
    };
    if (a == "--headless") {
      out.headless = true;
    } else if (a == "--automation") {
      out.automation = true;
    } else if (a == "--verbose") {
      out.verbose = true;
    } else if (a == "--settings") {
      if (!value(out.settingsPath)) return false;
    } else if (a == "--data-dir") {
      if (!value(out.dataDir)) return false;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  // The variable can turn verbose on but not off: unset, empty or "0" leaves the option as the
  // command line set it.
  if (const char* v = std::getenv("HUNT_VERBOSE"); v && *v && std::strcmp(v, "0") != 0) out.verbose = true;
  return true;
}

std::string DefaultDataDir() {
  // An empty variable counts as unset, and without HOME too the path is relative to the working
  // directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/huntclient";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/huntclient";
  return ".huntclient";
}

std::unique_ptr<App> MakeApp(const LaunchOptions& options, engine::Facilities fx,
                             const FacilityChoice& choose, std::string& error) {
  auto app = std::make_unique<App>();
  // A broken settings file is no reason not to start: the built-in value stands for
  // every setting it does not give, and the log says why.
  if (!options.settingsPath.empty())
    for (const auto& problem : core::LoadSettingsFile(options.settingsPath, app->ctx.settings))
      engine::Log("Settings: " + problem);
  try {
    if (choose) choose(options, app->ctx.settings, fx);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  // Names the first facility that is absent, checked after `choose` has had its chance to fill it
  // in.
  const char* missing = !fx.http       ? "HTTP"
                        : !fx.prefs    ? "preference store"
                        : !fx.device   ? "device"
                        : !fx.cameras  ? "camera"
                        : !fx.browser  ? "browser"
                        : !fx.webviews ? "web view"
                        : !fx.qr       ? "QR reader"
                                       : nullptr;
  if (missing) {
    error = std::string("no ") + missing + " facility";
    return nullptr;
  }
  // Has to be read before the next line moves `fx` away.
  net::SetDecimalSeparator(fx.decimalSeparator);
  app->rt = std::make_unique<engine::Runtime>(std::move(fx));
  // The context needs its runtime before the scenes are registered with it and the first one
  // boots.
  app->ctx.rt = app->rt.get();
  RegisterScenes(*app->rt, app->ctx);
  app->rt->Boot();
  return app;
}

void SetDecimalSeparator(char c) { net::SetDecimalSeparator(c); }

}  // namespace app
