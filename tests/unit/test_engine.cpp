// The main loop: tasks, named calls, scene loading and what dies with a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "screens/core/SceneLoaderScript.h"
#include "screens/net/RequestCycle.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "support/StoreLimits.h"
#include "support/TestRuntime.h"

using namespace engine;

namespace {

// Kept outside the controllers so that entries written by their destructors can still be read
// after a scene is gone. SetUp clears it for each test.
std::vector<std::string> g_events;

// Logs its lifecycle as "tag:event" and makes the controller's task and named-call functions
// reachable from the tests. Updates are counted rather than logged, so the log stays unchanged in
// frames where nothing else happens.
class Probe : public Controller {
 public:
  explicit Probe(Scene& s, std::string tag) : Controller(s), tag_(std::move(tag)) {
    g_events.push_back(tag_ + ":construct");
    Method("Tick", [this] { g_events.push_back(tag_ + ":tick@" + std::to_string(frameNow())); });
    Method("Once", [this] { g_events.push_back(tag_ + ":once@" + std::to_string(frameNow())); });
  }
  ~Probe() override { g_events.push_back(tag_ + ":destroy"); }
  const char* ClassName() const override { return "Probe"; }
  void Awake() override { g_events.push_back(tag_ + ":awake"); }
  void Start() override { g_events.push_back(tag_ + ":start@" + std::to_string(frameNow())); }
  void Update() override { ++updates; }

  unsigned long long frameNow() const { return rt().frameCount(); }
  void Run(Task t) { StartCoroutine(std::move(t)); }
  void Call(const std::string& n, float d) { Invoke(n, d); }
  void Repeat(const std::string& n, float first, float period) { InvokeRepeating(n, first, period); }
  void Cancel(const std::string& n) { CancelInvoke(n); }
  bool Invoking(const std::string& n) const { return IsInvoking(n); }

  // Records n + 1 frame numbers: one before each wait and one after the last. With n = 3 and a
  // start at frame 0 that is 0, 1, 2, 3.
  Task Frames(int n, std::vector<unsigned long long>* seen) {
    for (int i = 0; i < n; ++i) {
      seen->push_back(frameNow());
      co_await NextFrame{};
    }
    seen->push_back(frameNow());
  }
  Task Wait(float s, std::vector<unsigned long long>* seen) {
    seen->push_back(frameNow());
    co_await Seconds{s};
    seen->push_back(frameNow());
  }
  Task Inner(std::vector<std::string>* log) {
    log->push_back("inner-begin");
    co_await NextFrame{};
    log->push_back("inner-end");
  }
  Task Outer(std::vector<std::string>* log) {
    log->push_back("outer-begin");
    co_await Inner(log);
    log->push_back("outer-after");
    co_await Inner(log);
    log->push_back("outer-end");
  }
  // Never finishes by itself, so it ends only when its scene destroys it. The flag is written at
  // each resume and must outlive the task.
  Task Forever(bool* resumedAfterDeath) {
    for (;;) {
      co_await NextFrame{};
      *resumedAfterDeath = true;
    }
  }

  int updates = 0;

 private:
  std::string tag_;
};

struct EngineTest : ::testing::Test {
  void SetUp() override {
    g_events.clear();
    rt = std::make_unique<Runtime>(testing_support::TestFacilities(dir));
    // The builder runs each time the scene is built, so a reload points `a` at the new Probe. Once
    // scene A is destroyed and not rebuilt, `a` dangles.
    rt->AddScene("A", [this](Scene& s) { a = s.AddController<Probe>("A"); });
    rt->AddScene("B", [this](Scene& s) { b = s.AddController<Probe>("B"); });
    rt->Boot();
  }
  // Declared before rt, so it is destroyed after it: the directory outlasts the Runtime that uses
  // it.
  testing_support::TempDir dir{"engine"};
  std::unique_ptr<Runtime> rt;
  Probe* a = nullptr;
  Probe* b = nullptr;
};

TEST_F(EngineTest, LifecycleStepsRunInOrder) {
  EXPECT_EQ(g_events, (std::vector<std::string>{"A:construct", "A:awake"}));  // no frame yet
  rt->Frame(0.1f);
  rt->Frame(0.1f);
  EXPECT_EQ(g_events.back(), "A:start@1");
  EXPECT_EQ(a->updates, 2);
}

TEST_F(EngineTest, TaskRunsEagerlyThenOncePerFrame) {
  std::vector<unsigned long long> seen;
  a->Run(a->Frames(3, &seen));
  // Run carries the task up to its first wait before returning, which is why frame 0 is already
  // recorded without a call to Frame.
  EXPECT_EQ(seen, (std::vector<unsigned long long>{0}));
  for (int i = 0; i < 5; ++i) rt->Frame(0.016f);
  EXPECT_EQ(seen, (std::vector<unsigned long long>{0, 1, 2, 3}));
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);
}

