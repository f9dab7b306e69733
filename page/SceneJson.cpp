/*
 * Writes the scene's visible element tree as a flat JSON array, parents before children, for the
 * page to draw. Each element becomes one object, collected in Members and written with sorted keys
 * straight into the output string instead of through a JSON document. Elements refer to each other
 * by position in the scene's full element list, not in the array, so the numbers stay valid when
 * hidden subtrees are left out and match those PageView uses for input.
 */
#include "page/SceneJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "page/Style.h"
#include "style/Readable.h"
#include "style/StyleTable.h"

namespace page {

using engine::Element;
using engine::ElementKind;

namespace {

void AppendNumber(std::string& out, double v) {
  // JSON has no notation for infinities or NaN, so null stands in for them.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // nlohmann's own shortest form, so that the bytes are the ones its documents wrote.
  char buf[64];
  // The result is not zero-terminated; the returned end gives its length. Whole numbers keep a
  // decimal part, so 100 is written as 100.0.
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void AppendText(std::string& out, std::string_view text) {
  // Most text can be copied between quotes as it is. A control character, quote, backslash or
  // non-ASCII byte sends the whole text down the slower path below.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    // Escapes and the UTF-8 checks (a broken sequence becomes U+FFFD) as the documents had them.
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out.append(text);
  out += '"';
}

// One element's members, written in the order of their names.
class Members {
 public:
  // Only the key's pointer is kept, and WriteTo writes it unescaped, so keys must be plain string
  // literals.
  void Int(const char* key, long long v) { fields_.emplace_back(key, std::to_string(v)); }
  void Bool(const char* key, bool v) { fields_.emplace_back(key, v ? "true" : "false"); }
  void Number(const char* key, double v) {
    std::string s;
    AppendNumber(s, v);
    fields_.emplace_back(key, std::move(s));
  }
  void Text(const char* key, std::string_view v) {
    std::string s;
    AppendText(s, v);
    fields_.emplace_back(key, std::move(s));
  }
  void Numbers(const char* key, std::initializer_list<double> vs) {
    std::string s = "[";
    for (double v : vs) {
      // A size above 1 means something follows the opening bracket, so a comma is due; an empty
      // list stays "[]".
      if (s.size() > 1) s += ',';
      AppendNumber(s, v);
    }
    s += ']';
    fields_.emplace_back(key, std::move(s));
  }
  void Ints(const char* key, const std::vector<int>& vs) {
    std::string s = "[";
    for (int v : vs) {
      if (s.size() > 1) s += ',';
      s += std::to_string(v);
    }
    s += ']';
    fields_.emplace_back(key, std::move(s));
  }
  void WriteTo(std::string& out) {
    // strcmp compares the characters; comparing the pointers would order the keys by address.
    // Equal keys are not merged, so a key may be added only once per element.
    std::sort(fields_.begin(), fields_.end(), [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
    out += '{';
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      if (k) out += ',';
      out += '"';
      out += fields_[k].first;
      out += "\":";
      out += fields_[k].second;
    }
    out += '}';
  }

 private:
  std::vector<std::pair<const char*, std::string>> fields_;
};

void ColorMember(Members& m, const char* key, const engine::Color& c) { m.Numbers(key, {c.r, c.g, c.b, c.a}); }
void InkMember(Members& m, const char* key, const style::Ink& c) { m.Numbers(key, {c.r, c.g, c.b, c.a}); }

}  // namespace

// Picks a style the look table has for this kind of element: the element's own if listed,
// otherwise the first entry of that kind. A kind with no entry keeps its own style name.
std::string KnownStyle(const Element& e) {
  const std::string_view kind = engine::KindName(e.kind());
  const style::Entry* plain = nullptr;
  for (const style::Entry& entry : style::kLooks) {
    if (entry.kind != kind) continue;
    if (entry.style == e.style) return e.style;
    // The search goes on after this, since an exact match may still follow.
    if (!plain) plain = &entry;
  }
  return plain ? std::string(plain->style) : e.style;
}

std::string SceneJson(const engine::Scene& scene, const std::function<int(const Element&)>& picture) {
  std::unordered_map<const Element*, int> index;
  index.reserve(scene.elements().size());
  for (std::size_t i = 0; i < scene.elements().size(); ++i) index.emplace(scene.elements()[i].get(), static_cast<int>(i));
  auto IndexOf = [&index](const Element* e) {
    auto it = e ? index.find(e) : index.end();
    // Null and elements outside the scene's list both come out as -1, which cannot be a position.
    return it == index.end() ? -1 : it->second;
  };
  std::string out = "[";
  bool first = true;
  // A lambda cannot name itself, so it receives itself as a parameter in order to recurse.
  auto add = [&](auto&& self, const Element& e, int parent) -> void {
    // at() throws for an element of the tree that is missing from the scene's list, so the two
    // must agree.
    const int i = index.at(&e);
    Members n;
    n.Int("i", i);
    n.Int("p", parent);
    n.Text("k", engine::KindName(e.kind()));
    n.Text("s", StyleClass(e.style));
    // Sent beside the element's own style, so that a style absent from the table still has a look
    // to be drawn with.
    n.Text("look", StyleClass(KnownStyle(e)));
    n.Bool("a", e.activeSelf());
    n.Number("x", e.rect.x);
    n.Number("y", e.rect.y);
    n.Number("w", e.rect.w);
    n.Number("h", e.rect.h);
    // What a screen reader is told of it.
    static constexpr const char* kRoles[] = {"", "heading", "subheading", "status"};
    // The role's numeric value indexes the names above, so their order must follow the enum's. An
    // element without a role gets no member at all.
    if (e.role != engine::Role::None) n.Text("role", kRoles[static_cast<int>(e.role)]);
    if (!e.labelledBy.empty()) {
      std::vector<int> by;
      for (const Element* l : e.labelledBy) by.push_back(IndexOf(l));
      n.Ints("by", by);
    }
    if (e.describe) n.Text("name", e.describe());
    switch (e.kind()) {
      case ElementKind::Panel: {
        auto& p = static_cast<const engine::Panel&>(e);
        ColorMember(n, "c", p.color);
        n.Int("focus", IndexOf(p.focus));
        if (p.form) n.Bool("form", true);
        break;
      }
      case ElementKind::Label: {
        auto& l = static_cast<const engine::Label&>(e);
        n.Text("t", l.text());
        ColorMember(n, "c", l.color());
        InkMember(n, "ink", style::LabelInk(l, *scene.root()));
        break;
      }
      case ElementKind::Input: {
        auto& f = static_cast<const engine::InputField&>(e);
        n.Text("t", f.text());
        n.Bool("m", f.masked());
        n.Text("ph", f.placeholder);
        n.Text("ac", f.autocomplete);
        // Two inks are worked out because the typed text and the placeholder may need different
        // colours to be readable.
        InkMember(n, "ink", style::InputInk(f, *scene.root(), false));
        InkMember(n, "phInk", style::InputInk(f, *scene.root(), true));
        // Both hints are written for each field, empty where they do not apply.
        n.Text("kb", f.keyboard == engine::KeyboardHint::Phone ? "tel" : "");
        n.Text("caps", f.keyboard == engine::KeyboardHint::Capitals ? "characters" : "");
        n.Int("next", IndexOf(f.next));
        n.Int("submit", IndexOf(f.submit));
        break;
      }
      case ElementKind::Button: {
        auto& b = static_cast<const engine::Button&>(e);
        n.Bool("off", !b.interactable());
        n.Text("cap", b.caption);
        InkMember(n, "ink", style::ButtonInk(b, *scene.root()));
        // The callback may also send the picture to the page; 0 means there is none.
        n.Int("pic", picture(e));
        break;
      }
      case ElementKind::Image: {
        auto& img = static_cast<const engine::Image&>(e);
        n.Int("pic", picture(e));
        if (e.style == "icon") {
          // The colour a map point is drawn in, as the window draws it.
          const engine::Color& c = img.color();
          const style::TintColour drawn = style::DrawnTint(c.r, c.g, c.b);
          // The tint replaces only red, green and blue; the alpha stays the image's own.
          n.Numbers("c", {drawn.r, drawn.g, drawn.b, c.a});
        } else {
          ColorMember(n, "c", img.color());
        }
        break;
      }
      case ElementKind::RawImage: {
        auto& r = static_cast<const engine::RawImage&>(e);
        n.Number("rot", r.rotation());
        n.Text("tex", r.texture());
        break;
      }
      case ElementKind::Aspect:
        n.Number("ratio", static_cast<const engine::AspectFitter&>(e).ratio());
        break;
      case ElementKind::Scrollbar:
        n.Number("v", static_cast<const engine::Scrollbar&>(e).value());
        break;
    }
    if (!first) out += ',';
    first = false;
    // Written before the children, so the page meets a parent before anything that refers to it as
    // "p".
    n.WriteTo(out);
    // What an inactive element holds is not drawn: it is sent, and made in the page, when it
    // shows. Most of a scene waits hidden (the sign-in scene carries team registration's
    // sheets: three quarters of its elements), and a slow phone pays for every element at
    // each change.
    if (e.activeSelf())
      for (const Element* c : e.children()) self(self, *c, i);
  };
  // The root itself is not sent, and its children carry -1 as parent. A panel at position 0
  // holding a label at position 1 gives two objects, with "p" -1 and 0; if the panel is inactive,
  // only the first is written.
  for (const Element* top : scene.root()->children()) add(add, *top, -1);
  out += ']';
  return out;
}

}  // namespace page
