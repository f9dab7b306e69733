#pragma once
// A runtime on real facilities for controller-level tests: the preference store
// in a temporary folder of the test's, the curl client, picture cameras and recorders.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "app/Boot.h"
#include "app/Scenes.h"
#include "native/Facilities.h"
#include "engine/Runtime.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with all it holds
// when the object dies. Whatever works in it (an app, a child process) must end
// first; a test that starts a client twice on one folder keeps the object alive
// across both. It reads as its path only while it lives: a temporary converts to
// nothing, so no path can outlive its folder.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("hunt-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    path_ = dir.string();
  }
  ~TempDir() { Remove(); }
  TempDir(TempDir&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  TempDir& operator=(TempDir&& o) noexcept {
    if (this != &o) {
      Remove();
      path_ = std::exchange(o.path_, {});
    }
    return *this;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const& { return path_; }
  const std::string& path() && = delete;
  operator const std::string&() const& { return path_; }
  operator const std::string&() && = delete;

 private:
  void Remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string path_;
};

inline engine::Facilities TestFacilities(const std::string& dataDir) {
  engine::Facilities fx;
  fx.http = native::MakeCurlHttp({});
  fx.prefs = native::OpenSqlitePrefs(dataDir);
  fx.device = native::MakeSystemDevice("test-key");
  fx.device->SetReachableOverride(true);
  fx.cameras = std::make_unique<engine::PictureCameras>();
  fx.browser = engine::MakeRecordingBrowser();
  fx.webviews = engine::MakeRecordingWebViewHost();
  fx.qr = native::MakeFrameQrReaders();
  return fx;
}

// The real app (all scenes, the real build list) on test facilities.
// No frame has run when it returns; the splash scene is created.
inline std::unique_ptr<app::App> MakeTestApp(const std::string& dataDir, const core::Settings& settings = {}) {
  auto app = std::make_unique<app::App>();
  app->ctx.settings = settings;
  app->rt = std::make_unique<engine::Runtime>(TestFacilities(dataDir));
  app->ctx.rt = app->rt.get();
  app::RegisterScenes(*app->rt, app->ctx);
  app->rt->Boot();
  return app;
}

}  // namespace testing_support