TEST_F(EngineTest, SecondsWaitUsesGameTime) {
  std::vector<unsigned long long> seen;
  a->Run(a->Wait(0.5f, &seen));
  for (int i = 0; i < 10; ++i) rt->Frame(0.1f);
  // game time reaches 0.5 in frame 5 (0.1 * 5, compared in double)
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GE(seen[1], 5u);
  EXPECT_LE(seen[1], 6u);
}

TEST_F(EngineTest, NestedTasksResumeTheirParent) {
  std::vector<std::string> log;
  a->Run(a->Outer(&log));
  EXPECT_EQ(log, (std::vector<std::string>{"outer-begin", "inner-begin"}));
  rt->Frame(0.01f);
  // A single frame finishes the inner task, continues the outer one and starts the next inner one.
  // Passing control between parent and child costs no extra frame.
  EXPECT_EQ(log, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-after",
                                           "inner-begin"}));
  rt->Frame(0.01f);
  EXPECT_EQ(log.back(), "outer-end");
}

TEST_F(EngineTest, NamedCallsRunWhenDueAndCancelByName) {
  a->Repeat("Tick", 1.0f, 1.0f);
  a->Call("Once", 0.5f);
  for (int i = 0; i < 35; ++i) rt->Frame(0.1f);  // 3.5 s
  std::vector<std::string> ticks;
  for (auto& e : g_events)
    if (e.rfind("A:tick", 0) == 0 || e.rfind("A:once", 0) == 0) ticks.push_back(e);
  // In 3.5 s "Tick" runs at about 1, 2 and 3 s and "Once" at 0.5 s, which makes four entries.
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(ticks[0], "A:once@5");
  EXPECT_TRUE(a->Invoking("Tick"));
  a->Cancel("Tick");
  EXPECT_FALSE(a->Invoking("Tick"));
  const size_t before = g_events.size();
  for (int i = 0; i < 30; ++i) rt->Frame(0.1f);
  EXPECT_EQ(g_events.size(), before);
}

TEST_F(EngineTest, SceneChangeDestroysTasksCallsAndControllers) {
  bool resumedAfterDeath = false;
  Probe* old = a;
  old->Run(old->Forever(&resumedAfterDeath));
  old->Repeat("Tick", 0.05f, 0.05f);
  auto op = rt->LoadSceneAsync("B");  // asked before the first frame: counts as frame 0
  EXPECT_FLOAT_EQ(op->progress, 0.0f);
  rt->Frame(0.01f);
  ASSERT_EQ(rt->activeScene()->name(), "A");
  // The first frame brings the load to 0.9 with the old scene still active; the second one makes
  // the switch and marks the operation done.
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  rt->Frame(0.01f);
  ASSERT_EQ(rt->activeScene()->name(), "B");
  EXPECT_TRUE(op->isDone);
  // The old scene is gone before the new one is built.
  auto destroyed = std::find(g_events.begin(), g_events.end(), "A:destroy");
  auto built = std::find(g_events.begin(), g_events.end(), "B:construct");
  ASSERT_NE(destroyed, g_events.end());
  EXPECT_LT(destroyed, built);
  // The task was free to resume while scene A was alive, so the flag is cleared here. From now on
  // a true value would mean that it ran after its scene was destroyed.
  resumedAfterDeath = false;
  const size_t before = g_events.size();
  for (int i = 0; i < 20; ++i) rt->Frame(0.1f);
  EXPECT_FALSE(resumedAfterDeath);
  // rfind with position 0 tests for a prefix, so this demands that nothing tagged "A:" is logged
  // after the switch.
  for (size_t i = before; i < g_events.size(); ++i) EXPECT_NE(g_events[i].rfind("A:", 0), 0u) << g_events[i];
}

