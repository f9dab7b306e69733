// The scene layouts as a player's thumb and keyboard meet them: the size of every
// pressable control, where Enter leads in each form, the field a sheet opens on,
// the code field's keyboard, the look of message lines, the roster edit's leave dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "app/Scenes.h"
#include "style/StyleTable.h"
#include "support/TestRuntime.h"
#include "screens/team/TeamManagerScript.h"

using namespace engine;

namespace {

// Each scene of the build list built on its own, without running a frame.
struct Screens : ::testing::Test {
  // The context pointer points into the app, so it is valid only as long as the app is.
  void SetUp() override {
    app = testing_support::MakeTestApp(dir);
    ctx = &app->ctx;
  }
  // Sets the trial flag before the builder runs, since the login layout depends on it, and resets
  // it when the argument is left out. No controller has started when the scene is returned, so a
  // test that needs one must call Start itself. A name that is not in the table throws from at().
  std::unique_ptr<Scene> Build(const std::string& name, bool trial = false) {
    ctx->settings.trialLogin = trial;
    static const std::map<std::string, void (*)(app::Layout&)> builders = {
        {"splash", &app::BuildSplashScene},  {"LoginScene", &app::BuildLoginScene},
        {"HomeScene", &app::BuildHomeScene}, {"LevelMapScene", &app::BuildLevelMapScene},
        {"GameScene", &app::BuildGameScene},
    };
    auto scene = std::make_unique<Scene>(*app->rt, name, 0);
    app::Layout ui(*scene, *ctx);
    builders.at(name)(ui);
    return scene;
  }
  // The cast is not checked at run time, so the caller must name the right element type. A wrong
  // path is reported here with its text, before the caller uses the null pointer.
  template <class T>
  static T* Get(Scene& s, const std::string& path) {
    Element* e = s.Find(path);
    EXPECT_NE(e, nullptr) << path;
    return static_cast<T*>(e);
  }
  // Declared before the app because members are destroyed in reverse order: the app goes first,
  // then the folder it works in.
  testing_support::TempDir dir{"layout"};
  std::unique_ptr<app::App> app;
  core::AppContext* ctx = nullptr;
};

// An element's rectangle is relative to its parent, so the positions of all parents are added up.
// A control at 10,20 in a panel at 100,200 lies at 110,220; its size stays as it is.
Rect OnScreen(const Element& e) {
  Rect r = e.rect;
  for (const Element* p = e.parent(); p; p = p->parent()) {
    r.x += p->rect.x;
    r.y += p->rect.y;
  }
  return r;
}

// Text for failure messages: it names a control by name, caption and place on screen, so that one
// without a name can still be found.
std::string Describe(const Element& e) {
  std::ostringstream o;
  const Rect r = OnScreen(e);
  o << (e.name().empty() ? "(unnamed)" : e.name());
  if (e.kind() == ElementKind::Button) o << " \"" << static_cast<const Button&>(e).caption << "\"";
  o << " at " << r.x << "," << r.y << " size " << r.w << "x" << r.h;
  return o.str();
}

TEST_F(Screens, EveryPressableControlIsAThumbWide) {
  // The login scene is listed twice because the trial setting builds it with other controls.
  const std::pair<const char*, bool> scenes[] = {{"splash", false},        {"LoginScene", false},
                                                 {"LoginScene", true},     {"HomeScene", false},
                                                 {"LevelMapScene", false}, {"GameScene", false}};
  for (const auto& [name, trial] : scenes) {
    SCOPED_TRACE(std::string(name) + (trial ? " (trial)" : ""));
    auto scene = Build(name, trial);
    std::vector<const Element*> pressable;
    for (const auto& e : scene->elements())
      if (e->kind() == ElementKind::Button || e->kind() == ElementKind::Input) pressable.push_back(e.get());
    // Without this check a scene that yields no controls would pass the loop below unnoticed.
    ASSERT_FALSE(pressable.empty());
    for (const Element* e : pressable) {
      // The hit area is the element's own rectangle: nothing larger or smaller catches the press.
      EXPECT_GE(e->rect.w, style::kMinTarget) << Describe(*e);
      EXPECT_GE(e->rect.h, style::kMinTarget) << Describe(*e);
    }
  }
}

TEST_F(Screens, EnterMovesThroughEachFormAndPressesItsMainButton) {
  // One form as the player meets it: its fields in the order Enter visits them, and the button
  // that Enter presses from the last one.
  struct Form {
    const char* scene;
    bool trial;
    std::vector<std::string> fields;
    std::string button;
  };
  const std::string t = "TeamManagerScript.";
  const Form forms[] = {
      {"LoginScene",
       false,
       {"LoginScript.logMobNoTxt", "LoginScript.logPasswordTxt"},
       "LoginScript.LoginBtn"},
      {"LoginScene",
       true,
       {"LoginTestScript.logMobNoTxt", "LoginTestScript.logPasswordTxt"},
       "LoginTestScript.LoginBtn"},
      {"LoginScene",
       false,
       {"CreateTeamScript.teamNameTxt", "CreateTeamScript.p1NameTxt", "CreateTeamScript.p1PhoneTxt",
        "CreateTeamScript.p2NameTxt", "CreateTeamScript.p2PhoneTxt", "CreateTeamScript.p3NameTxt",
        "CreateTeamScript.p3PhoneTxt", "CreateTeamScript.p4NameTxt", "CreateTeamScript.p4PhoneTxt",
        "CreateTeamScript.p5NameTxt", "CreateTeamScript.p5PhoneTxt"},
       "CreateTeamScript.CheckEntries"},
      {"LoginScene",
       true,
       {"CreateTeamTestScript.teamNameTxt", "CreateTeamTestScript.p1PhoneTxt"},
       "CreateTeamTestScript.CheckEntries"},
      {"HomeScene",
       false,
       {t + "_teamNameEditTxt", t + "_p1NameEditTxt", t + "_p1PhoneEditTxt", t + "_p2NameEditTxt",
        t + "_p2PhoneEditTxt", t + "_p3NameEditTxt", t + "_p3PhoneEditTxt", t + "_p4NameEditTxt",
        t + "_p4PhoneEditTxt", t + "_p5NameEditTxt", t + "_p5PhoneEditTxt"},
       t + "ValidateNewTeam"},
      {"HomeScene", false, {t + "_p2NewName", t + "_p2NewPhone"}, t + "PlayerValidate(2)"},
      {"HomeScene", false, {t + "_p5NewName", t + "_p5NewPhone"}, t + "PlayerValidate(5)"},
      {"LevelMapScene", false, {"InputCodeScript._inputCodeText"}, "InputCodeScript.InputCode"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.button);
    auto scene = Build(form.scene, form.trial);
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
      auto* field = Get<InputField>(*scene, form.fields[i]);
      // A field leads either to the next field or to the button, never to both. With eleven
      // fields, the first ten have next set and submit empty, and the eleventh has it the other
      // way round. A form with a single field goes straight to the button.
      if (i + 1 < form.fields.size()) {
        EXPECT_EQ(field->next, scene->Find(form.fields[i + 1])) << form.fields[i];
        EXPECT_EQ(field->submit, nullptr) << form.fields[i];
      } else {
        EXPECT_EQ(field->next, nullptr) << form.fields[i];
        EXPECT_EQ(field->submit, scene->Find(form.button)) << form.fields[i];
      }
    }
  }
}

