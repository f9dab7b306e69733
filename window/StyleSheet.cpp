/*
 * Turns the style table's plain values into Qt colours, fonts and editor style text for the
 * window's drawing. Looks pass through one converter and are then kept, so repeated lookups return
 * the same object. Sizes in a look stay unscaled; only the editor's padding is scaled here.
 */
#include "window/StyleSheet.h"

#include <algorithm>
#include <map>
#include <utility>

namespace window {

QColor ToQColor(style::Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

namespace {

Look Converted(const style::Look& t) {
  Look l;
  l.fill = ToQColor(t.fill);
  l.border = ToQColor(t.border);
  l.borderWidth = t.borderWidth;
  l.radius = t.radius;
  l.ink = ToQColor(t.ink);
  l.fontPx = t.fontPx;
  l.weight = t.weight;
  // Every alignment other than Center becomes left, centred vertically.
  l.align = t.align == style::Align::Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  l.shadow = t.shadow;
  l.blocksPointer = t.blocksPointer;
  l.underline = t.underline;
  return l;
}

}  // namespace

const Look& LookOf(engine::ElementKind kind, const std::string& hint) {
  // Converted once per (kind, hint) seen; the table itself never changes.
  static std::map<std::pair<engine::ElementKind, std::string>, Look> converted;
  auto key = std::make_pair(kind, hint);
  auto it = converted.find(key);
  if (it == converted.end())
    it = converted.emplace(std::move(key), Converted(style::LookOf(engine::KindName(kind), hint))).first;
  // Map entries stay put as others are added and none is erased, so callers may hold this
  // reference.
  return it->second;
}

engine::Color DrawnTint(const engine::Color& model) {
  const style::TintColour drawn = style::DrawnTint(model.r, model.g, model.b);
  // Alpha skips the table and comes straight from the model, so a faded tint stays faded.
  return {drawn.r, drawn.g, drawn.b, model.a};
}

QFont AppFont(float pixelSize, int weight) {
  QFont f;
  f.setFamilies({"Noto Sans", "Roboto", "Cantarell", "DejaVu Sans"});
  // Qt rejects pixel sizes below 1; 0.4 rounds to 0 and is raised to 1.
  f.setPixelSize(std::max(1, qRound(pixelSize)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QString EditorStyleSheet(float scale) {
  return QString(
             "QLineEdit { background: transparent; border: none; color: %1; padding: 0 %2px;"
             " selection-background-color: %3; selection-color: white; }")
      .arg(palette::kInk.name())
      .arg(qRound(12 * scale))
      .arg(palette::kNavy.name());
}

}  // namespace window
