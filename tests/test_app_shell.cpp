// The small controllers several scenes carry.
#include <gtest/gtest.h>

#include "core/AppShell.h"
#include "support/TestRuntime.h"

using namespace platform;

namespace {

// Fixture that boots a runtime with one scene holding five controllers and the widgets they drive.
// The builder lambda keeps the raw pointers the tests use, so they are null until the scene has
// been built.
struct Shell : ::testing::Test {
  void SetUp() override {
    dir = testing_support::TempDir("shell");
    ctx.settings.publisher = "https://publisher.example";
    rt = std::make_unique<Runtime>(testing_support::TestFacilities(dir));
    // Set before the scene is added and booted, so the context handed to the controllers already
    // points at the runtime.
    ctx.rt = rt.get();
    rt->AddScene("s", [this](Scene& s) {
      eye = s.AddController<ShowPasswordScript>(ctx);
      eye->userPassword = s.Make<InputField>("pw", s.root());
      eye->userPassword->SetMasked(true);
      eye->userPassword->SetText("secret");
      eye->button = s.Make<Button>("eye", s.root());
      links = s.AddController<ProcessDeepLinkScript>(ctx);
      quit = s.AddController<ApplicationQuitScript>(ctx);
      quit->quitobject = s.Make<Panel>("quit", s.root());
      // The prompt starts hidden, so QuitPromptSequence can see the first back key bring it up.
      quit->quitobject->SetActive(false);
      bar = s.AddController<HandleValueScript>(ctx);
      bar->scrollbar = s.Make<Scrollbar>("bar", s.root());
      sparkle = s.AddController<ParticleClickScript>(ctx);
    });
    rt->Boot();
  }
  std::string dir;
  AppContext ctx;
  // Members are destroyed in reverse order, so the runtime goes before ctx and dir, which were
  // handed to it or to its controllers.
  std::unique_ptr<Runtime> rt;
  ShowPasswordScript* eye = nullptr;
  ProcessDeepLinkScript* links = nullptr;
  ApplicationQuitScript* quit = nullptr;
  HandleValueScript* bar = nullptr;
  ParticleClickScript* sparkle = nullptr;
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
  // The space in "a b" would expose any escaping or trimming on the way to the browser.
  ctx.userSO.youtube_link_SO = "https://live.example/watch?v=a b";
  ctx.userSO.resetPassUrl = "http://127.0.0.1:8080/ZindraPassReset/";
  links->OpenDeepLink();
  links->ForgotPassword();
  // This address is derived instead of stored: the publisher setting plus "/home".
  links->UpdateVersionLink();
  EXPECT_EQ(rt->browser().opened(),
            (std::vector<std::string>{"https://live.example/watch?v=a b", "http://127.0.0.1:8080/ZindraPassReset/",
                                      "https://publisher.example/home"}));
}

TEST_F(Shell, QuitPromptSequence) {
  rt->Frame(1.0f / 60);
  rt->QueueBackKey();
  rt->Frame(1.0f / 60);
  EXPECT_TRUE(quit->quitobject->activeSelf());
  EXPECT_FALSE(rt->quitRequested());  // the first press never quits by itself
  // 200 frames of 1/60 s are about 3.33 s, so the prompt closes and the first press is forgotten.
  for (int i = 0; i < 200; ++i) rt->Frame(1.0f / 60);  // > 3 s
  EXPECT_FALSE(quit->quitobject->activeSelf());
  EXPECT_FALSE(quit->clickedBefore);
  EXPECT_FALSE(rt->quitRequested());
  rt->QueueBackKey();
  rt->Frame(1.0f / 60);
  EXPECT_TRUE(quit->quitobject->activeSelf());  // a new window starts
  rt->Frame(1.0f / 60);
  // This press comes two frames after the one that reopened the prompt, well inside the window, so
  // it quits.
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
  // One play for each of the two frames with the pointer down, not one per press. The frame after
  // the release adds none.
  EXPECT_EQ(sparkle->starClick.plays, 2);
  EXPECT_NEAR(sparkle->position.x, 0, 1e-4);
  EXPECT_FLOAT_EQ(sparkle->position.z, 10);
  rt->SetPointer(false, 0, 0);
  rt->Frame(0.01f);
  EXPECT_EQ(sparkle->starClick.plays, 2);
}

}  // namespace