TEST_F(Screens, SheetsOpenOnTheirFieldAndTheCodeFieldAsksForCapitals) {
  auto map = Build("LevelMapScene");
  auto* code = Get<InputField>(*map, "InputCodeScript._inputCodeText");
  EXPECT_EQ(code->keyboard, KeyboardHint::Capitals);
  // Asserted before the cast in the next line, which would misread a parent that is not a panel.
  ASSERT_EQ(code->parent()->kind(), ElementKind::Panel);
  EXPECT_EQ(static_cast<Panel*>(code->parent())->focus, code);
  // A hint only: what is typed stays as typed.
  code->SetText("2awj7x92");
  EXPECT_EQ(code->text(), "2awj7x92");

  auto login = Build("LoginScene");
  EXPECT_EQ(Get<Panel>(*login, "CreateTeamScript._teamCreatePanel")->focus,
            login->Find("CreateTeamScript.teamNameTxt"));
  // Every field of a mobile number opens the phone's number keypad.
  for (const char* path :
       {"LoginScript.logMobNoTxt", "CreateTeamScript.p1PhoneTxt", "CreateTeamScript.p5PhoneTxt"})
    EXPECT_EQ(Get<InputField>(*login, path)->keyboard, KeyboardHint::Phone) << path;
  // The password may hold any character, so it must not get the number keypad of the field before
  // it.
  EXPECT_EQ(Get<InputField>(*login, "LoginScript.logPasswordTxt")->keyboard, KeyboardHint::Text);
  auto home = Build("HomeScene");
  EXPECT_EQ(Get<Panel>(*home, "TeamManagerScript._p3EditPanel")->focus,
            home->Find("TeamManagerScript._p3NewName"));
}

