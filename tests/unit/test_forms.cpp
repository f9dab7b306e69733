// The form rules both front ends follow, on a scene of the element model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Forms.h"
#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "support/TestRuntime.h"

using namespace engine;

namespace {

// A sign-in form on a 390x844 screen: phone and password fields, a Log In button with
// its caption, a transparent frame round them, and a sheet with its own code field
// that covers the lower half of the screen when shown.
struct FormScene {
  Panel* frame;
  InputField* phone;
  InputField* password;
  Button* logIn;
  Label* caption;
  Label* empty;
  AspectFitter* fitter;
  Panel* sheet;
  InputField* code;
  Button* send;
};

// Surfaces by style, as the style table says for "sheet".
const SurfaceRule kSurfaces = [](const Panel& p) { return p.style == "sheet"; };

struct FormsTest : ::testing::Test {
  void SetUp() override {
    rt = std::make_unique<Runtime>(testing_support::TestFacilities(dir.path()));
    rt->AddScene("Form", [this](Scene& s) {
      Element* root = s.root();
      f.frame = s.Make<Panel>("frame", root);
      f.frame->rect = {0, 0, 390, 844};  // no colour, no surface style: presses go through
      f.phone = s.Make<InputField>("phone", f.frame);
      f.phone->rect = {20, 100, 350, 50};
      f.password = s.Make<InputField>("password", f.frame);
      f.password->rect = {20, 170, 350, 50};
      f.logIn = s.Make<Button>("logIn", f.frame);
      f.logIn->rect = {20, 600, 350, 50};
      f.caption = s.Make<Label>("caption", f.logIn);
      f.caption->rect = {0, 0, 350, 50};
      f.caption->SetText("Log In");
      f.empty = s.Make<Label>("empty", f.frame);
      f.empty->rect = {20, 100, 350, 120};  // over both fields, showing nothing
      f.fitter = s.Make<AspectFitter>("fitter", f.frame);
      f.fitter->rect = {0, 0, 390, 844};
      f.phone->next = f.password;
      f.password->submit = f.logIn;
      f.sheet = s.Make<Panel>("sheet", root);
      f.sheet->style = "sheet";
      f.sheet->rect = {0, 422, 390, 422};
      f.code = s.Make<InputField>("code", f.sheet);
      f.code->rect = {20, 40, 350, 50};
      f.send = s.Make<Button>("send", f.sheet);
      f.send->rect = {20, 120, 350, 50};
      f.code->submit = f.send;
      f.sheet->focus = f.code;
      f.sheet->SetActive(false);
    });
    rt->Boot();
    scene = rt->activeScene();
  }
  testing_support::TempDir dir{"forms"};
  std::unique_ptr<Runtime> rt;
  Scene* scene = nullptr;
  FormScene f{};
};

TEST_F(FormsTest, APressLandsOnTheTopmostElementThatTakesIt) {
  struct Case {
    const char* what;
    float x, y;
    bool sheetShown;
    std::function<Element*()> want;
  };
  const std::vector<Case> cases = {
      {"a field under an empty label and an aspect fitter", 100, 120, false, [&] { return f.phone; }},
      {"the button's caption is the button", 100, 620, false, [&] { return f.logIn; }},
      {"a transparent frame takes nothing", 100, 400, false, [] { return nullptr; }},
      {"a hidden sheet takes nothing", 100, 480, false, [] { return nullptr; }},
      {"the sheet's field", 100, 480, true, [&] { return f.code; }},
      {"the sheet covers the button", 100, 620, true, [] { return nullptr; }},
      {"the edge of a rectangle is inside it", 20, 100, false, [&] { return f.phone; }},
      {"beside the field", 10, 120, false, [] { return nullptr; }},
  };
  for (const Case& c : cases) {
    f.sheet->SetActive(c.sheetShown);
    EXPECT_EQ(PressTarget(*scene, c.x, c.y, kSurfaces), c.want()) << c.what;
  }
  f.sheet->SetActive(true);
  EXPECT_EQ(TopmostAt(*scene, 100, 620, kSurfaces), f.sheet);
  // Without the style's word the sheet is a transparent panel like the frame.
  EXPECT_EQ(PressTarget(*scene, 100, 620, nullptr), f.logIn);
  // A label with text takes the press itself; one emptied lets it through.
  EXPECT_EQ(TopmostAt(*scene, 100, 620, nullptr), f.caption);
  f.caption->SetText("");
  EXPECT_EQ(TopmostAt(*scene, 100, 620, nullptr), f.logIn);
}

TEST_F(FormsTest, AnElementIsReachableWhenShownAndNothingLiesOverItsMiddle) {
  EXPECT_TRUE(Reachable(*scene, f.phone, kSurfaces));
  EXPECT_TRUE(Reachable(*scene, f.logIn, kSurfaces));
  EXPECT_FALSE(Reachable(*scene, f.code, kSurfaces)) << "its sheet is hidden";
  EXPECT_FALSE(Reachable(*scene, nullptr, kSurfaces));
  f.sheet->SetActive(true);
  EXPECT_TRUE(Reachable(*scene, f.code, kSurfaces));
  EXPECT_FALSE(Reachable(*scene, f.logIn, kSurfaces)) << "under the sheet";
  EXPECT_EQ(ReachableFields(*scene, kSurfaces), (std::vector<InputField*>{f.phone, f.password, f.code}));
  // A sheet over the top edge of a field, clear of its middle, leaves it reachable.
  f.sheet->rect = {0, 160, 390, 22};
  EXPECT_TRUE(Reachable(*scene, f.password, kSurfaces));
  f.sheet->rect = {0, 180, 390, 22};
  EXPECT_FALSE(Reachable(*scene, f.password, kSurfaces));
}

TEST_F(FormsTest, TheActionKeyMovesOnAlongTheFormAndPressesItsButtonAtTheEnd) {
  ActionKeyStep step = ActionKey(*scene, *f.phone, kSurfaces);
  EXPECT_EQ(step.focus, f.password);
  EXPECT_EQ(step.press, nullptr);
  step = ActionKey(*scene, *f.password, kSurfaces);
  EXPECT_EQ(step.focus, nullptr);
  EXPECT_EQ(step.press, f.logIn);
  // The phone field's button is the one named further along the form.
  f.password->SetActive(false);
  step = ActionKey(*scene, *f.phone, kSurfaces);
  EXPECT_EQ(step.focus, nullptr) << "the hidden field is passed over";
  EXPECT_EQ(step.press, f.logIn);
  f.password->SetActive(true);
  // A field under the sheet is passed over too, and so is the covered button.
  f.sheet->SetActive(true);
  f.sheet->rect = {0, 160, 390, 684};
  step = ActionKey(*scene, *f.phone, kSurfaces);
  EXPECT_EQ(step.focus, nullptr);
  EXPECT_EQ(step.press, nullptr);
  f.sheet->SetActive(false);
  // A button that is off is not pressed.
  f.logIn->SetInteractable(false);
  EXPECT_EQ(ActionKey(*scene, *f.password, kSurfaces).press, nullptr);
}

TEST_F(FormsTest, AFormThatRunsRoundInARingEnds) {
  // phone -> password -> phone, no button: from either, nothing.
  f.password->submit = nullptr;
  f.password->next = f.phone;
  f.phone->SetActive(false);
  ActionKeyStep step = ActionKey(*scene, *f.password, kSurfaces);
  EXPECT_EQ(step.focus, nullptr);
  EXPECT_EQ(step.press, nullptr);
  // A ring that does not come back to the field it starts from: code -> phone -> password -> phone.
  f.code->submit = nullptr;
  f.code->next = f.phone;
  step = ActionKey(*scene, *f.code, kSurfaces);
  EXPECT_EQ(step.focus, f.password);
  f.password->SetActive(false);
  step = ActionKey(*scene, *f.code, kSurfaces);
  EXPECT_EQ(step.focus, nullptr);
  EXPECT_EQ(step.press, nullptr);
}

TEST_F(FormsTest, ASheetThatComesIntoViewNamesItsFieldOnce) {
  OpeningFocus opening;
  EXPECT_EQ(opening.Update(*scene, kSurfaces), nullptr) << "the sheet is hidden";
  f.sheet->SetActive(true);
  EXPECT_EQ(opening.Update(*scene, kSurfaces), f.code);
  EXPECT_EQ(opening.Update(*scene, kSurfaces), nullptr) << "still open: the cursor stays where the player put it";
  f.sheet->SetActive(false);
  EXPECT_EQ(opening.Update(*scene, kSurfaces), nullptr);
  f.sheet->SetActive(true);
  EXPECT_EQ(opening.Update(*scene, kSurfaces), f.code) << "opened again";
  opening.Clear();
  EXPECT_EQ(opening.Update(*scene, kSurfaces), f.code) << "a new scene";
  // A sheet whose field something covers opens without the cursor in it.
  f.sheet->SetActive(false);
  opening.Update(*scene, kSurfaces);
  Panel* toast = scene->Make<Panel>("toast", scene->root());
  toast->rect = {0, 422, 390, 200};
  toast->color = {0, 0, 0, 0.8f};
  f.sheet->SetActive(true);
  EXPECT_EQ(opening.Update(*scene, kSurfaces), nullptr);
}

}  // namespace
