// The app linked without any native facility (the set a web build links: engine,
// screens, app), run on the engine's doubles. It fails to link when a screen or the
// app calls into a native facility, and fails when the app cannot boot and run.
#include <cstdio>
#include <memory>
#include <string>

#include "app/Boot.h"
#include "engine/Camera.h"
#include "engine/doubles/Doubles.h"
#include "engine/WebView.h"

int main() {
  engine::Facilities fx;
  // Every request is answered with the build the client is.
  fx.http = doubles::MakeCannedHttp(200, R"({"build_version":"3"})");
  fx.prefs = doubles::MakeMemoryPrefs();
  fx.device = doubles::MakeFixedDevice("layers");
  fx.cameras = std::make_unique<engine::PictureCameras>();
  fx.browser = engine::MakeRecordingBrowser();
  fx.webviews = engine::MakeRecordingWebViewHost();
  fx.qr = doubles::MakeBlindQrReaders();
  std::string error;
  auto app = app::MakeApp({}, std::move(fx), nullptr, error);
  if (!app) {
    std::fprintf(stderr, "the app did not boot: %s\n", error.c_str());
    return 1;
  }
  // Some seconds of frames: the splash asks for the current build, hears its own
  // and hands over to the sign-in screen.
  const std::string first = app->rt->activeScene()->name();
  for (int i = 0; i < 600 && app->rt->activeScene()->name() == first; ++i) app->rt->Frame(1.0f / 60);
  const std::string now = app->rt->activeScene()->name();
  std::printf("%s -> %s\n", first.c_str(), now.c_str());
  return now == "LoginScene" ? 0 : 1;
}
