#pragma once
// Scenes, their controllers and the scheduler of their tasks and named calls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Task.h"
#include "engine/Ui.h"

namespace engine {

class Runtime;
class Controller;
class Scene;

// Owns the suspended task frames and the delayed and repeating calls of one scene.
class Scheduler {
 public:
  explicit Scheduler(Runtime& rt) : rt_(rt) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Start(const Controller* owner, Task task);
  void Invoke(Controller* owner, const std::string& name, double delay, double period, bool repeating);
  void Cancel(const Controller* owner, const std::string& name);
  void CancelAll(const Controller* owner);
  bool IsInvoking(const Controller* owner, const std::string& name) const;
  int RunningTasks() const;

  // One frame's phases; each stops early when the runtime asks to leave the scene.
  void ResumeTasks();
  void RunDueCalls();
  void DestroyAll();

  std::uint64_t frame() const;
  double time() const;

 private:
  struct Call {
    Controller* owner;
    std::string name;
    double due;
    double period;
    bool repeating;
    bool cancelled = false;
  };
  void Sweep();

  Runtime& rt_;
  std::vector<std::unique_ptr<TaskState>> tasks_;
  std::vector<Call> calls_;
  int running_ = 0;
};

class Controller {
 public:
  explicit Controller(Scene& scene);
  virtual ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  virtual const char* ClassName() const = 0;
  // When the screen is created (right after every controller of the scene is constructed).
  virtual void Awake() {}
  // When the screen first becomes active (the first frame in which its host is visible).
  virtual void Start() {}
  virtual void Update() {}

  // The object the controller sits on; while it is hidden, Start and Update wait.
  Element* host = nullptr;
  bool started = false;

  Scene& scene() const { return scene_; }
  Runtime& rt() const;

  // Named methods, the targets of Invoke / InvokeRepeating.
  void Method(const std::string& name, std::function<void()> fn) { methods_[name] = std::move(fn); }
  bool CallMethod(const std::string& name);

 protected:
  void StartCoroutine(Task t);
  void Invoke(const std::string& name, float delay);
  void InvokeRepeating(const std::string& name, float first, float period);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;
  float Time() const;
  float DeltaTime() const;

 private:
  Scene& scene_;
  std::map<std::string, std::function<void()>> methods_;
};

class Scene {
 public:
  Scene(Runtime& rt, std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  Runtime& rt() const { return rt_; }
  Scheduler& scheduler() { return scheduler_; }

  template <class T, class... Args>
  T* Make(std::string name, Element* parent, Args&&... args) {
    auto e = std::make_unique<T>(this, std::move(name), std::forward<Args>(args)...);
    T* raw = e.get();
    if (parent) raw->SetParent(parent);
    elements_.push_back(std::move(e));
    return raw;
  }
  template <class T, class... Args>
  T* AddController(Args&&... args) {
    auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T* raw = c.get();
    controllers_.push_back(std::move(c));
    return raw;
  }

  // Addressable names: "Controller.field", "Controller.Operation".
  void Bind(const std::string& path, Element* e);
  Element* Find(const std::string& path) const;
  const std::vector<std::pair<std::string, Element*>>& bindings() const { return bindings_; }
  const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }
  const std::vector<std::unique_ptr<Controller>>& controllers() const { return controllers_; }
  Element* root() const { return root_; }

  std::uint64_t revision() const { return revision_; }
  void Touch() { ++revision_; }

  // Touch effects played since the front end last took them; a scene no front end
  // drains (headless) keeps only the latest kSparkleLimit.
  static constexpr std::size_t kSparkleLimit = 64;
  void PlaySparkle(Sparkle s);
  std::vector<Sparkle> TakeSparkles() { return std::exchange(sparkles_, {}); }

  void AwakeAll();
  void StartPhase();
  void UpdatePhase();

 private:
  Runtime& rt_;
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<Element>> elements_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<std::pair<std::string, Element*>> bindings_;
  std::map<std::string, Element*> index_;
  Element* root_ = nullptr;
  std::uint64_t revision_ = 0;
  std::vector<Sparkle> sparkles_;
  Scheduler scheduler_;  // declared last: destroyed first, before controllers and elements
};

}  // namespace engine
