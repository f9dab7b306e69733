/*
 * Steps one scene through its life: controllers wake, start and update, while their coroutine
 * tasks and delayed named calls run from a scheduler. Runtime::Frame calls StartPhase,
 * UpdatePhase, ResumeTasks and RunDueCalls in that order, and each loop stops once the runtime is
 * leaving the scene. Cancelling only flags an entry; Sweep frees finished and cancelled ones when
 * running_ is back to zero, so no step loses its own frame.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <utility>

#include "engine/Http.h"
#include "engine/Runtime.h"

namespace engine {

std::uint64_t SchedulerFrame(const Scheduler* s) { return s->frame(); }
double SchedulerTime(const Scheduler* s) { return s->time(); }

// ---- Scheduler ----

namespace {
// Counts the steps under way, so that nothing is swept from under them, and
// none stays counted when its callback throws.
class Running {
 public:
  explicit Running(int& n) : n_(n) { ++n_; }
  ~Running() { --n_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& n_;
};
}  // namespace

Scheduler::~Scheduler() { DestroyAll(); }

std::uint64_t Scheduler::frame() const { return rt_.frameCount(); }
double Scheduler::time() const { return rt_.timeAsDouble(); }

// Takes over the coroutine frame and runs it to its first wait before returning, so an exception
// from that first step reaches the caller directly.
void Scheduler::Start(const Controller* owner, Task task) {
  Task::Handle h = task.Release();
  if (!h) return;
  auto state = std::make_unique<TaskState>();
  state->scheduler = this;
  state->owner = owner;
  state->root = h;
  state->leaf = h;
  // Must be set before the first resume: co_await reads the state from the promise.
  h.promise().state = state.get();
  TaskState* raw = state.get();
  tasks_.push_back(std::move(state));
  // Runs at once up to its first wait, as a started routine does.
  {
    Running step(running_);
    raw->leaf.resume();
  }
  // Moved out first, because Sweep may free the state that raw points to.
  std::exception_ptr error = std::exchange(raw->error, {});
  if (raw->finished && running_ == 0) Sweep();
  if (error) std::rethrow_exception(error);
}

void Scheduler::ResumeTasks() {
  const std::uint64_t now = frame();
  const double t = time();
  // Tasks started during this phase already ran their first step.
  const size_t count = tasks_.size();
  for (size_t i = 0; i < count; ++i) {
    TaskState* s = tasks_[i].get();
    // A task suspended in frame 10 is looked at again in frame 11 at the earliest, even if its
    // wait is already over.
    if (s->finished || s->cancelled || s->suspendFrame >= now) continue;
    bool ready = false;
    switch (s->wait) {
      case WaitKind::NextFrame:
        ready = true;
        break;
      case WaitKind::Seconds:
        // A wait of 0.5 begun at 2.0 is due at 2.5: a frame at 2.4 passes it over, one at 2.6
        // resumes it.
        ready = t >= s->due;
        break;
      case WaitKind::Request:
        ready = s->request == nullptr || s->request->isDone();
        break;
      case WaitKind::None:
        ready = false;
        break;
    }
    if (!ready) continue;
    s->wait = WaitKind::None;
    {
      Running step(running_);
      // Resumes the innermost nested frame, not the root; when that one ends, its final awaiter
      // passes control to its parent.
      s->leaf.resume();
    }
    // A task ended by an exception ends this phase there, as a throwing callback does.
    if (std::exception_ptr error = std::exchange(s->error, {})) {
      if (running_ == 0) Sweep();
      std::rethrow_exception(error);
    }
    if (rt_.Leaving()) break;
  }
  if (running_ == 0) Sweep();
}

void Scheduler::Sweep() {
  auto dead = std::stable_partition(tasks_.begin(), tasks_.end(),
                                    [](const auto& s) { return !s->finished && !s->cancelled; });
  // Destroying the root frees nested frames too, since each waiting caller's frame holds its
  // sub-task.
  for (auto it = dead; it != tasks_.end(); ++it) (*it)->root.destroy();
  tasks_.erase(dead, tasks_.end());
  calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [](const Call& c) { return c.cancelled; }),
               calls_.end());
}

void Scheduler::DestroyAll() {
  // Frames may hold requests and other resources; they die here, never resumed.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& s : tasks) s->root.destroy();
  calls_.clear();
}

void Scheduler::Invoke(Controller* owner, const std::string& name, double delay, double period,
                       bool repeating) {
  // A negative delay counts as zero. Queuing the same name twice makes two separate calls.
  calls_.push_back(Call{owner, name, time() + std::max(0.0, delay), period, repeating});
}

void Scheduler::Cancel(const Controller* owner, const std::string& name) {
  for (auto& c : calls_)
    if (c.owner == owner && c.name == name) c.cancelled = true;
}

void Scheduler::CancelAll(const Controller* owner) {
  for (auto& c : calls_)
    if (c.owner == owner) c.cancelled = true;
  for (auto& s : tasks_)
    if (s->owner == owner) s->cancelled = true;
  // Inside a running step the flags alone stop the work and a later sweep frees it, so a task may
  // cancel its own owner.
  if (running_ == 0) Sweep();
}

bool Scheduler::IsInvoking(const Controller* owner, const std::string& name) const {
  return std::any_of(calls_.begin(), calls_.end(),
                     [&](const Call& c) { return !c.cancelled && c.owner == owner && c.name == name; });
}

int Scheduler::RunningTasks() const {
  return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(),
                                        [](const auto& s) { return !s->finished && !s->cancelled; }));
}

void Scheduler::RunDueCalls() {
  const double t = time();
  const size_t count = calls_.size();
  for (size_t i = 0; i < count; ++i) {
    if (calls_[i].cancelled || calls_[i].due > t) continue;
    Controller* owner = calls_[i].owner;
    // Copied, because the method may queue more calls and reallocate calls_ while the name is in
    // use.
    std::string name = calls_[i].name;
    if (calls_[i].repeating && calls_[i].period > 0) {
      // Counts from the due time, not from now, so late frames do not shift the rhythm: due at 1.0
      // with period 0.5 and run at 1.2, it is next due at 1.5. A call far behind catches up by one
      // run per frame.
      calls_[i].due += calls_[i].period;
    } else {
      // Flagged before the method runs, so one that throws is not repeated. A repeating call
      // without a positive period also ends here after one run.
      calls_[i].cancelled = true;
    }
    {
      Running step(running_);
      owner->CallMethod(name);
    }
    if (rt_.Leaving()) break;
  }
  if (running_ == 0) Sweep();
}

// ---- Controller ----

Controller::Controller(Scene& scene) : scene_(scene) {}

// Queued calls hold a raw pointer to this controller, so they must be cancelled before it goes.
Controller::~Controller() { scene_.scheduler().CancelAll(this); }

Runtime& Controller::rt() const { return scene_.rt(); }

bool Controller::CallMethod(const std::string& name) {
  auto it = methods_.find(name);
  if (it == methods_.end()) return false;
  it->second();
  return true;
}

void Controller::StartCoroutine(Task t) { scene_.scheduler().Start(this, std::move(t)); }

void Controller::Invoke(const std::string& name, float delay) {
  scene_.scheduler().Invoke(this, name, delay, 0, false);
}

void Controller::InvokeRepeating(const std::string& name, float first, float period) {
  scene_.scheduler().Invoke(this, name, first, period, true);
}

void Controller::CancelInvoke(const std::string& name) { scene_.scheduler().Cancel(this, name); }

void Controller::CancelInvoke() {
  for (auto& [name, fn] : methods_) scene_.scheduler().Cancel(this, name);
}

bool Controller::IsInvoking(const std::string& name) const {
  return scene_.scheduler().IsInvoking(this, name);
}

float Controller::Time() const { return rt().time(); }
float Controller::DeltaTime() const { return rt().deltaTime(); }

// ---- Scene ----

Scene::Scene(Runtime& rt, std::string name, int buildIndex)
    : rt_(rt), name_(std::move(name)), buildIndex_(buildIndex), scheduler_(rt) {
  auto root = std::make_unique<Panel>(this, "root");
  root->rect = {0, 0, rt.input().screenWidth, rt.input().screenHeight};
  root_ = root.get();
  elements_.push_back(std::move(root));
}

Scene::~Scene() {
  // Task frames go first, while the controllers and elements they may refer to still exist.
  // Controllers follow, last one first, and need scheduler_ alive for their CancelAll; elements go
  // last.
  scheduler_.DestroyAll();
  while (!controllers_.empty()) controllers_.pop_back();
  elements_.clear();
}

void Scene::Bind(const std::string& path, Element* e) {
  assert(e && "binding a null element");
  // The first binding of a path wins; a later one is ignored. bindings_ keeps the order of
  // binding, which the map does not.
  if (index_.emplace(path, e).second) bindings_.emplace_back(path, e);
}

Element* Scene::Find(const std::string& path) const {
  auto it = index_.find(path);
  return it == index_.end() ? nullptr : it->second;
}

void Scene::PlaySparkle(Sparkle s) {
  if (sparkles_.size() >= kSparkleLimit) sparkles_.erase(sparkles_.begin());
  sparkles_.push_back(s);
}

void Scene::AwakeAll() {
  const size_t count = controllers_.size();
  for (size_t i = 0; i < count; ++i) {
    controllers_[i]->Awake();
    if (rt_.Leaving()) return;
  }
}

void Scene::StartPhase() {
  const size_t count = controllers_.size();
  for (size_t i = 0; i < count; ++i) {
    Controller& c = *controllers_[i];
    if (c.started || (c.host && !c.host->Visible())) continue;
    // Set before Start runs, so a Start that throws is not tried again in the next frame.
    c.started = true;
    c.Start();
    if (rt_.Leaving()) return;
  }
}

void Scene::UpdatePhase() {
  const size_t count = controllers_.size();
  for (size_t i = 0; i < count; ++i) {
    Controller& c = *controllers_[i];
    if (!c.started || (c.host && !c.host->Visible())) continue;
    c.Update();
    if (rt_.Leaving()) return;
  }
}

}  // namespace engine
