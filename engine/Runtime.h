#pragma once
// The main loop: clock, scenes, input and the facilities the controllers reach.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Browser.h"
#include "engine/Camera.h"
#include "engine/Device.h"
#include "engine/Http.h"
#include "engine/Prefs.h"
#include "engine/QrReader.h"
#include "engine/Scene.h"
#include "engine/WebView.h"

namespace engine {

struct Facilities {
  std::unique_ptr<Http> http;
  std::unique_ptr<Prefs> prefs;
  std::unique_ptr<Device> device;
  std::unique_ptr<Cameras> cameras;
  std::unique_ptr<Browser> browser;
  std::unique_ptr<WebViewHost> webviews;
  std::unique_ptr<QrReaders> qr;
  // How the user's locale writes the decimal point, for figures the service sends.
  char decimalSeparator = '.';
};

// A scene load in the background, as the loader reports it.
struct AsyncOperation {
  float progress = 0;
  bool isDone = false;
  int buildIndex = -1;
  std::uint64_t stageFrame = 0;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

class Input {
 public:
  bool GetBackKeyDown() const { return backDown_; }
  bool GetMouseButton0() const { return pointerDown_; }
  Vector3 mousePosition() const { return {pointerX_, pointerY_, 0}; }
  // Screen pixels to world units of an orthographic camera centred on the screen.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  float screenWidth = 390, screenHeight = 844;

 private:
  friend class Runtime;
  bool backDown_ = false;
  bool pointerDown_ = false;
  float pointerX_ = 0, pointerY_ = 0;
};

class Runtime {
 public:
  using SceneBuilder = std::function<void(Scene&)>;

  explicit Runtime(Facilities facilities);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void AddScene(std::string name, SceneBuilder build);
  int SceneCount() const { return static_cast<int>(builds_.size()); }
  int BuildIndexOf(const std::string& name) const;
  const std::string& SceneName(int index) const { return builds_.at(index).name; }

  // Creates the first scene of the build list; no frame runs.
  void Boot();
  // One frame of `dt` seconds.
  void Frame(float dt);

  Scene* activeScene() const { return scene_.get(); }
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Replaces the active scene by the build entry `index` as soon as the running callback returns.
  void LoadSceneNow(int index);
  bool LoadPending() const { return !loads_.empty() || reload_ >= 0; }
  // True while the rest of this frame must not run for the old scene.
  bool Leaving() const { return reload_ >= 0 || quit_; }

  void Quit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  // Input queued from outside; delivered in the next frame.
  void QueueClick(Button* b);
  void QueueBackKey() { backQueued_ = true; }
  void SetPointer(bool down, float x, float y);
  // Runs `fn` in the input step of the next frame (outside callbacks such as a web view's).
  void PostInput(std::function<void()> fn) { posted_.push_back(std::move(fn)); }
  const Input& input() const { return input_; }

  double timeAsDouble() const { return time_; }
  float time() const { return static_cast<float>(time_); }
  float deltaTime() const { return deltaTime_; }
  std::uint64_t frameCount() const { return frame_; }

  Facilities& fx() { return fx_; }
  Http& http() { return *fx_.http; }
  Prefs& prefs() { return *fx_.prefs; }
  Device& device() { return *fx_.device; }
  Cameras& cameras() { return *fx_.cameras; }
  Browser& browser() { return *fx_.browser; }
  WebViewHost& webviews() { return *fx_.webviews; }
  QrReaders& qr() { return *fx_.qr; }

  // Called after every scene swap (the front end redraws, tests observe).
  std::function<void(Scene&)> onSceneChanged;

 private:
  struct Build {
    std::string name;
    SceneBuilder build;
  };
  void Activate(int index);
  void AdvanceLoads();

  Facilities fx_;
  std::vector<Build> builds_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::shared_ptr<AsyncOperation>> loads_;
  int reload_ = -1;
  bool quit_ = false;
  double time_ = 0;
  float deltaTime_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t sceneSerial_ = 0;

  Input input_;
  bool backQueued_ = false;
  bool pointerDownQueued_ = false;
  float pointerXQueued_ = 0, pointerYQueued_ = 0;
  struct QueuedClick {
    Button* button;
    std::uint64_t sceneSerial;
  };
  std::vector<QueuedClick> clicks_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace engine