TEST(MessageLines, TheLookFollowsWhatTheLineSays) {
  // The look is derived from the words alone, so rewording a message can change how it is drawn.
  // "Validating..." and "VALIDATING" count alike, a percentage counts as progress, and text that
  // fits no group, such as "Follow your Captain please!", keeps the plain look.
  const std::pair<const char*, const char*> cases[] = {
      {"", "message"},
      {"Wrong code! Try Again.", "message.error"},
      {"Please enter proper code!", "message.error"},
      {"Invalid Mobile number.", "message.error"},
      {"Too Many Tries, Try Again after 60 Seconds.", "message.error"},
      {"Validating...", "message.progress"},
      {"VALIDATING", "message.progress"},
      {"Scanning...", "message.progress"},
      {"42.5%", "message.progress"},
      {"Level Completed Successfully...", "message.success"},
      {"Scan Correct", "message.success"},
      {"Success!", "message.success"},
      {"Adding Player!", "message.success"},
      {"Player removed from the team.", "message.success"},
      {"Event will start on :\n 18-12-2022 12:00 PM.", "message"},
      {"Follow your Captain please!", "message"},
  };
  for (const auto& [text, hint] : cases) EXPECT_EQ(app::Layout::MessageStyle(text), hint) << text;
  // Every look the layouts give a message line is one the style table draws distinctly.
  const auto& error = style::LookOf("label", "message.error");
  // A difference in a single colour channel is enough to show that two looks are not the same.
  const auto& success = style::LookOf("label", "message.success");
  const auto& progress = style::LookOf("label", "message.progress");
  EXPECT_NE(error.ink.r, success.ink.r);
  EXPECT_NE(error.fill.g, progress.fill.g);
  // Errors also differ from progress by heavier type, so the two can be told apart without colour.
  EXPECT_GT(error.weight, progress.weight);
}

TEST_F(Screens, AMessageLineTakesTheLookOfEachTextWrittenIntoIt) {
  auto map = Build("LevelMapScene");
  auto* line = Get<Label>(*map, "InputCodeScript._errorText");
  // The style is worked out anew with every SetText. An error look therefore does not stay on when
  // progress or success follows in the same label.
  line->SetText("Wrong code! Try Again.");
  EXPECT_EQ(line->style, "message.error");
  line->SetText("VALIDATING");
  EXPECT_EQ(line->style, "message.progress");
  line->SetText("Level Completed Successfully...");
  EXPECT_EQ(line->style, "message.success");
}

// A registration's line: its progress, then whatever words the service chose for
// success, in the success look (the trial variant's line too).
TEST_F(Screens, ARegistrationThatWorkedReadsAsASuccess) {
  for (const auto& [trial, cls] : {std::pair{false, "CreateTeamScript"}, std::pair{true, "CreateTeamTestScript"}}) {
    SCOPED_TRACE(cls);
    auto login = Build("LoginScene", trial);
    auto* line = Get<Label>(*login, std::string(cls) + "._creatingTeamProgressText");
    // Progress comes first, so the success look below has to replace it.
    line->SetText("42.5%");
    EXPECT_EQ(line->style, "message.progress");
    // The service chooses these words, so the look cannot depend on a known phrase: even "ok" must
    // read as a success on this line.
    for (const char* said : {"Team Tigers is registered. Every player signs in with their own mobile number.",
                             "ok", "Team registered."}) {
      line->SetText(said);
      EXPECT_EQ(line->style, "message.success") << said;
    }
  }
}