TEST_F(EngineTest, ReloadReplacesTheSceneRightAfterTheCallback) {
  Probe* first = a;
  // The lambda captures the fixture, not the Probe, so what it uses stays valid when the reload
  // destroys the controller that holds it.
  first->Method("Reload", [this] {
    rt->LoadSceneNow(0);
    g_events.push_back("after-reload-request");
  });
  first->Call("Reload", 0);
  first->Call("Once", 0);  // due in the same frame, but its scene is gone by then
  rt->Frame(0.01f);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(rt->activeScene()->name(), "A");
  // One construction comes from Boot and one from the reload, which completed within the single
  // Frame call above.
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "A:construct"), 2);
  EXPECT_EQ(
      std::count_if(g_events.begin(), g_events.end(), [](auto& e) { return e.rfind("A:once", 0) == 0; }), 0);
}

TEST_F(EngineTest, QueuedClickReachesOnlyVisibleInteractableButtons) {
  Scene& s = *rt->activeScene();
  auto* panel = s.Make<Panel>("p", s.root());
  auto* btn = s.Make<Button>("b", panel);
  int clicks = 0;
  btn->onClick = [&] { ++clicks; };
  rt->QueueClick(btn);
  EXPECT_EQ(clicks, 0);
  rt->Frame(0.01f);
  EXPECT_EQ(clicks, 1);
  // Hides the parent and leaves the button's own flag alone, so the click has to be refused
  // because of an ancestor.
  panel->SetActive(false);
  rt->QueueClick(btn);
  rt->Frame(0.01f);
  EXPECT_EQ(clicks, 1);
  panel->SetActive(true);
  btn->SetInteractable(false);
  rt->QueueClick(btn);
  rt->Frame(0.01f);
  EXPECT_EQ(clicks, 1);
}

// A click whose value the store refused ends there; the app goes on, the next
// click and frame run.
TEST_F(EngineTest, ARefusedStoreWriteEndsItsStepAndTheAppGoesOn) {
  Scene& s = *rt->activeScene();
  auto* btn = s.Make<Button>("b", s.root());
  int clicks = 0, after = 0;
  btn->onClick = [&] {
    if (++clicks == 1)
      throw PrefsWriteError("preference store: cannot store fetchCL: database or disk is full");
    ++after;
  };
  rt->QueueClick(btn);
  rt->Frame(0.01f);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(after, 0);
  // Taken after the failed frame, so the difference of one below measures the second frame alone.
  const int updates = a->updates;
  rt->QueueClick(btn);
  rt->Frame(0.01f);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(a->updates, updates + 1);
}

// The engine on a store that refuses values of more than a few pages, as a full disk does.
struct FullStoreEngineTest : EngineTest {
  void SetUp() override {
    // This local ends with SetUp, so it is in force while the Runtime is created and booted. The
    // tests still rely on large values being refused afterwards.
    testing_support::PageLimit full(16);
    EngineTest::SetUp();
  }
  // 256 << 10 is 262144 characters, far more than the limited store accepts, while a short path
  // still fits.
  const std::string tooBig = std::string(256u << 10, 'x');
};

