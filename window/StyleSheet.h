#pragma once
// The window's style sheet: the look table of style/StyleTable.h in Qt types.
// Sizes are logical pixels of the 390x844 phone screen; the view scales them.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "style/StyleTable.h"
#include "engine/Ui.h"

namespace window {

struct Look {
  QColor fill = Qt::transparent;  // surface behind the element (transparent: none)
  QColor border = Qt::transparent;
  float borderWidth = 0;
  float radius = 0;
  QColor ink;  // text drawn in the model's default colour (black) is drawn in this
  int fontPx = 16;
  int weight = QFont::Normal;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  bool shadow = false;
  bool blocksPointer = false;  // a surface that catches presses meant for what lies under it
  bool underline = false;
};

// The table's colours as Qt colours.
QColor ToQColor(style::Rgba c);
namespace palette {
inline const QColor kScreen = ToQColor(style::colour::kScreen);
inline const QColor kOutside = ToQColor(style::colour::kOutside);
inline const QColor kNavy = ToQColor(style::colour::kNavy);
inline const QColor kNavyPressed = ToQColor(style::colour::kNavyPressed);
inline const QColor kGold = ToQColor(style::colour::kGold);
inline const QColor kInk = ToQColor(style::colour::kInk);
inline const QColor kMuted = ToQColor(style::colour::kMuted);
inline const QColor kPlaceholder = ToQColor(style::colour::kPlaceholder);
inline const QColor kLine = ToQColor(style::colour::kLine);
inline const QColor kCard = ToQColor(style::colour::kCard);
inline const QColor kDisabledFill = ToQColor(style::colour::kDisabledFill);
inline const QColor kDisabledInk = ToQColor(style::colour::kDisabledInk);
inline const QColor kDanger = ToQColor(style::colour::kDanger);
}  // namespace palette

// The look of an element by its kind and style hint; unknown hints get the kind's plain look.
const Look& LookOf(engine::ElementKind kind, const std::string& style);

// The colour a map point's tint is drawn in.
engine::Color DrawnTint(const engine::Color& model);

// The app's typeface at a pixel size and weight.
QFont AppFont(float pixelSize, int weight);

// The text editor laid over an input while it is being typed into.
QString EditorStyleSheet(float scale);

}  // namespace window
