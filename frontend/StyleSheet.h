#pragma once
// The window's one style sheet: how each style hint of the element model looks.
// Sizes are logical pixels of the 390x844 phone screen; the view scales them.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "platform/Ui.h"

namespace front {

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

namespace palette {
inline const QColor kScreen{0xf6, 0xf2, 0xea};   // the app's background
inline const QColor kOutside{0x14, 0x18, 0x24};  // around the phone when the window is wider
inline const QColor kNavy{0x22, 0x31, 0x5e};     // primary surfaces and headings
inline const QColor kNavyPressed{0x16, 0x21, 0x44};
inline const QColor kGold{0xf2, 0xb8, 0x2e};  // accents: focus ring, progress
inline const QColor kInk{0x1e, 0x1e, 0x28};
inline const QColor kMuted{0x5d, 0x62, 0x70};
inline const QColor kLine{0xd9, 0xd2, 0xc3};
inline const QColor kCard{0xff, 0xff, 0xff};
inline const QColor kDisabledFill{0xd4, 0xd6, 0xdc};
inline const QColor kDisabledInk{0x86, 0x8b, 0x96};
inline const QColor kDanger{0xb3, 0x26, 0x1e};
inline const QColor kMessageFill{0xff, 0xf3, 0xd6};
inline const QColor kMessageBorder{0xf0, 0xd5, 0x8c};
inline const QColor kDim{0x0d, 0x12, 0x24,
                         0xe4};  // dark enough that what lies under it does not read through
inline const QColor kToast{0x1e, 0x24, 0x36, 0xf0};
}  // namespace palette

// The look of an element by its kind and style hint; unknown hints get the kind's plain look.
const Look& LookOf(platform::ElementKind kind, const std::string& style);

// The app's typeface at a pixel size and weight.
QFont AppFont(float pixelSize, int weight);

// The text editor laid over an input while it is being typed into.
QString EditorStyleSheet(float scale);

}  // namespace front
