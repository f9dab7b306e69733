#pragma once
// The UI element model: plain data with change tracking. Controllers write it,
// the front end and the automation driver read it. Nothing here draws.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Picture.h"

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kGreen{0, 1, 0, 1};
inline constexpr Color kRed{1, 0, 0, 1};
inline constexpr Color kBlack{0, 0, 0, 1};

// Position and size in logical pixels, relative to the parent's top-left corner.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

enum class ElementKind { Panel, Label, Input, Button, Image, RawImage, Aspect, Scrollbar };
const char* KindName(ElementKind k);

class Scene;

// What a screen reader is told an element is, beyond what it shows: the heading of a
// screen or of a card over it, or a line whose new texts are read out as they come.
enum class Role { None, Heading, Subheading, Status };

// The touch effect played at a point of the screen, in logical pixels. The scene
// keeps the latest ones until the front end takes them and draws a sparkle each.
struct Sparkle {
  float x = 0, y = 0;
};

class Element {
 public:
  Element(Scene* scene, ElementKind kind, std::string name);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  ElementKind kind() const { return kind_; }
  const std::string& name() const { return name_; }

  // The element's own flag; shown on screen only if every ancestor is active too.
  bool activeSelf() const { return active_; }
  void SetActive(bool on);
  bool Visible() const;

  Element* parent() const { return parent_; }
  const std::vector<Element*>& children() const { return children_; }
  // Moves the element under another, keeping its local placement.
  void SetParent(Element* parent);

  Rect rect;
  std::string style;  // a hint for the front end: "title", "primary", "message", ...

  // For a screen reader (set by the layout): the element's role, the labels that name a
  // field or control in reading order, and a name worked out when it is drawn, for what
  // shows no text of its own (a picture, an icon button, a point of the map).
  Role role = Role::None;
  std::vector<const Element*> labelledBy;
  std::function<std::string()> describe;

  // Bumped on every change; the front end redraws when the scene's revision moves.
  std::uint64_t revision() const { return revision_; }

 protected:
  void Touch();

 private:
  Scene* scene_;
  ElementKind kind_;
  std::string name_;
  bool active_ = true;
  Element* parent_ = nullptr;
  std::vector<Element*> children_;
  std::uint64_t revision_ = 0;
};

class InputField;
class Button;

class Panel : public Element {
 public:
  Panel(Scene* s, std::string name) : Element(s, ElementKind::Panel, std::move(name)) {}
  Color color{1, 1, 1, 0};
  // The field the panel is about: a front end puts the cursor there when the panel comes into view.
  InputField* focus = nullptr;
  // The panel holds a form a browser's password manager may fill (the sign-in).
  bool form = false;
};

class Label : public Element {
 public:
  Label(Scene* s, std::string name) : Element(s, ElementKind::Label, std::move(name)) {}
  const std::string& text() const { return text_; }
  void SetText(std::string t);
  const Color& color() const { return color_; }
  void SetColor(Color c);
  // For a line that shows errors, progress and successes alike: the style hint for each
  // text written into it (set by the layout, which decides the look).
  std::function<std::string(const std::string& text)> styleForText;

 private:
  std::string text_;
  Color color_ = kBlack;
};

// What a phone keyboard opens in for a field (Phone: the keypad of a phone number).
// A hint only: the text stays as typed.
enum class KeyboardHint { Text, Capitals, Phone };
const char* KeyboardHintName(KeyboardHint h);

class InputField : public Element {
 public:
  InputField(Scene* s, std::string name) : Element(s, ElementKind::Input, std::move(name)) {}
  const std::string& text() const { return text_; }
  void SetText(std::string t);
  bool masked() const { return masked_; }
  void SetMasked(bool m);
  // Redraws the shown text at once (after a change of masking).
  void ForceLabelUpdate() { Touch(); }
  std::string placeholder;
  KeyboardHint keyboard = KeyboardHint::Text;
  // What a browser may fill the field with ("tel", "current-password"); empty: nothing.
  std::string autocomplete;
  // The keyboard's action key (Enter): on to the next field of the form, or, in its
  // last field, a press of the form's main button.
  InputField* next = nullptr;
  Button* submit = nullptr;

 private:
  std::string text_;
  bool masked_ = false;
};

class Button : public Element {
 public:
  Button(Scene* s, std::string name) : Element(s, ElementKind::Button, std::move(name)) {}
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on);
  // The caption, when the button has no label of its own bound to a controller.
  std::string caption;
  // The picture shown on the button (a resource path), e.g. the password eye.
  const std::string& picture() const { return picture_; }
  void SetPicture(std::string p);
  std::function<void()> onClick;

 private:
  bool interactable_ = true;
  std::string picture_;
};

class Image : public Element {
 public:
  Image(Scene* s, std::string name) : Element(s, ElementKind::Image, std::move(name)) {}
  const Color& color() const { return color_; }
  void SetColor(Color c);
  // What the image shows: a resource path ("level1/L1L1R1"), a URL, or empty.
  const std::string& source() const { return source_; }
  const PicturePtr& picture() const { return picture_; }
  void SetPicture(std::string source, PicturePtr pic);

 private:
  Color color_ = kWhite;
  std::string source_;
  PicturePtr picture_;
};

// The camera preview: shows a camera's frames, turned about the axis out of the screen.
class RawImage : public Element {
 public:
  RawImage(Scene* s, std::string name) : Element(s, ElementKind::RawImage, std::move(name)) {}
  float rotation() const { return rotation_; }
  void SetRotation(float degrees);
  const std::string& texture() const { return texture_; }
  void SetTexture(std::string cameraName);

 private:
  float rotation_ = 0;
  std::string texture_;
};

// Keeps its target at a width-to-height ratio.
class AspectFitter : public Element {
 public:
  AspectFitter(Scene* s, std::string name) : Element(s, ElementKind::Aspect, std::move(name)) {}
  float ratio() const { return ratio_; }
  void SetRatio(float r);

 private:
  float ratio_ = 1;
};

class Scrollbar : public Element {
 public:
  Scrollbar(Scene* s, std::string name) : Element(s, ElementKind::Scrollbar, std::move(name)) {}
  float value() const { return value_; }
  void SetValue(float v);

 private:
  float value_ = 0;
};

// Layouts may leave a controller's element out; these treat a missing one as
// hidden and empty.
inline void Show(Element* e, bool on) {
  if (e) e->SetActive(on);
}
inline const std::string& TextOf(const InputField* f) {
  static const std::string none;
  return f ? f->text() : none;
}

}  // namespace engine
