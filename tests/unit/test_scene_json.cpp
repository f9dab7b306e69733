// The page's element tree, written straight out (page/SceneJson), is byte for byte what the
// page was sent before, when each element was a document of nlohmann's JSON: every scene
// as built and with every element shown, texts that need escapes, and the pictures asked
// for in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "app/Scenes.h"
#include "page/SceneJson.h"
#include "page/Style.h"
#include "style/Readable.h"
#include "style/StyleTable.h"
#include "support/TestRuntime.h"

using namespace engine;
using nlohmann::json;

namespace {

// What the page was sent before: one nlohmann object per element, the array dumped.
std::string Documents(const Scene& scene, const std::function<int(const Element&)>& picture) {
  auto colour = [](const Color& c) { return json::array({c.r, c.g, c.b, c.a}); };
  auto ink = [](const style::Ink& c) { return json::array({c.r, c.g, c.b, c.a}); };
  // Ids are positions in scene.elements(). The map is complete before the walk starts because
  // links such as focus, next and labelledBy may point to an element the walk has not reached yet.
  std::map<const Element*, int> index;
  for (std::size_t i = 0; i < scene.elements().size(); ++i) index[scene.elements()[i].get()] = static_cast<int>(i);
  // A null link and an element that is not in this scene both give -1, the number top-level
  // elements also carry as their parent.
  auto IndexOf = [&index](const Element* e) {
    auto it = e ? index.find(e) : index.end();
    return it == index.end() ? -1 : it->second;
  };
  json nodes = json::array();
  // A lambda cannot name itself, so it gets itself as the first argument. A node is pushed before
  // its children are visited, which puts a parent ahead of its descendants in the array.
  auto add = [&](auto&& self, const Element& e, int parent) -> void {
    const int i = index.at(&e);
    // nlohmann's default object keeps its keys sorted, so the order of insertion here and below
    // does not reach the dumped text. The direct writer has to put out its keys in that sorted
    // order to match.
    json n = {{"i", i}, {"p", parent}, {"k", KindName(e.kind())}, {"s", page::StyleClass(e.style)},
              {"look", page::StyleClass(page::KnownStyle(e))}, {"a", e.activeSelf()}, {"x", e.rect.x}, {"y", e.rect.y},
              {"w", e.rect.w}, {"h", e.rect.h}};
    // Indexed by the value of Role, so the strings must stay in the enum's order. The empty first
    // entry stands for None, which the next line leaves out.
    static constexpr const char* kRoles[] = {"", "heading", "subheading", "status"};
    if (e.role != Role::None) n["role"] = kRoles[static_cast<int>(e.role)];
    if (!e.labelledBy.empty()) {
      json by = json::array();
      for (const Element* l : e.labelledBy) by.push_back(IndexOf(l));
      n["by"] = std::move(by);
    }
    if (e.describe) n["name"] = e.describe();
    switch (e.kind()) {
      case ElementKind::Panel: {
        auto& p = static_cast<const Panel&>(e);
        n["c"] = colour(p.color);
        n["focus"] = IndexOf(p.focus);
        if (p.form) n["form"] = true;
        break;
      }
      case ElementKind::Label: {
        auto& l = static_cast<const Label&>(e);
        n["t"] = l.text();
        n["c"] = colour(l.color());
        n["ink"] = ink(style::LabelInk(l, *scene.root()));
        break;
      }
      case ElementKind::Input: {
        auto& f = static_cast<const InputField&>(e);
        n["t"] = f.text();
        n["m"] = f.masked();
        n["ph"] = f.placeholder;
        n["ac"] = f.autocomplete;
        n["ink"] = ink(style::InputInk(f, *scene.root(), false));
        n["phInk"] = ink(style::InputInk(f, *scene.root(), true));
        // One hint feeds two keys, both of them always present: Phone gives "tel" and "", Capitals
        // gives "" and "characters", and other hints give two empty strings.
        n["kb"] = f.keyboard == KeyboardHint::Phone ? "tel" : "";
        n["caps"] = f.keyboard == KeyboardHint::Capitals ? "characters" : "";
        n["next"] = IndexOf(f.next);
        n["submit"] = IndexOf(f.submit);
        break;
      }
      case ElementKind::Button: {
        auto& b = static_cast<const Button&>(e);
        n["off"] = !b.interactable();
        n["cap"] = b.caption;
        n["ink"] = ink(style::ButtonInk(b, *scene.root()));
        // Buttons and images are the two kinds that ask for a picture. The callback may number its
        // answers by call, so it must run once per element and in walk order.
        n["pic"] = picture(e);
        break;
      }
      case ElementKind::Image: {
        auto& img = static_cast<const Image&>(e);
        n["pic"] = picture(e);
        // The tint is worked out for each image but used for the "icon" style alone. It covers
        // red, green and blue, so alpha still comes from the image's own colour.
        const style::TintColour drawn = style::DrawnTint(img.color().r, img.color().g, img.color().b);
        n["c"] = e.style == "icon" ? json::array({drawn.r, drawn.g, drawn.b, img.color().a}) : colour(img.color());
        break;
      }
      case ElementKind::RawImage: {
        auto& r = static_cast<const RawImage&>(e);
        n["rot"] = r.rotation();
        n["tex"] = r.texture();
        break;
      }
      case ElementKind::Aspect:
        n["ratio"] = static_cast<const AspectFitter&>(e).ratio();
        break;
      case ElementKind::Scrollbar:
        n["v"] = static_cast<const Scrollbar&>(e).value();
        break;
    }
    nodes.push_back(std::move(n));
    // A hidden element is still sent, with "a" false, but nothing below it is. That is why the
    // tests also compare the scenes with all elements switched on.
    if (e.activeSelf())
      for (const Element* c : e.children()) self(self, *c, i);
  };
  // The root itself is not written; its children become the top level, with parent -1.
  for (const Element* top : scene.root()->children()) add(add, *top, -1);
  // Compact output with UTF-8 left unescaped. The replace handler turns invalid bytes into U+FFFD,
  // where the default handler would throw on the broken texts used below.
  return nodes.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct SceneJson : ::testing::Test {
  void SetUp() override { app = testing_support::MakeTestApp(dir); }
  std::unique_ptr<Scene> Build(const std::string& name) {
    // The names must match those the tests pass to Build, since at() throws for an unknown one.
    static const std::map<std::string, void (*)(app::Layout&)> builders = {
        {"splash", &app::BuildSplashScene},  {"LoginScene", &app::BuildLoginScene},
        {"HomeScene", &app::BuildHomeScene}, {"LevelMapScene", &app::BuildLevelMapScene},
        {"GameScene", &app::BuildGameScene},
    };
    auto scene = std::make_unique<Scene>(*app->rt, name, 0);
    app::Layout ui(*scene, app->ctx);
    builders.at(name)(ui);
    return scene;
  }
  // Both writers, each with its own picture ids handed out in the order asked.
  void ExpectSame(const Scene& scene, const std::string& what) {
    std::vector<const Element*> asked[2];
    // The id depends on how many calls came before: the first element asked for gets 1, the second
    // 2, the third 0, the fourth 1 again. A writer that asks in another order, or twice, therefore
    // tends to change the bytes too.
    auto ids = [](std::vector<const Element*>& seen) {
      return [&seen](const Element& e) {
        seen.push_back(&e);
        return static_cast<int>(seen.size()) % 3;  // some elements without a picture
      };
    };
    const std::string before = Documents(scene, ids(asked[0]));
    const std::string now = page::SceneJson(scene, ids(asked[1]));
    EXPECT_EQ(now, before) << what;
    // Ids repeat after three calls, so swapping the first and fourth element would leave the text
    // the same. Comparing the lists of elements catches that.
    EXPECT_EQ(asked[1], asked[0]) << what;
    // An empty array dumps as "[]", two characters, so a longer text proves that at least one
    // element was compared.
    EXPECT_GT(before.size(), 2u) << what;
  }
  // Declared before app, so the directory is still there while the app is being destroyed.
  testing_support::TempDir dir{"scene-json"};
  std::unique_ptr<app::App> app;
};

TEST_F(SceneJson, EveryScenesTreeIsWhatTheDocumentsWrote) {
  for (const char* name : {"splash", "LoginScene", "HomeScene", "LevelMapScene", "GameScene"}) {
    auto scene = Build(name);
    ExpectSame(*scene, std::string(name) + " as built");
    // Every sheet and panel shown: every element is sent, of every kind the scene has.
    for (const auto& e : scene->elements()) e->SetActive(true);
    ExpectSame(*scene, std::string(name) + " with every element shown");
  }
}

TEST_F(SceneJson, TextsThatNeedEscapesAreWrittenAsTheDocumentsWroteThem) {
  auto scene = Build("LoginScene");
  for (const auto& e : scene->elements()) e->SetActive(true);
  const std::string texts[] = {
      "say \"hi\"",      "back\\slash",       "tab\there\nnew line\r\x01\x1f", "caf\xc3\xa9 \xe2\x82\xb9 100",
      "broken \xff\xfe", "cut \xe2\x82",      "delete \x7f and / slash",       "",
  };
  // The counter moves on for each element, including kinds that take no text, so which text a
  // label gets depends on its position in the scene.
  int k = 0;
  for (const auto& e : scene->elements()) {
    const std::string& t = texts[k++ % std::size(texts)];
    if (e->kind() == ElementKind::Label) static_cast<Label&>(*e).SetText(t);
    if (e->kind() == ElementKind::Input) {
      auto& f = static_cast<InputField&>(*e);
      f.SetText(t);
      f.placeholder = t;
    }
    if (e->kind() == ElementKind::Button) static_cast<Button&>(*e).caption = t;
  }
  ExpectSame(*scene, "escaped texts");
  // And numbers in every form the shortest one takes, none that is not one ("null").
  const float odd[] = {std::nanf(""), 1e21f, 1e-7f, -0.0f, 1.0f / 3, 123456792.0f, 16777217.0f, -2.5f};
  // Each element uses two entries: the first gets x = NaN and w = 1e21, the second x = 1e-7 and w
  // = -0. After four elements the pattern repeats. The literal 16777217 does not fit a float and
  // is held as 16777216.
  k = 0;
  for (const auto& e : scene->elements()) {
    e->rect.x = odd[k++ % std::size(odd)];
    e->rect.w = odd[k++ % std::size(odd)];
  }
  ExpectSame(*scene, "odd numbers");
}

}  // namespace
