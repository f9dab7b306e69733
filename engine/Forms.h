#pragma once
// The rules of a screen's forms, the same in every front end: what a press at a point
// lands on, what a finger can reach, the field a sheet opens on and the keyboard's
// action key. Worked out from the element model alone; a front end says only which
// panels it paints as a surface that takes presses (the style table knows).
#include <functional>
#include <set>
#include <vector>

#include "engine/Ui.h"

namespace engine {

class Scene;

// Whether a panel that the model leaves without colour is still painted as a surface
// that takes the presses meant for what lies under it.
using SurfaceRule = std::function<bool(const Panel&)>;

// The element's rectangle on the screen, in logical pixels.
Rect ScreenRect(const Element& e);

// The topmost shown element at the point that takes presses: a panel with colour or
// painted as a surface, a label with text, any other kind but an aspect fitter. Never
// the scene's root.
Element* TopmostAt(const Scene& scene, float x, float y, const SurfaceRule& surface);

// What a press at the point works: the button, field or scrollbar there, or the one
// whose caption or picture is there; null when it is none of those.
Element* PressTarget(const Scene& scene, float x, float y, const SurfaceRule& surface);

// Shown, and what a press at its middle reaches: nothing lies over it.
bool Reachable(const Scene& scene, const Element* e, const SurfaceRule& surface);

// The screen's fields a finger can reach, in their order on it (the Tab order).
std::vector<InputField*> ReachableFields(const Scene& scene, const SurfaceRule& surface);

// The keyboard's action key in `field`: on to the form's next field that can be
// reached (`focus`), passing over hidden and covered ones; from its last one the field
// gives up the cursor and the form's main button is pressed (`press`) when it can be
// pressed and reached.
struct ActionKeyStep {
  InputField* focus = nullptr;
  Button* press = nullptr;
};
ActionKeyStep ActionKey(const Scene& scene, const InputField& field, const SurfaceRule& surface);

// A sheet that comes into view puts the cursor in its field. Asked after each change
// of the model, it names the field of a panel that has come into view since it was
// last asked, when that field can be reached (null otherwise).
class OpeningFocus {
 public:
  InputField* Update(const Scene& scene, const SurfaceRule& surface);
  // A new scene: every panel of it comes into view.
  void Clear() { open_.clear(); }

 private:
  std::set<const Panel*> open_;
};

}  // namespace engine