// The home screen's "Event time" caption shows the window the sign-in stored, or is not shown.
TEST_F(Screens, TheEventTimeCaptionHasItsValueOrIsGone) {
  // The two labels are found by their content. Among the panel's labels, leaving out the progress
  // text, the one reading "Event time" is the caption and any other is taken as the value. Another
  // label added to the panel could therefore be mistaken for the value. Either pointer stays null
  // when its label is missing, which the ASSERT after each call catches.
  auto Caption = [](Scene& s) -> std::pair<const Label*, const Label*> {
    const Element* panel = s.Find("EventManagerScript._fetchDataPanel");
    const Label* caption = nullptr;
    const Label* value = nullptr;
    for (const Element* c : panel->children()) {
      if (c->kind() != ElementKind::Label || c == s.Find("EventManagerScript._dataProgressText")) continue;
      auto* l = static_cast<const Label*>(c);
      (l->text() == "Event time" ? caption : value) = l;
    }
    return {caption, value};
  };
  ctx->userSO.event_ST_SO = "2022-12-18 12:00:00";
  ctx->userSO.event_ET_SO = "2022-12-18 18:30:15";
  auto home = Build("HomeScene");
  auto [caption, value] = Caption(*home);
  ASSERT_TRUE(caption && value);
  EXPECT_TRUE(caption->activeSelf());
  EXPECT_TRUE(value->activeSelf());
  // Seconds are dropped only when they are zero: 12:00:00 is shown as 12:00, while 18:30:15 stays
  // whole.
  EXPECT_EQ(value->text(), "2022-12-18 12:00 \u2013 2022-12-18 18:30:15");

  // Only the start is cleared and the end is still set: with one side missing, both the caption
  // and the value are hidden.
  ctx->userSO.event_ST_SO.clear();
  auto bare = Build("HomeScene");
  auto [noCaption, noValue] = Caption(*bare);
  ASSERT_TRUE(noCaption && noValue);
  EXPECT_FALSE(noCaption->activeSelf());
  EXPECT_FALSE(noValue->activeSelf());
}

// What a screen reader is told of the map: each point done, current or to come as the
// map draws it, and the riddle picture by the service's words or by its level.
TEST_F(Screens, TheMapsPointsAndTheRiddleSayWhatTheyShow) {
  auto map = Build("LevelMapScene");
  // Points are counted from 0 and levels from 1, so point(2) belongs to level 3.
  auto point = [&](int i) { return Get<Image>(*map, "LevelManagerScript._levelPoints[" + std::to_string(i) + "]"); };
  // Level 3: points 1 and 2 finished, the marker on point 3.
  point(0)->SetColor(kGreen);
  point(1)->SetColor(kGreen);
  Get<Image>(*map, "LevelManagerScript._currentPoint")->SetParent(point(2));
  // The words come from what the map shows: a green point is done, the point that holds the marker
  // is current, and the others are to come. A change to the colour or to the marker's parent
  // therefore changes what is read out.
  EXPECT_EQ(point(0)->describe(), "Level 1, done");
  EXPECT_EQ(point(1)->describe(), "Level 2, done");
  EXPECT_EQ(point(2)->describe(), "Level 3, current");
  EXPECT_EQ(point(9)->describe(), "Level 10, to come");

  auto* riddle = Get<Image>(*map, "LevelManagerScript._riddleImage");
  ctx->userSO.currentLevelSO = "2";
  // At level 2 the stored question must be ignored, so words left from another riddle are not read
  // out. At level 5 the question is used, and an empty one falls back to the level number.
  ctx->userSO.rQuestion = "left over";
  EXPECT_EQ(riddle->describe(), "Riddle of level 2");
  ctx->userSO.currentLevelSO = "5";
  ctx->userSO.rQuestion = "Where the clock tower's shadow falls at noon";
  EXPECT_EQ(riddle->describe(), "Where the clock tower's shadow falls at noon");
  ctx->userSO.rQuestion.clear();
  EXPECT_EQ(riddle->describe(), "Riddle of level 5");
}