// The value is taken by copy because the task's frame must own it across the wait; a reference to
// a caller's temporary would dangle by the time of the write. The log and the store must outlive
// the task.
Task StoreAfterAFrame(Prefs* prefs, std::string value, std::vector<std::string>* log) {
  log->push_back("begin");
  co_await NextFrame{};
  prefs->SetString("prefrImageUrl", value);
  log->push_back("stored");
}
// Has no wait, so the write happens inside Run and a refusal is thrown to whoever started the
// task. The co_return is what makes this function a coroutine.
Task StoreAtOnce(Prefs* prefs, std::string value, std::vector<std::string>* log) {
  prefs->SetString("prefrImageUrl", value);
  log->push_back("stored");
  co_return;
}
Task CatchWhatItsStepThrows(Prefs* prefs, std::string value, std::vector<std::string>* log) {
  try {
    co_await StoreAfterAFrame(prefs, std::move(value), log);
  } catch (const PrefsWriteError&) {
    log->push_back("caught");
  }
  // C++ does not allow co_await inside a catch handler, so the wait follows the whole try
  // statement. It also shows that the task can still be suspended and resumed after catching.
  co_await NextFrame{};
  log->push_back("end");
}
// Two frames' steps; `held` lives as long as the task's frame.
Task TwoFrames(std::shared_ptr<int> held, int* steps) {
  (void)held;
  for (int i = 0; i < 2; ++i) {
    co_await NextFrame{};
    ++*steps;
  }
}

// Counts just the frame errors about prefrImageUrl, so unrelated log lines do not disturb the
// result.
int FrameErrors(const std::vector<std::string>& lines) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Frame: preference store: cannot store prefrImageUrl", 0) == 0;
  }));
}

// A store write refused inside a task's body ends that task where it failed, as
// a refused write ends a click: the rest of that frame waits for the next one,
// nothing of the task runs again, and the app goes on.
TEST_F(FullStoreEngineTest, AWriteRefusedInATaskEndsTheTaskAndTheAppGoesOn) {
  Prefs& prefs = rt->prefs();
  // Empties the log of anything written during startup, so the later counts start from zero.
  TakeLogLines();
  std::vector<std::string> log;
  auto held = std::make_shared<int>(0);
  int steps = 0;
  // The failing task is started first on purpose. Its exception cuts the step short before
  // TwoFrames gets its turn, which is what the zero in `steps` checks.
  a->Run(StoreAfterAFrame(&prefs, tooBig, &log));
  a->Run(TwoFrames(held, &steps));
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
  const int updates = a->updates;
  rt->Frame(0.01f);
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
  EXPECT_FALSE(prefs.HasKey("prefrImageUrl"));
  EXPECT_EQ(FrameErrors(TakeLogLines()), 1);
  EXPECT_EQ(steps, 0);  // after the failed step, in the same phase
  EXPECT_EQ(a->updates, updates + 1);
  for (int i = 0; i < 4; ++i) rt->Frame(0.01f);
  EXPECT_EQ(log, std::vector<std::string>{"begin"});
  EXPECT_EQ(steps, 2);
  // The copy held by the task's frame is gone and the test's own pointer is the one left, which
  // proves that the frame was freed.
  EXPECT_EQ(held.use_count(), 1);  // both frames released
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);

  // A task that fails before its first wait fails the click that started it.
  Scene& s = *rt->activeScene();
  auto* btn = s.Make<Button>("b", s.root());
  int clicks = 0, after = 0;
  btn->onClick = [&] {
    ++clicks;
    // The first click passes the oversized value, so Run throws and `after` is not reached. The
    // second passes a short one, which is stored.
    a->Run(StoreAtOnce(&prefs, clicks == 1 ? tooBig : "level4/riddle.png", &log));
    ++after;
  };
  rt->QueueClick(btn);
  rt->Frame(0.01f);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(FrameErrors(TakeLogLines()), 1);
  rt->QueueClick(btn);
  rt->Frame(0.01f);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(prefs.GetString("prefrImageUrl"), "level4/riddle.png");
  // "begin" comes from the first task and "stored" from the second click; neither refused write
  // got as far as logging "stored".
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "stored"}));
}

