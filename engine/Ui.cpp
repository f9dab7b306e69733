/*
 * Holds the setters of the UI elements and the parent links between them. A change ends in Touch,
 * which raises the revision of the element and of its scene, so a reader can compare revisions to
 * see that something moved. Most setters return early on an equal value to avoid needless redraws.
 */
#include "engine/Ui.h"

#include <algorithm>

#include "engine/Scene.h"

namespace engine {

const char* KindName(ElementKind k) {
  switch (k) {
    case ElementKind::Panel:
      return "panel";
    case ElementKind::Label:
      return "label";
    case ElementKind::Input:
      return "input";
    case ElementKind::Button:
      return "button";
    case ElementKind::Image:
      return "image";
    case ElementKind::RawImage:
      return "rawimage";
    case ElementKind::Aspect:
      return "aspect";
    case ElementKind::Scrollbar:
      return "scrollbar";
  }
  return "panel";
}

const char* KeyboardHintName(KeyboardHint h) {
  switch (h) {
    case KeyboardHint::Capitals:
      return "capitals";
    case KeyboardHint::Phone:
      return "phone";
    case KeyboardHint::Text:
      break;
  }
  return "text";
}

Element::Element(Scene* scene, ElementKind kind, std::string name)
    : scene_(scene), kind_(kind), name_(std::move(name)) {}

Element::~Element() = default;

void Element::Touch() {
  ++revision_;
  if (scene_) scene_->Touch();
}

// Touches this element alone; descendants keep their own flag and revision although their
// visibility may change.
void Element::SetActive(bool on) {
  if (active_ == on) return;
  active_ = on;
  Touch();
}

// An active button under an inactive panel gives false here, while its activeSelf stays true.
bool Element::Visible() const {
  for (const Element* e = this; e; e = e->parent_)
    if (!e->active_) return false;
  return true;
}

void Element::SetParent(Element* parent) {
  if (parent_ == parent) return;
  // A cycle would make the walk in Visible endless, so such a move is ignored. A null parent skips
  // this loop and detaches the element.
  for (const Element* p = parent; p; p = p->parent_)
    if (p == this) return;  // never under itself
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  Touch();
}

void Label::SetText(std::string t) {
  if (text_ == t) return;
  text_ = std::move(t);
  // Worked out before Touch, so that the new text and its style are covered by one revision.
  if (styleForText) style = styleForText(text_);
  Touch();
}

void Label::SetColor(Color c) {
  if (color_ == c) return;
  color_ = c;
  Touch();
}

void InputField::SetText(std::string t) {
  if (text_ == t) return;
  text_ = std::move(t);
  Touch();
}

void InputField::SetMasked(bool m) {
  if (masked_ == m) return;
  masked_ = m;
  Touch();
}

void Button::SetInteractable(bool on) {
  if (interactable_ == on) return;
  interactable_ = on;
  Touch();
}

void Button::SetPicture(std::string p) {
  picture_ = std::move(p);
  Touch();
}

void Image::SetColor(Color c) {
  if (color_ == c) return;
  color_ = c;
  Touch();
}

// Touches even when the source is unchanged, since the picture under the same name may be a new
// one.
void Image::SetPicture(std::string source, PicturePtr pic) {
  source_ = std::move(source);
  picture_ = std::move(pic);
  Touch();
}

void RawImage::SetRotation(float degrees) {
  // Compared exactly as given: 0 and 360 degrees count as different values.
  if (rotation_ == degrees) return;
  rotation_ = degrees;
  Touch();
}

void RawImage::SetTexture(std::string cameraName) {
  texture_ = std::move(cameraName);
  Touch();
}

void AspectFitter::SetRatio(float r) {
  if (ratio_ == r) return;
  ratio_ = r;
  Touch();
}

void Scrollbar::SetValue(float v) {
  if (value_ == v) return;
  value_ = v;
  Touch();
}

}  // namespace engine
