// Every text of every scene against what lies under it, as both front ends draw it:
// the style table's surfaces and inks, resolved by style/Readable.h, at 4.5:1 at least.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/Scenes.h"
#include "style/Readable.h"
#include "style/StyleTable.h"
#include "support/TestRuntime.h"

using namespace engine;

namespace {

std::unique_ptr<Scene> Build(app::App& app, const std::string& name, bool trial) {
  static const std::map<std::string, void (*)(app::Layout&)> builders = {
      {"splash", &app::BuildSplashScene},  {"LoginScene", &app::BuildLoginScene},
      {"HomeScene", &app::BuildHomeScene}, {"LevelMapScene", &app::BuildLevelMapScene},
      {"GameScene", &app::BuildGameScene},
  };
  app.ctx.settings.trialLogin = trial;
  app.ctx.userSO.event_ST_SO = "2022-12-18 12:00:00";
  app.ctx.userSO.event_ET_SO = "2022-12-18 18:00:00";
  auto scene = std::make_unique<Scene>(*app.rt, name, 0);
  app::Layout ui(*scene, app.ctx);
  builders.at(name)(ui);
  return scene;
}

std::string Hex(const style::Ink& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(c.r * 255 + 0.5), static_cast<int>(c.g * 255 + 0.5),
                static_cast<int>(c.b * 255 + 0.5));
  return buf;
}

// Each text shown on the screen as it stands, its drawn ink against its backdrop.
void ExpectEveryTextReads(Scene& scene, const std::string& where) {
  const Element& root = *scene.root();
  for (const auto& owned : scene.elements()) {
    const Element& e = *owned;
    if (!e.Visible()) continue;
    std::string text;
    style::Ink ink;
    switch (e.kind()) {
      case ElementKind::Label:
        text = static_cast<const Label&>(e).text();
        ink = style::LabelInk(static_cast<const Label&>(e), root);
        break;
      case ElementKind::Button:
        text = static_cast<const Button&>(e).caption;
        ink = style::ButtonInk(static_cast<const Button&>(e), root);
        break;
      case ElementKind::Input: {
        auto& f = static_cast<const InputField&>(e);
        text = f.text().empty() ? f.placeholder : f.text();
        ink = style::InputInk(f, root, f.text().empty());
        break;
      }
      default:
        continue;
    }
    if (text.empty()) continue;
    const style::Ink backdrop = style::BackdropOf(e, root);
    EXPECT_GE(style::Contrast(ink, backdrop), style::kMinContrast)
        << where << ": \"" << text << "\" (" << e.name() << ", " << e.style << ") " << Hex(ink) << " on "
        << Hex(backdrop);
  }
}

}  // namespace

// Every scene with each of its panels brought into view in turn, every empty label and
// field given a text, each message line in each of its looks, each button pressable and not.
TEST(Readable, EveryTextOfEveryScreenStandsFromWhatLiesUnderIt) {
  const testing_support::TempDir dir("readable");
  auto app = testing_support::MakeTestApp(dir);
  const std::pair<const char*, bool> scenes[] = {{"splash", false},        {"LoginScene", false},
                                                 {"LoginScene", true},     {"HomeScene", false},
                                                 {"LevelMapScene", false}, {"GameScene", false}};
  const char* messages[] = {"Wrong code! Try Again.", "VALIDATING", "Scan Correct", "Event will start on :", "42.5%"};
  for (const auto& [name, trial] : scenes) {
    auto probe = Build(*app, name, trial);
    const std::size_t count = probe->elements().size();
    for (std::size_t shown = 0; shown < count; ++shown) {
      if (probe->elements()[shown]->kind() != ElementKind::Panel) continue;
      for (int variant = 0; variant < 2; ++variant) {
        auto scene = Build(*app, name, trial);
        Element* panel = scene->elements()[shown].get();
        for (Element* up = panel; up; up = up->parent()) up->SetActive(true);
        for (const auto& owned : scene->elements()) {
          Element& e = *owned;
          if (e.kind() == ElementKind::Label) {
            auto& l = static_cast<Label&>(e);
            if (l.styleForText) l.SetText(messages[(shown + variant) % std::size(messages)]);
            else if (l.text().empty()) l.SetText("Sample text");
            if (variant == 1 && !(l.color() == kBlack)) l.SetColor(kRed);
          } else if (e.kind() == ElementKind::Input && variant == 1) {
            static_cast<InputField&>(e).SetText("9876543210");
          } else if (e.kind() == ElementKind::Button) {
            static_cast<Button&>(e).SetInteractable(variant == 0);
          }
        }
        std::ostringstream where;
        where << name << (trial ? " (trial)" : "") << " with " << (panel->name().empty() ? "a panel" : panel->name())
              << (variant ? " in view, buttons off" : " in view");
        ExpectEveryTextReads(*scene, where.str());
      }
    }
  }
}

// The table alone: each text look's ink on the surface it is drawn on, before any correction.
TEST(Readable, TheStyleTableItselfReads) {
  using namespace style;
  const std::pair<Rgba, Rgba> pairs[] = {
      {colour::kInk, colour::kScreen},          {colour::kMuted, colour::kScreen},
      {colour::kMuted, colour::kCard},          {colour::kNavy, colour::kScreen},
      {colour::kPlaceholder, colour::kCard},    {colour::kDisabledInk, colour::kDisabledFill},
      {colour::kDisabledInk, colour::kScreen},  {colour::kMutedOnDark, colour::kOutside},
      {colour::kWhite, colour::kNavy},          {colour::kWhite, colour::kDanger},
      {colour::kWhite, colour::kSuccess},       {colour::kNavy, colour::kCard},
  };
  for (const auto& [ink, surface] : pairs)
    EXPECT_GE(Contrast(InkOf(ink), InkOf(surface)), kMinContrast) << Hex(InkOf(ink)) << " on " << Hex(InkOf(surface));
  for (const char* hint : {"message", "message.error", "message.progress", "message.success"}) {
    const Look& l = LookOf("label", hint);
    EXPECT_GE(Contrast(InkOf(l.ink), InkOf(l.fill)), kMinContrast) << hint;
  }
  // Text over the dim overlay reads light; over the camera's black, the title is not navy.
  const Ink dim = Over(InkOf(colour::kDim), InkOf(colour::kScreen));
  EXPECT_EQ(StyleInk(LookOf("label", "body"), dim), (Ink{1, 1, 1, 1}));
  EXPECT_EQ(StyleInk(LookOf("label", "title"), InkOf(colour::kPreview)), (Ink{1, 1, 1, 1}));
  // A colour a controller sets is moved only as far as it must be.
  const Ink red = Readable(InkOf(kRed), InkOf(colour::kNavy));
  EXPECT_GE(Contrast(red, InkOf(colour::kNavy)), kMinContrast);
  EXPECT_GT(red.r, red.g);
  EXPECT_EQ(Readable(InkOf(colour::kInk), InkOf(colour::kCard)), InkOf(colour::kInk));
}
