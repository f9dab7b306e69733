#pragma once
// Which panels both front ends paint as a surface that takes the presses meant for
// what lies under it, though the model gives them no colour: the style table's.
#include "engine/Ui.h"
#include "style/StyleTable.h"

namespace style {

inline bool TakesPresses(const engine::Panel& panel) {
  return LookOf(engine::KindName(engine::ElementKind::Panel), panel.style).blocksPointer;
}

}  // namespace style
