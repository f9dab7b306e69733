/*
 * Writes the style table out as CSS text. StyleTableCss() walks kLooks, splits each look into
 * surface, type and ink declarations, and hands them to different selectors by kind: a label's
 * type goes to its .own child, an input takes everything on its browser field, and other kinds
 * take surface and ink on the element itself. StyleClass() makes the class name in those
 * selectors, so code that puts hints on elements has to spell them through it too. Fixed rules for
 * the screen and the page follow the table's.
 */
#include "page/Style.h"

#include <cstdio>

#include "style/StyleTable.h"

namespace page {
namespace {

// CSS takes alpha as a fraction, so the byte is divided by 255: 128 gives 0.502 and 255 gives
// 1.000.
std::string Css(style::Rgba c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", c.r, c.g, c.b, c.a / 255.0);
  return buf;
}

std::string Px(float v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%gpx", v);
  return buf;
}

// An empty body gives no rule at all, so callers can pass declarations that may have come out
// empty without checking first.
std::string Rule(const std::string& selector, const std::string& body) {
  return body.empty() ? std::string() : selector + " { " + body + "}\n";
}

}  // namespace

std::string StyleClass(const std::string& hint) {
  std::string out;
  for (char c : hint) {
    // Works on bytes, so a letter of two UTF-8 bytes becomes two underscores. Different hints can
    // meet in one class: "a b" and "a_b" both give "a_b".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    out += plain ? c : '_';
  }
  return out;
}

std::string StyleTableCss() {
  std::string css;
  for (const style::Entry& e : style::kLooks) {
    const std::string kind(e.kind);
    const std::string self = ".k-" + kind + ".s-" + StyleClass(std::string(e.style));
    const style::Look& l = e.look;
    // The surface: on the element, or for a text field on the browser's own input.
    std::string surface;
    if (l.fill.a > 0) surface += "background: " + Css(l.fill) + "; ";
    if (l.borderWidth > 0 && l.border.a > 0)
      surface += "border: " + Px(l.borderWidth) + " solid " + Css(l.border) + "; ";
    if (l.radius > 0) surface += "border-radius: " + Px(l.radius) + "; ";
    if (l.shadow && l.fill.a > 0)
      surface += "box-shadow: 0 2px 0 rgba(20,24,40,0.11), 0 4px 6px rgba(20,24,40,0.06); ";
    std::string type = "font-size: " + Px(static_cast<float>(l.fontPx)) +
                       "; font-weight: " + std::to_string(l.weight) + "; ";
    if (l.align == style::Align::Center) type += "justify-content: center; text-align: center; ";
    // A button's type sits on the button itself, where an underline would run through all the text
    // inside it; its underline is written separately below, for its own text and caption labels
    // only.
    if (l.underline && kind != "button") type += "text-decoration: underline; ";
    const std::string ink = l.ink.a > 0 ? "color: " + Css(l.ink) + "; " : std::string();

    if (kind == "label") {
      // A label without text shows nothing, not even its callout.
      css += Rule(self + ":not(.empty)", surface);
      css += Rule(self + " > .own", type);
      css += Rule(self + ".ink-default", ink);
    } else if (kind == "input") {
      css += Rule(self + " > input.own", surface + type + ink);
    } else {
      // A button's type is its own and its caption labels'.
      css += Rule(self, surface + ink + (kind == "button" ? type : std::string()));
      if (kind == "button" && l.underline)
        css += Rule(self + " > .own, " + self + " > .k-label > .own", "text-decoration: underline; ");
      // A plain group lets presses through to what lies under it.
      if (!l.blocksPointer && kind == "panel") css += Rule(self + ":not(.filled)", "pointer-events: none; ");
      // A button that cannot be pressed: greyed.
      if (kind == "button") {
        std::string off;
        if (l.fill.a > 0) off += "background: " + Css(style::colour::kDisabledFill) + "; ";
        if (l.borderWidth > 0 && l.border.a > 0)
          off += "border-color: " + Css(style::colour::kDisabledInk) + "; ";
        off += "color: " + Css(style::colour::kDisabledInk) + "; box-shadow: none; ";
        // The extra .off class makes this selector more specific than the button's normal rule, so
        // it wins wherever it stands in the sheet.
        css += Rule(self + ".off", off);
      }
    }
  }
  css += Rule("#screen",
              "background: " + Css(style::colour::kScreen) + "; color: " + Css(style::colour::kInk) + "; ");
  css += Rule("html, body", "background: " + Css(style::colour::kOutside) + "; ");
  css += Rule(".k-input > input.own::placeholder", "color: var(--placeholder, " + Css(style::colour::kPlaceholder) + "); ");
  css += Rule(".bar > div", "background: " + Css(style::colour::kGold) + "; ");
  return css;
}

}  // namespace page
