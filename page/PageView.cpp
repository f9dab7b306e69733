#include "page/PageView.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "style/Readable.h"
#include "style/StyleTable.h"
#include "style/Surfaces.h"
#include "engine/Resources.h"
#include "page/PageBridge.h"
#include "page/Style.h"

namespace page {

using nlohmann::json;
using engine::Element;
using engine::ElementKind;

namespace {

json ColorJson(const engine::Color& c) { return json::array({c.r, c.g, c.b, c.a}); }
json InkJson(const style::Ink& c) { return json::array({c.r, c.g, c.b, c.a}); }

// The style hint the table has for the element: its own, or its kind's plain one
// (the page also keeps the element's own hint, for what it draws beyond the table).
std::string KnownStyle(const Element& e) {
  const std::string_view kind = engine::KindName(e.kind());
  const style::Entry* plain = nullptr;
  for (const style::Entry& entry : style::kLooks) {
    if (entry.kind != kind) continue;
    if (entry.style == e.style) return e.style;
    if (!plain) plain = &entry;
  }
  return plain ? std::string(plain->style) : e.style;
}

// The colour a map point is drawn in, as the window draws it.
json TintJson(const engine::Color& c) {
  const style::TintColour drawn = style::DrawnTint(c.r, c.g, c.b);
  return json::array({drawn.r, drawn.g, drawn.b, c.a});
}

// Fields of an event, read without trusting their types.
double Number(const json& ev, const char* key, double fallback) {
  auto it = ev.find(key);
  return it != ev.end() && it->is_number() ? it->get<double>() : fallback;
}
std::string Text(const json& ev, const char* key) {
  auto it = ev.find(key);
  return it != ev.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PageView::PageView(engine::Runtime& rt) : rt_(rt) {
  hunt_page_style(StyleTableCss().c_str());
  rt_.onSceneChanged = [this](engine::Scene&) {
    // Every element of the old scene is gone, and with it what the page showed of it.
    ++serial_;
    revision_ = ~0ull;
    pictures_.clear();
    opening_.Clear();
    hunt_page_reset(static_cast<double>(serial_));
  };
}

PageView::~PageView() { rt_.onSceneChanged = nullptr; }

const engine::PicturePtr& PageView::ResourcePicture(const std::string& path) {
  auto it = resources_.find(path);
  if (it == resources_.end()) it = resources_.emplace(path, engine::LoadResource(path)).first;
  return it->second;
}

void PageView::PicturesArrived() {
  for (auto it = resources_.begin(); it != resources_.end();) it = it->second ? std::next(it) : resources_.erase(it);
  revision_ = ~0ull;
}

int PageView::PictureId(const engine::PicturePtr& pic) {
  if (!pic || pic->Empty()) return 0;
  auto it = pictures_.find(pic.get());
  if (it != pictures_.end() && it->second.source.lock() == pic) return it->second.id;
  const int id = nextPicture_++;
  hunt_page_picture(id, pic->width, pic->height, pic->rgba.data());
  pictures_[pic.get()] = {pic, id};
  return id;
}

void PageView::Sync() {
  engine::Scene* scene = rt_.activeScene();
  if (!scene) return;
  for (const engine::Sparkle& played : scene->TakeSparkles()) hunt_page_sparkle(played.x, played.y);
  if (scene->revision() == revision_) return;
  revision_ = scene->revision();

  std::map<const Element*, int> index;
  for (std::size_t i = 0; i < scene->elements().size(); ++i)
    index[scene->elements()[i].get()] = static_cast<int>(i);

  auto IndexOf = [&index](const Element* e) {
    auto it = e ? index.find(e) : index.end();
    return it == index.end() ? -1 : it->second;
  };
  json nodes = json::array();
  // Parents before their children, siblings in drawing order.
  auto add = [&](auto&& self, const Element& e, int parent) -> void {
    const int i = index.at(&e);
    json n = {{"i", i},
              {"p", parent},
              {"k", engine::KindName(e.kind())},
              {"s", StyleClass(e.style)},
              {"look", StyleClass(KnownStyle(e))},
              {"a", e.activeSelf()},
              {"x", e.rect.x},
              {"y", e.rect.y},
              {"w", e.rect.w},
              {"h", e.rect.h}};
    // What a screen reader is told of it.
    static constexpr const char* kRoles[] = {"", "heading", "subheading", "status"};
    if (e.role != engine::Role::None) n["role"] = kRoles[static_cast<int>(e.role)];
    if (!e.labelledBy.empty()) {
      json by = json::array();
      for (const Element* l : e.labelledBy) by.push_back(IndexOf(l));
      n["by"] = std::move(by);
    }
    if (e.describe) n["name"] = e.describe();
    switch (e.kind()) {
      case ElementKind::Panel: {
        auto& p = static_cast<const engine::Panel&>(e);
        n["c"] = ColorJson(p.color);
        n["focus"] = IndexOf(p.focus);
        if (p.form) n["form"] = true;
        break;
      }
      case ElementKind::Label: {
        auto& l = static_cast<const engine::Label&>(e);
        n["t"] = l.text();
        n["c"] = ColorJson(l.color());
        n["ink"] = InkJson(style::LabelInk(l, *scene->root()));
        break;
      }
      case ElementKind::Input: {
        auto& f = static_cast<const engine::InputField&>(e);
        n["t"] = f.text();
        n["m"] = f.masked();
        n["ph"] = f.placeholder;
        n["ac"] = f.autocomplete;
        n["ink"] = InkJson(style::InputInk(f, *scene->root(), false));
        n["phInk"] = InkJson(style::InputInk(f, *scene->root(), true));
        n["kb"] = f.keyboard == engine::KeyboardHint::Phone ? "tel" : "";
        n["caps"] = f.keyboard == engine::KeyboardHint::Capitals ? "characters" : "";
        n["next"] = IndexOf(f.next);
        n["submit"] = IndexOf(f.submit);
        break;
      }
      case ElementKind::Button: {
        auto& b = static_cast<const engine::Button&>(e);
        n["off"] = !b.interactable();
        n["cap"] = b.caption;
        n["ink"] = InkJson(style::ButtonInk(b, *scene->root()));
        n["pic"] = b.picture().empty() ? 0 : PictureId(ResourcePicture(b.picture()));
        break;
      }
      case ElementKind::Image: {
        auto& img = static_cast<const engine::Image&>(e);
        // A picture the controller named without loading it is one of the app's own.
        const bool own =
            !img.picture() && !img.source().empty() && img.source().find("://") == std::string::npos;
        n["pic"] = PictureId(own ? ResourcePicture(img.source()) : img.picture());
        n["c"] = e.style == "icon" ? TintJson(img.color()) : ColorJson(img.color());
        break;
      }
      case ElementKind::RawImage: {
        auto& r = static_cast<const engine::RawImage&>(e);
        n["rot"] = r.rotation();
        n["tex"] = r.texture();
        break;
      }
      case ElementKind::Aspect:
        n["ratio"] = static_cast<const engine::AspectFitter&>(e).ratio();
        break;
      case ElementKind::Scrollbar:
        n["v"] = static_cast<const engine::Scrollbar&>(e).value();
        break;
    }
    nodes.push_back(std::move(n));
    // What an inactive element holds is not drawn: it is sent, and made in the page, when it
    // shows. Most of a scene waits hidden (the sign-in scene carries team registration's
    // sheets: three quarters of its elements), and a slow phone pays for every element at
    // each change.
    if (e.activeSelf())
      for (const Element* c : e.children()) self(self, *c, i);
  };
  for (const Element* top : scene->root()->children()) add(add, *top, -1);
  const std::string text = nodes.dump(-1, ' ', false, json::error_handler_t::replace);
  const int focus = IndexOf(opening_.Update(*scene, style::TakesPresses));
  hunt_page_render(static_cast<double>(serial_), text.c_str(), focus);
}

int PageView::ActionKey(double serial, int index) {
  const engine::Scene* scene = rt_.activeScene();
  if (!scene || serial != static_cast<double>(serial_)) return -1;
  const auto& all = scene->elements();
  if (index < 0 || static_cast<std::size_t>(index) >= all.size() || all[index]->kind() != ElementKind::Input)
    return -1;
  const engine::ActionKeyStep step =
      engine::ActionKey(*scene, static_cast<const engine::InputField&>(*all[index]), style::TakesPresses);
  auto indexOf = [&all](const Element* e) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].get() == e) return static_cast<int>(i);
    return -1;
  };
  if (step.focus) return indexOf(step.focus);
  return step.press ? -2 - indexOf(step.press) : -1;
}

