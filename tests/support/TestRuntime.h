#pragma once
// A runtime on real facilities for controller-level tests: the preference store
// in a fresh temporary folder, the curl client, picture cameras and recorders.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/Boot.h"
#include "app/Scenes.h"
#include "platform/Native.h"
#include "platform/Runtime.h"

namespace testing_support {

inline std::string TempDir(const std::string& tag) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("hunt-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline platform::Facilities TestFacilities(const std::string& dataDir) {
  platform::Facilities fx;
  fx.http = platform::MakeCurlHttp({});
  fx.prefs = platform::OpenSqlitePrefs(dataDir);
  fx.device = platform::MakeSystemDevice("test-key");
  fx.device->SetReachableOverride(true);
  fx.cameras = std::make_unique<platform::PictureCameras>();
  fx.browser = platform::MakeRecordingBrowser();
  fx.webviews = platform::MakeRecordingWebViewHost();
  fx.qr = platform::MakeFrameQrReaders();
  return fx;
}

// The real app (all scenes, the real build list) on test facilities.
// No frame has run when it returns; the splash scene is created.
inline std::unique_ptr<App> MakeTestApp(const std::string& dataDir, const Settings& settings = {}) {
  auto app = std::make_unique<App>();
  app->ctx.settings = settings;
  app->rt = std::make_unique<platform::Runtime>(TestFacilities(dataDir));
  app->ctx.rt = app->rt.get();
  RegisterScenes(*app->rt, app->ctx);
  app->rt->Boot();
  return app;
}

}  // namespace testing_support