// The sign-in names its fields by their captions, says what a password manager may
// fill in, and its eye button is "Show password"; message lines are read out.
TEST_F(Screens, TheSignInIsAFormWithNamedFields) {
  auto login = Build("LoginScene");
  auto* mobile = Get<InputField>(*login, "LoginScript.logMobNoTxt");
  auto* password = Get<InputField>(*login, "LoginScript.logPasswordTxt");
  // The size is asserted first because the next line reads the first entry.
  ASSERT_EQ(mobile->labelledBy.size(), 1u);
  EXPECT_EQ(static_cast<const Label*>(mobile->labelledBy[0])->text(), "Mobile number");
  ASSERT_EQ(password->labelledBy.size(), 1u);
  EXPECT_EQ(static_cast<const Label*>(password->labelledBy[0])->text(), "Password");
  // These are the standard HTML autocomplete words for a telephone number and for the password of
  // an existing account.
  EXPECT_EQ(mobile->autocomplete, "tel");
  EXPECT_EQ(password->autocomplete, "current-password");
  // The panel around the fields is what carries the form mark, so the fields have to be its direct
  // children.
  EXPECT_TRUE(static_cast<const Panel*>(mobile->parent())->form);
  EXPECT_EQ(Get<Button>(*login, "ShowPasswordScript.button")->describe(), "Show password");
  EXPECT_EQ(Get<Label>(*login, "LoginScript.valText")->role, Role::Status);
}

// The roster edit's close: nothing typed leaves at once; typed entries are named as lost,
// and single-player changes already sent are named as saved.
TEST_F(Screens, LeavingTheRosterEditSaysWhatIsLostAndWhatIsSaved) {
  auto& u = ctx->userSO;
  u.pTeamName = "Red Foxes";
  u.pTeamPosition = "Team_player1";
  u.reg_status_SO = true;
  u.Player(1).phone = "+919000000101", u.Player(1).name = "Asha Rao";
  u.Player(2).phone = "+919000000201", u.Player(2).name = "Ravi Kumar";
  u.Player(3).phone = "+919000000202", u.Player(3).name = "Meera Pillai";
  // Places 4 and 5 are free: "NA" in both name and phone marks a place without a player. Entries
  // typed there later count as changes against that.
  u.Player(4).phone = u.Player(4).name = u.Player(5).phone = u.Player(5).name = "NA";
  auto home = Build("HomeScene");
  team::TeamManagerScript* m = nullptr;
  for (const auto& c : home->controllers())
    if (auto* t = dynamic_cast<team::TeamManagerScript*>(c.get())) m = t;
  ASSERT_NE(m, nullptr);
  // Build runs no frame, so the controller has to be started by hand before its buttons are
  // pressed.
  m->Start();
  // Calls the button's handler directly, since no frame runs here to deliver a press. It does not
  // look at whether the button is visible, so the order of presses must follow the real path
  // through the panels.
  auto press = [&](const std::string& path) { Get<Button>(*home, "TeamManagerScript." + path)->onClick(); };
  auto* edit = Get<Panel>(*home, "TeamManagerScript._teamEditPanel");
  auto* confirm = Get<Panel>(*home, "TeamManagerScript._confirmEditPanel");
  auto* text = Get<Label>(*home, "TeamManagerScript._confirmEditPanel.text");

  press("TeamProfilePanel");
  press("EditTeamPanel");
  ASSERT_TRUE(edit->activeSelf());
  press("_teamEditPanel.Close");
  EXPECT_FALSE(edit->activeSelf()) << "nothing typed: nothing to confirm";
  EXPECT_FALSE(confirm->activeSelf());

  press("EditTeamPanel");
  // One changed field is enough for the whole player to be named in the text, which speaks of
  // players and not of single fields.
  Get<InputField>(*home, "TeamManagerScript._p2PhoneEditTxt")->SetText("9000000299");
  press("_teamEditPanel.Close");
  EXPECT_TRUE(confirm->activeSelf());
  EXPECT_EQ(text->text(),
            "What you typed for player 2 is lost: it has not been sent. Nothing has been sent yet.");
  // Keep goes back to the edit panel. Only Discard, used further down, closes it.
  press("_confirmEditPanel.Keep");
  EXPECT_TRUE(edit->activeSelf());

  // Player 3 changed through its editor (confirmed by the service), player 4 typed afterwards.
  m->GetPlayerValidationJsonData(R"({"pNonPlayer":"1"})", "Kiran Das", "9000000303", m->PlaceOf(3).validationTxt,
                                 m->PlaceOf(3).editPanel, 3);
  // Typed after the confirmed change of player 3. The number typed for player 2 before it is no
  // longer named in the text expected below, so the entries that are to count come last.
  Get<InputField>(*home, "TeamManagerScript._teamNameEditTxt")->SetText("Red Foxes!");
  Get<InputField>(*home, "TeamManagerScript._p4NameEditTxt")->SetText("Dev");
  press("_teamEditPanel.Close");
  EXPECT_EQ(text->text(),
            "What you typed for the team name and player 4 is lost: it has not been sent. Already saved with "
            "the event: the change of player 3.");
  press("_confirmEditPanel.Discard");
  EXPECT_FALSE(edit->activeSelf());

  // A removal is named as one; reopening starts a new count.
  press("EditTeamPanel");
  // The flag is set and SetUserSO is called for place 3 to record the removal that the text below
  // must name. The earlier change of player 3 must not be named again, because the panel was
  // closed and reopened in between.
  m->_setUserSO = true;
  m->SetUserSO(3);
  Get<InputField>(*home, "TeamManagerScript._p5PhoneEditTxt")->SetText("9");
  press("_teamEditPanel.Close");
  EXPECT_EQ(text->text(),
            "What you typed for player 5 is lost: it has not been sent. Already saved with the event: the "
            "removal of player 3.");
}

}  // namespace