void PageView::TakeInput() {
  if (heldRelease_) {
    rt_.SetPointer(false, heldRelease_->first, heldRelease_->second);
    heldRelease_.reset();
  }
  char* raw = hunt_page_events();
  if (!raw) return;
  const json events = json::parse(raw, nullptr, false);
  std::free(raw);
  if (!events.is_array()) return;
  engine::Scene* scene = rt_.activeScene();
  auto element = [&](const json& ev) -> Element* {
    // Input meant for a scene that has gone since reaches nothing.
    if (!scene || Number(ev, "serial", -1) != static_cast<double>(serial_)) return nullptr;
    const auto& all = scene->elements();
    const double i = Number(ev, "i", -1);
    if (!(i >= 0 && i < static_cast<double>(all.size()))) return nullptr;
    return all[static_cast<std::size_t>(i)].get();
  };
  bool pressedNow = false;
  for (const json& ev : events) {
    if (!ev.is_object()) continue;
    const std::string type = Text(ev, "t");
    if (type == "back") {
      rt_.QueueBackKey();
    } else if (type == "pointer") {
      auto flag = ev.find("down");
      const bool down = flag != ev.end() && flag->is_boolean() && flag->get<bool>();
      const float x = static_cast<float>(Number(ev, "x", 0)), y = static_cast<float>(Number(ev, "y", 0));
      // A tap quicker than a frame still shows the finger down for one frame: its release waits.
      if (!down && pressedNow) {
        heldRelease_.emplace(x, y);
      } else {
        if (down) heldRelease_.reset();
        rt_.SetPointer(down, x, y);
        pressedNow = pressedNow || down;
      }
    } else if (Element* e = element(ev)) {
      if (type == "click" && e->kind() == ElementKind::Button) {
        auto* b = static_cast<engine::Button*>(e);
        if (b->Visible() && b->interactable()) rt_.QueueClick(b);
      } else if (type == "text" && e->kind() == ElementKind::Input && e->Visible()) {
        static_cast<engine::InputField*>(e)->SetText(Text(ev, "text"));
      } else if (type == "scroll" && e->kind() == ElementKind::Scrollbar) {
        static_cast<engine::Scrollbar*>(e)->SetValue(static_cast<float>(Number(ev, "v", 0)));
      }
    }
  }
}

}  // namespace page
