#include "engine/Runtime.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Prefs.h"

namespace engine {

Vector3 Input::ScreenToWorldPoint(Vector3 screen) const {
  // An orthographic camera five world units high, centred on the screen.
  const float unit = screenHeight / 10.0f;
  return {(screen.x - screenWidth / 2) / unit, (screen.y - screenHeight / 2) / unit, screen.z};
}

Runtime::Runtime(Facilities facilities) : fx_(std::move(facilities)) {}

Runtime::~Runtime() { scene_.reset(); }

void Runtime::AddScene(std::string name, SceneBuilder build) {
  builds_.push_back(Build{std::move(name), std::move(build)});
}

int Runtime::BuildIndexOf(const std::string& name) const {
  for (size_t i = 0; i < builds_.size(); ++i)
    if (builds_[i].name == name) return static_cast<int>(i);
  return -1;
}

void Runtime::Boot() {
  if (builds_.empty()) throw std::logic_error("no scenes in the build list");
  Activate(0);
}

void Runtime::Activate(int index) {
  reload_ = -1;
  loads_.clear();
  clicks_.clear();
  posted_.clear();
  scene_.reset();  // the old scene dies completely before the new one is built
  ++sceneSerial_;
  scene_ = std::make_unique<Scene>(*this, builds_[index].name, index);
  builds_[index].build(*scene_);
  scene_->AwakeAll();
  if (onSceneChanged) onSceneChanged(*scene_);
  if (reload_ >= 0 && !quit_) Activate(reload_);
}

std::shared_ptr<AsyncOperation> Runtime::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  op->buildIndex = BuildIndexOf(name);
  op->stageFrame = frame_;
  if (op->buildIndex < 0) {
    op->isDone = true;  // no such scene: nothing to wait for
    return op;
  }
  loads_.push_back(op);
  return op;
}

void Runtime::LoadSceneNow(int index) {
  if (index < 0 || index >= SceneCount()) return;
  reload_ = index;
}

void Runtime::QueueClick(Button* b) { clicks_.push_back({b, sceneSerial_}); }

void Runtime::SetPointer(bool down, float x, float y) {
  pointerDownQueued_ = down;
  pointerXQueued_ = x;
  pointerYQueued_ = y;
}

void Runtime::AdvanceLoads() {
  // A load reaches 0.9 one frame after it began and activates one frame later.
  for (auto& op : loads_) {
    if (op->stageFrame >= frame_) continue;
    if (op->progress < 0.9f) {
      op->progress = 0.9f;
      op->stageFrame = frame_;
    } else {
      op->progress = 1.0f;
      op->isDone = true;
      Activate(op->buildIndex);
      return;
    }
  }
}

void Runtime::Frame(float dt) {
  if (!scene_ || quit_) return;
  ++frame_;
  deltaTime_ = dt;
  time_ += dt;

  input_.backDown_ = std::exchange(backQueued_, false);
  input_.pointerDown_ = pointerDownQueued_;
  input_.pointerX_ = pointerXQueued_;
  input_.pointerY_ = pointerYQueued_;

  Scene& s = *scene_;
  auto phases = [&] {
    s.StartPhase();
    if (Leaving()) return;
    auto clicks = std::move(clicks_);
    clicks_.clear();
    for (auto& c : clicks) {
      if (c.sceneSerial != sceneSerial_) continue;
      if (!c.button->Visible() || !c.button->interactable() || !c.button->onClick) continue;
      c.button->onClick();
      if (Leaving()) return;
    }
    auto posted = std::move(posted_);
    posted_.clear();
    for (auto& fn : posted) {
      fn();
      if (Leaving()) return;
    }
    s.UpdatePhase();
    if (Leaving()) return;
    s.scheduler().ResumeTasks();
    if (Leaving()) return;
    s.scheduler().RunDueCalls();
    if (Leaving()) return;
    if (fx_.http) fx_.http->Poll();
    AdvanceLoads();
  };
  // A value a controller could not store ends this frame's work where it failed
  // (the step that needed it is not taken); the app goes on. Exchanges with the
  // service report such failures to their screen themselves.
  try {
    phases();
  } catch (const PrefsWriteError& e) {
    Log(std::string("Frame: ") + e.what());
  }
  if (reload_ >= 0 && !quit_) Activate(reload_);
}

}  // namespace engine