namespace {

// The leaderboard's backdrop is drawn over every other control of the home screen: none
// shows through beside or under the page.
TEST_F(Screens, TheLeaderboardBackdropCoversTheHomeScreen) {
  // Children of the root are drawn in list order, so a later one covers those before it.
  auto home = Build("HomeScene");
  const auto& top = home->root()->children();
  // Gives the position of an element among the root's children. A path that is missing or lies
  // deeper gives the size of the list, which fails the assertion for the backdrop and the
  // comparison for the others.
  const auto at = [&](const std::string& path) {
    return std::find(top.begin(), top.end(), home->Find(path)) - top.begin();
  };
  const auto backdrop = at("WebViewScript.wvBgPanel");
  ASSERT_LT(backdrop, static_cast<long>(top.size()));
  for (const char* under : {"TeamManagerScript.TeamProfilePanel", "WebViewScript.LeaderBoard",
                            "ProcessDeepLinkScript.OpenDeepLink", "LogOutScript.Logout",
                            "TeamManagerScript._teamManagePanel", "TeamManagerScript.validationTxt"})
    EXPECT_LT(at(under), backdrop) << under;
}

}  // namespace

namespace {

// Rectangles that only touch do not overlap: one from 0 to 10 and another starting at 10 give 10 <
// 10, which is false.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

double Luminance(style::Rgba c) {
  auto lin = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// The lighter colour always goes on top, so the order of the arguments does not matter. The result
// runs from 1 for equal luminance to 1.05 / 0.05 = 21 for black on white.
double Contrast(style::Rgba a, style::Rgba b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// "Hunt Complete!" and the marker that moves onto it stay clear of the ten points; a
// finished point's colour carries a white number at a readable contrast.
TEST_F(Screens, TheFinishTextAndMarkerLeaveThePointsClearAndNumbersRead) {
  auto map = Build("LevelMapScene");
  auto* finish = Get<Label>(*map, "LevelManagerScript._huntCompleteText");
  auto* marker = Get<Element>(*map, "LevelManagerScript._currentPoint");
  Rect text = OnScreen(*finish);
  // The marker is moved by giving it a new parent and keeps its own offset. Its place on the
  // finish text is therefore that offset plus the text's position on screen, not the place where
  // it stands now.
  Rect onText = marker->rect;
  onText.x += text.x;
  onText.y += text.y;
  EXPECT_GE(onText.y, 80) << "below the team name and level";
  // Both rectangles are checked against each of the ten points, since the marker may reach beyond
  // the text it sits on.
  for (int i = 0; i < 10; ++i) {
    const Rect point =
        OnScreen(*Get<Element>(*map, "LevelManagerScript._levelPoints[" + std::to_string(i) + "]"));
    EXPECT_FALSE(Overlap(text, point)) << "level " << i + 1;
    EXPECT_FALSE(Overlap(onText, point)) << "level " << i + 1;
  }
  // Each tint pairs a model colour, which the code sets, with the colour drawn for it. Only the
  // drawn one lies under the white number, so that is the one that must reach 4.5.
  for (const auto& tint : style::kPointTints) EXPECT_GE(Contrast(tint.drawn, style::colour::kWhite), 4.5);
  // Pure green has a luminance of 0.7152, so its contrast with white is 1.05 / 0.7652, about 1.37.
  // This shows why the model colour is not drawn as it is.
  EXPECT_LT(Contrast(style::kPointTints[0].model, style::colour::kWhite), 1.5) << "pure green would not";
}

}  // namespace
