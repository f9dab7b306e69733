// The small controllers several scenes carry.
#include <gtest/gtest.h>

#include <fstream>

#include "screens/core/AppShell.h"
#include "screens/core/Settings.h"
#include "support/TestRuntime.h"

using namespace engine;

namespace {

// Exercises small scene controllers in a bare runtime, without the full app, and then the loader
// of the settings file. SetUp builds one scene that holds all the controllers and wires their
// elements by hand; the raw pointers kept in the fixture are filled by the scene builder and
// belong to the scene. Tests call a controller directly or feed input and step frames, then read
// the elements back. The settings test needs none of this and works on files in its own temporary
// folder.
struct Shell : ::testing::Test {
  void SetUp() override {
    ctx.settings.publisher = "https://publisher.example";
    rt = std::make_unique<Runtime>(testing_support::TestFacilities(dir));
    // Set before the scene is built, because the controllers are given ctx and reach the runtime
    // through it.
    ctx.rt = rt.get();
    rt->AddScene("s", [this](Scene& s) {
      eye = s.AddController<core::ShowPasswordScript>(ctx);
      eye->userPassword = s.Make<InputField>("pw", s.root());
      eye->userPassword->SetMasked(true);
      eye->userPassword->SetText("secret");
      eye->button = s.Make<Button>("eye", s.root());
      links = s.AddController<core::ProcessDeepLinkScript>(ctx);
      quit = s.AddController<core::ApplicationQuitScript>(ctx);
      quit->quitobject = s.Make<Panel>("quit", s.root());
      quit->quitobject->SetActive(false);
      bar = s.AddController<core::HandleValueScript>(ctx);
      bar->scrollbar = s.Make<Scrollbar>("bar", s.root());
      sparkle = s.AddController<core::ParticleClickScript>(ctx);
    });
    rt->Boot();
  }
  // Members are destroyed in reverse order, so the runtime goes first, while the folder and the
  // context its controllers were given still exist.
  testing_support::TempDir dir{"shell"};
  core::AppContext ctx;
  std::unique_ptr<Runtime> rt;
  core::ShowPasswordScript* eye = nullptr;
  core::ProcessDeepLinkScript* links = nullptr;
  core::ApplicationQuitScript* quit = nullptr;
  core::HandleValueScript* bar = nullptr;
  core::ParticleClickScript* sparkle = nullptr;
};

TEST_F(Shell, EyeTogglesMaskingAndPictureAndKeepsTheText) {
  eye->ShowUserPassword();
  EXPECT_FALSE(eye->userPassword->masked());
  EXPECT_EQ(eye->button->picture(), eye->hideImg);
  eye->ShowUserPassword();
  EXPECT_TRUE(eye->userPassword->masked());
  EXPECT_EQ(eye->button->picture(), eye->showImg);
  EXPECT_EQ(eye->userPassword->text(), "secret");
}

TEST_F(Shell, PageOpenersPassTheAddressUnchanged) {
  // The space in the query and the trailing slash below are deliberate: neither may be escaped or
  // trimmed on the way to the browser.
  ctx.userSO.youtube_link_SO = "https://live.example/watch?v=a b";
  ctx.userSO.resetPassUrl = "http://127.0.0.1:8080/ZindraPassReset/";
  links->OpenDeepLink();
  links->ForgotPassword();
  links->UpdateVersionLink();
  // The version link is the publisher setting from SetUp with "/home" appended; the other two
  // addresses come from the record.
  EXPECT_EQ(rt->browser().opened(), (std::vector<std::string>{"https://live.example/watch?v=a b",
                                                              "http://127.0.0.1:8080/ZindraPassReset/",
                                                              "https://publisher.example/home"}));
}

TEST_F(Shell, QuitPromptSequence) {
  rt->Frame(1.0f / 60);
  rt->QueueBackKey();
  // A queued back key takes effect in the next frame, so each press needs a Frame call before its
  // result can be checked.
  rt->Frame(1.0f / 60);
  EXPECT_TRUE(quit->quitobject->activeSelf());
  EXPECT_FALSE(rt->quitRequested());                   // the first press never quits by itself
  // 200 frames of 1/60 s make about 3.33 s, enough for the prompt to close and the first press to
  // be forgotten.
  for (int i = 0; i < 200; ++i) rt->Frame(1.0f / 60);  // > 3 s
  EXPECT_FALSE(quit->quitobject->activeSelf());
  EXPECT_FALSE(quit->clickedBefore);
  EXPECT_FALSE(rt->quitRequested());
  rt->QueueBackKey();
  rt->Frame(1.0f / 60);
  EXPECT_TRUE(quit->quitobject->activeSelf());  // a new window starts
  rt->Frame(1.0f / 60);
  // This press comes two frames after the previous one, well inside the window, so it quits.
  rt->QueueBackKey();
  rt->Frame(1.0f / 60);
  EXPECT_TRUE(rt->quitRequested());
}

TEST_F(Shell, ScrollbarStartsAtTheTopAndSparkleFollowsThePointer) {
  rt->Frame(0.01f);
  EXPECT_FLOAT_EQ(bar->scrollbar->value(), 1.0f);
  rt->SetPointer(true, 195, 422);
  rt->Frame(0.01f);
  rt->Frame(0.01f);
  auto played = rt->activeScene()->TakeSparkles();
  // One sparkle per frame while the pointer is down: two frames give two. ASSERT protects the
  // index into played below.
  ASSERT_EQ(played.size(), 2u);
  EXPECT_FLOAT_EQ(played[1].x, 195);
  EXPECT_FLOAT_EQ(played[1].y, 422);
  // The sparkle list holds screen coordinates, while the controller's position is in scene space:
  // screen x 195 lands near 0 there, at depth 10.
  EXPECT_NEAR(sparkle->position.x, 0, 1e-4);
  EXPECT_FLOAT_EQ(sparkle->position.z, 10);
  rt->SetPointer(false, 0, 0);
  rt->Frame(0.01f);
  // The earlier call already removed the two sparkles, so an empty list means the released pointer
  // added none.
  EXPECT_TRUE(rt->activeScene()->TakeSparkles().empty());
  // A scene no front end drains keeps only the latest.
  rt->SetPointer(true, 10, 20);
  // Five frames more than the limit, with no take in between, must leave exactly the limit.
  for (std::size_t i = 0; i < Scene::kSparkleLimit + 5; ++i) rt->Frame(0.01f);
  EXPECT_EQ(rt->activeScene()->TakeSparkles().size(), Scene::kSparkleLimit);
}

// The settings file is outside input: whatever it holds, every setting ends up
// with a usable value and each problem is named.
TEST(SettingsFile, BrokenFilesKeepDefaultsAndSayWhy) {
  const testing_support::TempDir dir("settings");
  const core::Settings defaults;
  // A bad value costs only its own setting: with service 8080 the default address stays, yet
  // trialLogin is still read as true. Text that does not parse to an object changes nothing, even
  // when it begins with a valid service, as the cut-off row does.
  struct Case {
    const char* text;  // nullptr: no file at all
    std::string service;
    bool trialLogin;
    const char* problem;  // part of the one line expected; nullptr: none
  } cases[] = {
      {R"({"service":"http://127.0.0.1:1","trialLogin":true})", "http://127.0.0.1:1", true, nullptr},
      {nullptr, defaults.service, false, "cannot read"},
      {"", defaults.service, false, "not a JSON object"},
      {R"({"service":"http://127.0.0.1:1",)", defaults.service, false, "not a JSON object"},
      {R"(["service"])", defaults.service, false, "not a JSON object"},
      {R"({"service":8080,"trialLogin":true})", defaults.service, true, "service must be a text"},
      {R"({"service":"http://127.0.0.1:1","trialLogin":"yes"})", "http://127.0.0.1:1", false,
       "trialLogin must be"},
      {R"({"servce":"http://127.0.0.1:1"})", defaults.service, false, "unknown setting servce"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // The counter gives each row a new name, so the row without a file cannot pick up one written
    // earlier.
    const std::string path = dir.path() + "/settings" + std::to_string(n++) + ".json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens it.
    if (c.text) std::ofstream(path) << c.text;
    core::Settings s;
    const auto problems = core::LoadSettingsFile(path, s);
    EXPECT_EQ(s.service, c.service);
    EXPECT_EQ(s.trialLogin, c.trialLogin);
    // No row names timeService, so it must keep its default throughout.
    EXPECT_EQ(s.timeService, defaults.timeService);
    if (!c.problem) {
      EXPECT_TRUE(problems.empty());
    } else {
      // Exactly one problem per broken row: a single mistake must not set off further messages.
      // ASSERT also protects problems[0].
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
  }
}

}  // namespace
