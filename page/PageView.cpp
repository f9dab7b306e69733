/*
 * Mirrors the active scene into the web page and turns the page's events into engine input. Sync
 * serialises the scene when its revision differs from the one last drawn, sending the pictures it
 * names on the way. TakeInput and ActionKey resolve the element indices the page sends back. Those
 * indices mean something only within one scene, so a serial raised at each scene change goes out
 * with every render and must come back with input aimed at an element.
 */
#include "page/PageView.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "style/Surfaces.h"
#include "engine/Resources.h"
#include "page/PageBridge.h"
#include "page/SceneJson.h"
#include "page/Style.h"

namespace page {

using nlohmann::json;
using engine::Element;
using engine::ElementKind;

namespace {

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

// The callback captures this, so the view must stay where it is while registered; the destructor
// takes the callback away.
PageView::PageView(engine::Runtime& rt) : rt_(rt) {
  hunt_page_style(StyleTableCss().c_str());
  rt_.onSceneChanged = [this](engine::Scene&) {
    // Every element of the old scene is gone, and with it what the page showed of it.
    ++serial_;
    // A value no drawn revision is expected to have, so the next Sync draws even if the new
    // scene's count equals the old one's.
    revision_ = ~0ull;
    pictures_.clear();
    opening_.Clear();
    hunt_page_reset(static_cast<double>(serial_));
  };
}

PageView::~PageView() { rt_.onSceneChanged = nullptr; }

const engine::PicturePtr& PageView::ResourcePicture(const std::string& path) {
  auto it = resources_.find(path);
  // A failed load is cached as null as well, so a missing picture is not looked for at every
  // redraw; PicturesArrived drops those entries.
  if (it == resources_.end()) it = resources_.emplace(path, engine::LoadResource(path)).first;
  return it->second;
}

void PageView::PicturesArrived() {
  for (auto it = resources_.begin(); it != resources_.end();) it = it->second ? std::next(it) : resources_.erase(it);
  revision_ = ~0ull;
}

int PageView::PictureId(const engine::PicturePtr& pic) {
  if (!pic || pic->Empty()) return 0;
  // The address alone is not enough: a freed picture's address may be used again by a new one. The
  // weak pointer must still lead to this very picture, otherwise the pixels are sent under a new
  // id.
  auto it = pictures_.find(pic.get());
  if (it != pictures_.end() && it->second.source.lock() == pic) return it->second.id;
  // The counter is not reset with the scene, so an id never comes to mean another picture. 0 is
  // kept for "no picture".
  const int id = nextPicture_++;
  hunt_page_picture(id, pic->width, pic->height, pic->rgba.data());
  pictures_[pic.get()] = {pic, id};
  return id;
}

void PageView::Sync() {
  engine::Scene* scene = rt_.activeScene();
  if (!scene) return;
  // Sent before the revision check, so sparkles play even when nothing else changed.
  for (const engine::Sparkle& played : scene->TakeSparkles()) hunt_page_sparkle(played.x, played.y);
  if (scene->revision() == revision_) return;
  revision_ = scene->revision();
  // The callback sends pixels as it hands out ids, so the page has each picture before the render
  // that refers to it.
  const std::string text = SceneJson(*scene, [this](const Element& e) {
    if (e.kind() == ElementKind::Button) {
      auto& b = static_cast<const engine::Button&>(e);
      return b.picture().empty() ? 0 : PictureId(ResourcePicture(b.picture()));
    }
    auto& img = static_cast<const engine::Image&>(e);
    // A picture the controller named without loading it is one of the app's own.
    const bool own = !img.picture() && !img.source().empty() && img.source().find("://") == std::string::npos;
    return PictureId(own ? ResourcePicture(img.source()) : img.picture());
  });
  const auto& all = scene->elements();
  const Element* opening = opening_.Update(*scene, style::TakesPresses);
  int focus = -1;
  for (std::size_t i = 0; opening && i < all.size(); ++i)
    if (all[i].get() == opening) focus = static_cast<int>(i);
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
  // Button 0 gives -2 and button 3 gives -5, clear of -1. A button missing from the list gives -2
  // - (-1) = -1, the same as no action.
  return step.press ? -2 - indexOf(step.press) : -1;
}

void PageView::TakeInput() {
  // The release held back by the previous call goes first, so it precedes whatever the player did
  // since.
  if (heldRelease_) {
    rt_.SetPointer(false, heldRelease_->first, heldRelease_->second);
    heldRelease_.reset();
  }
  char* raw = hunt_page_events();
  if (!raw) return;
  // With exceptions off, malformed text gives a discarded value, which the array check below
  // rejects.
  const json events = json::parse(raw, nullptr, false);
  std::free(raw);
  if (!events.is_array()) return;
  engine::Scene* scene = rt_.activeScene();
  auto element = [&](const json& ev) -> Element* {
    // Input meant for a scene that has gone since reaches nothing.
    if (!scene || Number(ev, "serial", -1) != static_cast<double>(serial_)) return nullptr;
    const auto& all = scene->elements();
    // A missing or non-numeric index falls back to -1, which the range check turns away.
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
        // For a down and an up in one batch, the down is applied now and the up at the next call.
        // An up whose down came in an earlier call is applied at once.
        heldRelease_.emplace(x, y);
      } else {
        // A new press in the same batch cancels the waiting release, which would otherwise lift
        // the finger that is down again.
        if (down) heldRelease_.reset();
        rt_.SetPointer(down, x, y);
        pressedNow = pressedNow || down;
      }
    } else if (Element* e = element(ev)) {
      if (type == "click" && e->kind() == ElementKind::Button) {
        auto* b = static_cast<engine::Button*>(e);
        // Checked against the model as it is now, since the page may have been showing an older
        // state when the button was tapped.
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
