#pragma once
// The colour every text is drawn in, for both front ends: the style's ink (light on a
// dark surface) or the model's own colour, moved towards white or black just as far as
// it takes to stand 4.5:1 from what lies under it. What lies under it is worked out
// from the element model and the style table, as both front ends lay surfaces down.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "style/StyleTable.h"
#include "engine/Ui.h"

namespace style {

// A colour with channels from 0 to 1.
struct Ink {
  double r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Ink&) const = default;
};

inline constexpr double kMinContrast = 4.5;

inline Ink InkOf(Rgba c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }
inline Ink InkOf(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

inline double Luminance(const Ink& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

inline double Contrast(const Ink& a, const Ink& b) {
  double la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// `top` laid over an opaque `under`.
inline Ink Over(const Ink& top, const Ink& under) {
  const double a = std::clamp(top.a, 0.0, 1.0);
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

inline bool IsDark(const Ink& c) { return Luminance(c) < 0.2; }

// The colour an element lays down under what is drawn after it (alpha 0: none known).
inline Ink SurfaceOf(const engine::Element& e) {
  using engine::ElementKind;
  const Look& look = LookOf(engine::KindName(e.kind()), e.style);
  switch (e.kind()) {
    case ElementKind::Panel: {
      auto& panel = static_cast<const engine::Panel&>(e);
      return panel.color.a > 0 ? InkOf(panel.color) : InkOf(look.fill);
    }
    case ElementKind::Button:
      if (!static_cast<const engine::Button&>(e).interactable() && look.fill.a > 0)
        return InkOf(colour::kDisabledFill);
      return InkOf(look.fill);
    case ElementKind::Image: {
      // A picture's own colours are not known here; without one an image is a plain surface.
      auto& image = static_cast<const engine::Image&>(e);
      const bool own = !image.source().empty() && image.source().find("://") == std::string::npos;
      if (image.picture() || own) return {};
      if (e.style == "icon") {
        const TintColour t = DrawnTint(image.color().r, image.color().g, image.color().b);
        return {t.r, t.g, t.b, image.color().a};
      }
      return image.color() == engine::kWhite ? InkOf(colour::kPictureMissing) : InkOf(image.color());
    }
    case ElementKind::RawImage:
      return InkOf(colour::kPreview);
    case ElementKind::Label:
      return static_cast<const engine::Label&>(e).text().empty() ? Ink{} : InkOf(look.fill);
    case ElementKind::Input:
      return InkOf(look.fill);
    case ElementKind::Aspect:
    case ElementKind::Scrollbar:
      break;
  }
  return {};
}

// Everything drawn before `e` where its middle is, and `e`'s own surface, in drawing order.
inline Ink BackdropOf(const engine::Element& e, const engine::Element& root) {
  float cx = e.rect.x + e.rect.w / 2, cy = e.rect.y + e.rect.h / 2;
  for (const engine::Element* p = e.parent(); p; p = p->parent()) {
    cx += p->rect.x;
    cy += p->rect.y;
  }
  Ink c = InkOf(colour::kScreen);
  bool reached = false;
  std::function<void(const engine::Element&, float, float)> walk = [&](const engine::Element& x, float ox,
                                                                         float oy) {
    if (reached || !x.activeSelf()) return;
    const Ink fill = SurfaceOf(x);
    if (&x == &e) {
      if (fill.a > 0) c = Over(fill, c);
      reached = true;
      return;
    }
    const float left = ox + x.rect.x, top = oy + x.rect.y;
    if (&x != &root && fill.a > 0 && cx >= left && cx < left + x.rect.w && cy >= top && cy < top + x.rect.h)
      c = Over(fill, c);
    for (const engine::Element* child : x.children()) walk(*child, &x == &root ? 0 : left, &x == &root ? 0 : top);
  };
  walk(root, 0, 0);
  return c;
}

// `ink`, moved towards white on a dark backdrop or black on a light one until it reads.
inline Ink Readable(Ink ink, const Ink& backdrop) {
  ink = Over(ink, backdrop);
  if (Contrast(ink, backdrop) >= kMinContrast) return ink;
  const Ink to = IsDark(backdrop) ? Ink{1, 1, 1, 1} : Ink{0, 0, 0, 1};
  for (double t = 0.05; t < 1; t += 0.05) {
    const Ink mixed{ink.r + (to.r - ink.r) * t, ink.g + (to.g - ink.g) * t, ink.b + (to.b - ink.b) * t, 1};
    if (Contrast(mixed, backdrop) >= kMinContrast) return mixed;
  }
  // A backdrop of middle lightness: whichever of white and black stands further from it.
  return Contrast(Ink{1, 1, 1, 1}, backdrop) > Contrast(Ink{0, 0, 0, 1}, backdrop) ? Ink{1, 1, 1, 1} : Ink{0, 0, 0, 1};
}

// The ink a style gives text in the model's default colour: light on a dark surface.
inline Ink StyleInk(const Look& look, const Ink& backdrop) {
  Ink ink = InkOf(look.ink.a > 0 ? look.ink : colour::kInk);
  if (IsDark(backdrop) && IsDark(ink))
    ink = look.ink.r == colour::kMuted.r && look.ink.g == colour::kMuted.g && look.ink.b == colour::kMuted.b
              ? InkOf(colour::kMutedOnDark)
              : Ink{1, 1, 1, 1};
  return ink;
}

// The colour a label's text is drawn in. A label on a button is its caption: the
// button's ink (greyed when it cannot be pressed).
inline Ink LabelInk(const engine::Label& l, const engine::Element& root) {
  const Ink backdrop = BackdropOf(l, root);
  const engine::Element* up = l.parent();
  if (!(l.color() == engine::kBlack)) return Readable(InkOf(l.color()), backdrop);
  if (up && up->kind() == engine::ElementKind::Button) {
    auto& button = static_cast<const engine::Button&>(*up);
    const Look& face = LookOf("button", up->style);
    return Readable(button.interactable() ? StyleInk(face, backdrop) : InkOf(colour::kDisabledInk), backdrop);
  }
  return Readable(StyleInk(LookOf("label", l.style), backdrop), backdrop);
}

// The colour of a button's own caption.
inline Ink ButtonInk(const engine::Button& b, const engine::Element& root) {
  const Ink backdrop = BackdropOf(b, root);
  const Look& look = LookOf("button", b.style);
  return Readable(b.interactable() ? StyleInk(look, backdrop) : InkOf(colour::kDisabledInk), backdrop);
}

// A field's text and its placeholder, on the field's own surface.
inline Ink InputInk(const engine::InputField& f, const engine::Element& root, bool placeholder) {
  const Ink backdrop = BackdropOf(f, root);
  return Readable(placeholder ? InkOf(colour::kPlaceholder) : StyleInk(LookOf("input", f.style), backdrop),
                  backdrop);
}

}  // namespace style
