#pragma once
// Helpers the scene layouts use to place elements and bind them to controller
// fields ("Controller.field") and operations ("Controller.Operation").
#include <functional>
#include <initializer_list>
#include <string>

#include "screens/core/AppContext.h"
#include "engine/Scene.h"

namespace core {
class SceneLoaderScript;
}  // namespace core

namespace app {

class Layout {
 public:
  Layout(engine::Scene& s, core::AppContext& c) : scene(s), ctx(c) {}

  engine::Scene& scene;
  core::AppContext& ctx;

  engine::Element* root() const { return scene.root(); }

  // Creates an element; a path with a dot ("LoginScript.valText") is also bound under it.
  template <class T>
  T* Add(const std::string& path, engine::Element* parent, engine::Rect r, std::string style = {}) {
    T* e = scene.Make<T>(path, parent ? parent : root());
    e->rect = r;
    e->style = std::move(style);
    if (path.find('.') != std::string::npos) scene.Bind(path, e);
    return e;
  }

  engine::Panel* Panel(const std::string& path, engine::Element* parent, engine::Rect r,
                         std::string style = "panel", bool active = true) {
    auto* p = Add<engine::Panel>(path, parent, r, std::move(style));
    p->SetActive(active);
    return p;
  }
  engine::Label* Text(const std::string& path, engine::Element* parent, engine::Rect r,
                        std::string text, std::string style = "body") {
    auto* l = Add<engine::Label>(path, parent, r, std::move(style));
    // A screen's own title is its heading; a card's title heads what the card says.
    if (path.empty() && !text.empty() && l->style == "title") l->role = engine::Role::Heading;
    if (path.empty() && !text.empty() && l->style == "subtitle" && parent && parent->style == "card")
      l->role = engine::Role::Subheading;
    l->SetText(std::move(text));
    return l;
  }
  // The labels a screen reader names a field or control by, and after them what it holds
  // where no label says so ("Player 2" and "Name").
  static void Names(engine::Element* e, std::initializer_list<const engine::Element*> labels,
                    std::string what = {}) {
    e->labelledBy.assign(labels.begin(), labels.end());
    if (!what.empty()) e->describe = [what] { return what; };
  }
  // A message line: its look follows what it says (a note, an error, work under way, a success).
  engine::Label* Message(const std::string& path, engine::Element* parent, engine::Rect r,
                           std::string text = {}) {
    auto* l = Add<engine::Label>(path, parent, r, MessageStyle(text));
    l->styleForText = &MessageStyle;
    l->role = engine::Role::Status;
    l->SetText(std::move(text));
    return l;
  }
  // The style hint of a message line for the text it shows.
  static std::string MessageStyle(const std::string& text);
  // A line that shows a transfer's progress and then only the service's word that it
  // worked, whatever that word is: progress, then the success look.
  static std::string OutcomeStyle(const std::string& text);

  // A form's fields in the order they are filled: the keyboard's action key moves on to
  // the next field and, in the last one, presses `submit`.
  static void Form(std::initializer_list<engine::InputField*> fields, engine::Button* submit) {
    engine::InputField* previous = nullptr;
    for (engine::InputField* f : fields) {
      if (previous) previous->next = f;
      previous = f;
    }
    if (previous) previous->submit = submit;
  }

  engine::InputField* Input(const std::string& path, engine::Element* parent, engine::Rect r,
                              std::string placeholder, bool masked = false) {
    auto* f = Add<engine::InputField>(path, parent, r, "input");
    f->placeholder = std::move(placeholder);
    f->SetMasked(masked);
    return f;
  }
  // A button bound to an operation; `alsoBind` is a field path for the same button.
  engine::Button* Button(const std::string& opPath, engine::Element* parent, engine::Rect r,
                           std::string caption, std::function<void()> onClick,
                           std::string style = "primary") {
    auto* b = Add<engine::Button>(opPath, parent, r, std::move(style));
    b->caption = std::move(caption);
    b->onClick = std::move(onClick);
    return b;
  }
  engine::Image* Picture(const std::string& path, engine::Element* parent, engine::Rect r,
                           std::string style = "image") {
    return Add<engine::Image>(path, parent, r, std::move(style));
  }
  void Alias(const std::string& path, engine::Element* e) { scene.Bind(path, e); }

  // A full-width row in a column: x = margin, width = screen width - 2 * margin.
  static engine::Rect Row(float y, float h, float margin = 24, float width = 390) {
    return {margin, y, width - 2 * margin, h};
  }
};

// Common pieces: the loading panel of the scene loader and the quit prompt.
core::SceneLoaderScript* AddSceneLoader(Layout& ui);
void AddQuitHandler(Layout& ui);

}  // namespace app