// A nested task's exception reaches the co_await of the task that awaited it,
// which may catch it and go on.
TEST_F(FullStoreEngineTest, ANestedTasksExceptionReachesItsCallersAwait) {
  std::vector<std::string> log;
  a->Run(CatchWhatItsStepThrows(&rt->prefs(), tooBig, &log));
  TakeLogLines();
  rt->Frame(0.01f);
  // "caught" appears in the same frame as the failed write. "end" needs one more frame because of
  // the wait that follows the handler.
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "caught"}));
  rt->Frame(0.01f);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "caught", "end"}));
  EXPECT_EQ(FrameErrors(TakeLogLines()), 0);
  EXPECT_EQ(rt->activeScene()->scheduler().RunningTasks(), 0);
}

// A delayed call that throws leaves the scheduler as it was: finished tasks are
// still released, calls still run.
TEST_F(EngineTest, ADelayedCallThatThrowsLeavesTheSchedulerWorking) {
  a->Method("Refused", [] { throw PrefsWriteError("preference store: cannot store fetchCL: disk full"); });
  a->Call("Refused", 0.0f);
  rt->Frame(0.01f);
  auto held = std::make_shared<int>(0);
  int steps = 0;
  // Started after the failure, so both the task and the call below depend on a scheduler that has
  // already seen an exception.
  a->Run(TwoFrames(held, &steps));
  a->Call("Once", 0.0f);
  for (int i = 0; i < 3; ++i) rt->Frame(0.01f);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(std::count_if(g_events.begin(), g_events.end(), [](auto& e) { return e.rfind("A:once", 0) == 0; }),
            1);
}

// Progress is divided by 0.9, limited to the range 0 to 1 and shown as a percentage. So 0.45 gives
// 50%, 0.5 gives 55.55556%, and both 0.9 and 1.0 give 100%. A negative value gives 0%.
TEST(LoadingText, GeneralFormatOfTheScaledProgress) {
  struct Case {
    float p;
    const char* text;
  } cases[] = {{0, "0%"}, {0.45f, "50%"}, {0.5f, "55.55556%"}, {0.9f, "100%"}, {1.0f, "100%"}, {-1, "0%"}};
  for (auto& c : cases) EXPECT_EQ(core::LoadingPercentText(c.p), c.text) << c.p;
}

TEST(ProgressText, TwoIntegerDigitsAndOneDecimal) {
  struct Case {
    float p;
    const char* text;
  } cases[] = {{0, "00.0%"},
               {0.05f, "05.0%"},
               {0.123f, "12.3%"},
               {1.0f, "100.0%"},
               // exact halves of a tenth round up
               {0.0625f, "06.3%"},
               {0.3125f, "31.3%"}};
  for (auto& c : cases) EXPECT_EQ(net::ProgressText(c.p), c.text) << c.p;
  net::SetDecimalSeparator(',');
  EXPECT_EQ(net::ProgressText(0.123f), "12,3%");
  // The separator stays set between calls, so it is put back to keep later tests in the same
  // process unaffected.
  net::SetDecimalSeparator('.');
}

TEST(Cooldown, CountsDownAndEndsAfterSixtyTicks) {
  Scene* none = nullptr;
  Button retry(none, "retry");
  Label progress(none, "progress");
  retry.SetActive(false);
  net::CooldownTexts texts{"start", "wait ", " s", "end", true};
  int waitTime = 60;
  bool isWaiting = false;
  // Each tick lowers the count before showing it: the first shows 59 and the 59th shows 1. The
  // 60th, after the loop, returns true, resets waitTime to 60 and enables the button again.
  for (int i = 1; i < 60; ++i) {
    EXPECT_FALSE(net::CooldownTick(waitTime, isWaiting, &retry, &progress, texts));
    EXPECT_EQ(progress.text(), "wait " + std::to_string(60 - i) + " s");
    EXPECT_TRUE(retry.activeSelf());
    EXPECT_FALSE(retry.interactable());
    EXPECT_TRUE(isWaiting);
  }
  EXPECT_TRUE(net::CooldownTick(waitTime, isWaiting, &retry, &progress, texts));
  EXPECT_EQ(progress.text(), "end");
  EXPECT_EQ(waitTime, 60);
  EXPECT_FALSE(isWaiting);
  EXPECT_TRUE(retry.interactable());
}

}  // namespace
