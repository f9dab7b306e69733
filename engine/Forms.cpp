/*
 * Works out where a press lands and which field gets the cursor, by walking the element tree.
 * Everything rests on TopmostAt: PressTarget climbs from its hit to a control, and Reachable
 * presses an element's middle and checks that the same element comes back. The field list, the
 * action key and the opening focus all filter with Reachable. Only OpeningFocus keeps state
 * between calls.
 */
#include "engine/Forms.h"

#include <cstddef>

#include "engine/Scene.h"

namespace engine {
namespace {

bool Contains(const Rect& r, float x, float y) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

bool TakesPresses(const Element& e, const SurfaceRule& surface) {
  switch (e.kind()) {
    case ElementKind::Panel: {
      const auto& panel = static_cast<const Panel&>(e);
      // The rule may be an empty function; then the panel's colour alone decides.
      return panel.color.a > 0 || (surface && surface(panel));
    }
    case ElementKind::Label:
      return !static_cast<const Label&>(e).text().empty();
    case ElementKind::Aspect:
      return false;
    default:
      return true;
  }
}

}  // namespace

Rect ScreenRect(const Element& e) {
  Rect r = e.rect;
  // Rectangles are relative to the parent: x 10 in a panel at x 20 under a root at x 0 gives 30.
  for (const Element* a = e.parent(); a; a = a->parent()) {
    r.x += a->rect.x;
    r.y += a->rect.y;
  }
  return r;
}

Element* TopmostAt(const Scene& scene, float x, float y, const SurfaceRule& surface) {
  Element* hit = nullptr;
  const Element* root = scene.root();
  // What is drawn later lies on top: the last element in drawing order that takes the press.
  std::function<void(Element&, float, float)> walk = [&](Element& e, float ox, float oy) {
    // Returning before the children hides the whole subtree of an inactive element.
    if (!e.activeSelf()) return;
    const Rect r{ox + e.rect.x, oy + e.rect.y, e.rect.w, e.rect.h};
    if (&e != root && Contains(r, x, y) && TakesPresses(e, surface)) hit = &e;
    // Children are walked even when the point misses their parent, so one that sticks out can
    // still be hit.
    for (Element* c : e.children()) walk(*c, r.x, r.y);
  };
  if (root) walk(*scene.root(), 0, 0);
  return hit;
}

Element* PressTarget(const Scene& scene, float x, float y, const SurfaceRule& surface) {
  for (Element* e = TopmostAt(scene, x, y, surface); e; e = e->parent()) {
    const ElementKind k = e->kind();
    if (k == ElementKind::Button || k == ElementKind::Input || k == ElementKind::Scrollbar) return e;
  }
  return nullptr;
}

bool Reachable(const Scene& scene, const Element* e, const SurfaceRule& surface) {
  if (!e || !e->Visible()) return false;
  const Rect r = ScreenRect(*e);
  // Only the middle counts: at x 100 with width 40 the probe is at x 120, and a cover over just
  // the edge does not matter.
  return PressTarget(scene, r.x + r.w / 2, r.y + r.h / 2, surface) == e;
}

std::vector<InputField*> ReachableFields(const Scene& scene, const SurfaceRule& surface) {
  std::vector<InputField*> fields;
  for (const auto& e : scene.elements())
    if (e->kind() == ElementKind::Input && Reachable(scene, e.get(), surface))
      fields.push_back(static_cast<InputField*>(e.get()));
  return fields;
}

ActionKeyStep ActionKey(const Scene& scene, const InputField& field, const SurfaceRule& surface) {
  ActionKeyStep step;
  // Along the form from this field, each field once: a form may run round in a ring.
  std::vector<InputField*> along;
  // Starting with the field itself ends a ring: A to B to C and back to A gives B and C.
  std::set<const InputField*> seen{&field};
  for (InputField* next = field.next; next && seen.insert(next).second; next = next->next) along.push_back(next);
  for (InputField* next : along) {
    if (Reachable(scene, next, surface)) {
      step.focus = next;
      return step;
    }
  }
  // The form's last field: the first main button named from here on along the form.
  Button* submit = field.submit;
  for (std::size_t i = 0; i < along.size() && !submit; ++i) submit = along[i]->submit;
  // The first button found is final: if it cannot be pressed or reached, no later one is tried and
  // both members of the step stay null.
  if (submit && submit->interactable() && Reachable(scene, submit, surface)) step.press = submit;
  return step;
}

InputField* OpeningFocus::Update(const Scene& scene, const SurfaceRule& surface) {
  std::set<const Panel*> open;
  InputField* focus = nullptr;
  for (const auto& e : scene.elements()) {
    if (e->kind() != ElementKind::Panel) continue;
    const auto* panel = static_cast<const Panel*>(e.get());
    if (!panel->focus || !panel->Visible()) continue;
    open.insert(panel);
    // When several panels open at once, the last in element order wins.
    if (!open_.count(panel) && Reachable(scene, panel->focus, surface)) focus = panel->focus;
  }
  // Replaced as a whole, so a panel that was out of view at one call counts as new when it
  // returns. The old addresses are only compared, never followed.
  open_ = std::move(open);
  return focus;
}

}  // namespace engine
