// Engine frame cost: an idle frame of a full scene, and the real scenes at rest.
#include <benchmark/benchmark.h>

#include "app/Scenes.h"
#include "engine/Runtime.h"
#include "support/TestRuntime.h"

using namespace engine;

namespace {

class Busy : public Controller {
 public:
  explicit Busy(Scene& s) : Controller(s) {
    Method("Later", [] {});
    Invoke("Later", 1e6f);
    InvokeRepeating("Later", 1e6f, 1.0f);
    StartCoroutine(Waits());
  }
  const char* ClassName() const override { return "Busy"; }
  void Update() override { label->SetText("fixed"); }
  Task Waits() {
    for (;;) co_await Seconds{1e6f};
  }
  Label* label = nullptr;
};

// 30 controllers with a per-frame check, a waiting task and pending calls each; 300 elements.
void BM_IdleFrameFullScene(benchmark::State& state) {
  const testing_support::TempDir dir("bench-engine");
  Runtime rt(testing_support::TestFacilities(dir));
  rt.AddScene("full", [](Scene& s) {
    for (int i = 0; i < 30; ++i) {
      auto* panel = s.Make<Panel>("panel" + std::to_string(i), s.root());
      auto* c = s.AddController<Busy>();
      c->label = s.Make<Label>("Busy.label" + std::to_string(i), panel);
      s.Bind("Busy.label" + std::to_string(i), c->label);
      for (int k = 0; k < 8; ++k) s.Make<Button>("b", panel);
    }
  });
  rt.Boot();
  rt.Frame(1.0f / 60);
  for (auto _ : state) rt.Frame(1.0f / 60);
}
BENCHMARK(BM_IdleFrameFullScene);

// The app's own scenes, after their first frames, with nothing to talk to.
void BM_IdleFrameAppScene(benchmark::State& state) {
  const testing_support::TempDir dir("bench-scene");
  core::Settings settings;
  settings.service = settings.timeService = settings.publicTimeService = "http://127.0.0.1:9";
  auto app = testing_support::MakeTestApp(dir, settings);
  app->rt->LoadSceneNow(static_cast<int>(state.range(0)));
  app->rt->Frame(0);
  for (int i = 0; i < 200; ++i) {
    app->rt->Frame(0);
    app->rt->http().Wait(1);
  }
  state.SetLabel(app->rt->activeScene()->name());
  for (auto _ : state) app->rt->Frame(0);
}
BENCHMARK(BM_IdleFrameAppScene)->DenseRange(0, 4);

}  // namespace
