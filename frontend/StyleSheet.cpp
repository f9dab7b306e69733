/*
 * Turns an element's kind and style hint into the colours, borders and text settings it is drawn
 * with. Panels, labels and buttons each have a table keyed by hint, while the other kinds have one
 * look whatever the hint. LookOf builds the tables on its first call and then hands out references
 * into them, which stay valid until the program ends. The font and the editor's style text are
 * built afresh on each call, from sizes the caller has already scaled or from the scale itself.
 */
#include "frontend/StyleSheet.h"

#include <algorithm>
#include <map>

namespace front {
namespace {

using platform::ElementKind;
using namespace palette;

std::map<std::string, Look> PanelLooks() {
  std::map<std::string, Look> m;
  Look panel;  // a plain group of elements: draws nothing of its own
  panel.ink = kInk;
  m["panel"] = panel;

  Look sheet;
  sheet.fill = kScreen;
  sheet.ink = kInk;
  sheet.blocksPointer = true;
  m["sheet"] = sheet;

  Look overlay;
  overlay.fill = kDim;
  overlay.ink = Qt::white;
  overlay.blocksPointer = true;
  m["overlay"] = overlay;

  Look card;
  card.fill = kCard;
  card.border = kLine;
  card.borderWidth = 1;
  card.radius = 16;
  card.ink = kInk;
  card.shadow = true;
  card.blocksPointer = true;
  m["card"] = card;

  Look toast;
  toast.fill = kToast;
  toast.radius = 30;
  toast.ink = Qt::white;
  toast.shadow = true;
  toast.blocksPointer = true;
  m["toast"] = toast;
  return m;
}

std::map<std::string, Look> LabelLooks() {
  std::map<std::string, Look> m;
  // Labels built here leave blocksPointer false, so even the filled message does not claim presses
  // meant for what lies under it.
  auto text = [](int px, int weight, QColor ink, Qt::Alignment align) {
    Look l;
    l.fontPx = px;
    l.weight = weight;
    l.ink = ink;
    l.align = align;
    return l;
  };
  m["title"] = text(28, QFont::Bold, kNavy, Qt::AlignCenter);
  m["subtitle"] = text(18, QFont::DemiBold, kInk, Qt::AlignCenter);
  m["body"] = text(16, QFont::Normal, kInk, Qt::AlignLeft | Qt::AlignVCenter);
  m["caption"] = text(13, QFont::Medium, kMuted, Qt::AlignLeft | Qt::AlignVCenter);
  // The panel table has a "toast" too; they do not clash, because the element's kind picks the
  // table first.
  m["toast"] = text(15, QFont::DemiBold, Qt::white, Qt::AlignCenter);
  Look message = text(15, QFont::DemiBold, kInk, Qt::AlignCenter);
  // Messages sit on a callout of their own so that a player sees them at once.
  message.fill = kMessageFill;
  message.border = kMessageBorder;
  message.borderWidth = 1;
  message.radius = 10;
  m["message"] = message;
  return m;
}

std::map<std::string, Look> ButtonLooks() {
  std::map<std::string, Look> m;
  Look primary;
  primary.fill = kNavy;
  primary.radius = 12;
  primary.ink = Qt::white;
  primary.fontPx = 17;
  primary.weight = QFont::DemiBold;
  primary.align = Qt::AlignCenter;
  primary.shadow = true;
  primary.blocksPointer = true;
  m["primary"] = primary;

  // Looks copied from another take its values as they stand here, so primary must be complete
  // before this line, and a later change to it carries over to secondary, danger, link and icon
  // unless they set that field themselves.
  Look secondary = primary;
  secondary.fill = kCard;
  secondary.border = kNavy;
  secondary.borderWidth = 1.5f;
  secondary.ink = kNavy;
  secondary.shadow = false;
  m["secondary"] = secondary;

  Look danger = primary;
  danger.fill = kDanger;
  m["danger"] = danger;

  // Without a visible surface the link still blocks the pointer, as that flag comes along from
  // primary.
  Look link = primary;
  link.fill = Qt::transparent;
  link.ink = kNavy;
  link.fontPx = 15;
  link.weight = QFont::DemiBold;
  link.shadow = false;
  link.underline = true;
  m["link"] = link;

  Look icon = link;
  icon.underline = false;
  m["icon"] = icon;
  return m;
}

Look InputLook() {
  Look l;
  l.fill = kCard;
  l.border = kLine;
  l.borderWidth = 1.5f;
  l.radius = 10;
  l.ink = kInk;
  l.fontPx = 17;
  l.blocksPointer = true;
  return l;
}

Look ImageLook() {
  Look l;
  l.radius = 12;
  l.blocksPointer = true;
  return l;
}

Look ScrollbarLook() {
  Look l;
  l.fill = QColor(0, 0, 0, 0x18);
  l.radius = 4;
  l.ink = kNavy;
  l.blocksPointer = true;
  return l;
}

// The fallback must be a key of the table: at() throws if it is missing, so "panel", "body" and
// "primary" cannot be renamed without changing LookOf.
const Look& Find(const std::map<std::string, Look>& looks, const std::string& style, const char* fallback) {
  auto it = looks.find(style);
  return it != looks.end() ? it->second : looks.at(fallback);
}

}  // namespace

const Look& LookOf(ElementKind kind, const std::string& style) {
  static const auto panels = PanelLooks();
  static const auto labels = LabelLooks();
  static const auto buttons = ButtonLooks();
  static const Look input = InputLook();
  static const Look image = ImageLook();
  static const Look scrollbar = ScrollbarLook();
  // The ink is set even here because a default QColor is invalid.
  static const Look none = [] {
    Look l;
    l.ink = palette::kInk;
    return l;
  }();
  switch (kind) {
    case ElementKind::Panel:
      return Find(panels, style, "panel");
    case ElementKind::Label:
      return Find(labels, style, "body");
    case ElementKind::Button:
      return Find(buttons, style, "primary");
    case ElementKind::Input:
      return input;
    case ElementKind::Image:
      return image;
    case ElementKind::Scrollbar:
      return scrollbar;
    case ElementKind::RawImage:
    case ElementKind::Aspect:
      return none;
  }
  // Reached only by a value outside the enumerators; with no default label, compilers can warn
  // when a new kind is not handled.
  return none;
}

QFont AppFont(float pixelSize, int weight) {
  QFont f;
  f.setFamilies({"Noto Sans", "Roboto", "Cantarell", "DejaVu Sans"});
  // Qt accepts only pixel sizes above zero, so a tiny scaled size such as 0.3, which rounds to 0,
  // becomes 1.
  f.setPixelSize(std::max(1, qRound(pixelSize)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QString EditorStyleSheet(float scale) {
  // Each arg() fills the lowest-numbered marker left, so the calls must keep this order: ink,
  // padding, selection. At a scale of 1.5 the padding is 18px.
  return QString(
             "QLineEdit { background: transparent; border: none; color: %1; padding: 0 %2px;"
             " selection-background-color: %3; selection-color: white; }")
      .arg(palette::kInk.name())
      .arg(qRound(12 * scale))
      .arg(palette::kNavy.name());
}

}  // namespace front
