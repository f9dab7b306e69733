/*
 * Looks up built-in riddles by number or exact picture name, and turns a team's unit digit or a
 * level-3 draw into a riddle number.
 */
#include "screens/hunt/RiddleTable.h"

namespace hunt {

const BuiltInRiddle* RiddleByNumber(int number) {
  if (number < 1 || number > RiddleTable::kRiddleCount) return nullptr;
  return &RiddleTable::kRiddles[static_cast<std::size_t>(number - 1)];
}

const BuiltInRiddle* RiddleByPicture(std::string_view picture) {
  for (const BuiltInRiddle& riddle : RiddleTable::kRiddles) {
    if (riddle.picture == picture) return &riddle;
  }
  return nullptr;
}

int RiddleForUnit(int unit, int level) {
  if (unit < 0 || unit > 9) return 0;
  switch (level) {
    case 1:
      // Unit 0 takes riddle 10, so the ten units map one to one onto riddles 1 to 10.
      return unit == 0 ? 10 : unit;
    case 2:
      // Units 1 and 6 share riddle 11, 2 and 7 riddle 12, ..., 0 and 5 riddle 15.
      return 11 + (unit + 4) % 5;
    // Units 1 to 9 cycle through 16, 17 and 18: unit 5 gives 16 + 4 % 3 = 17.
    case 3:
      // Unit 0 is drawn once per device instead.
      return unit == 0 ? 0 : 16 + (unit - 1) % 3;
    default:
      return 0;
  }
}

int Level3DrawRiddle(int drawn1to3) {
  if (drawn1to3 < 1 || drawn1to3 > 3) return 0;
  return 15 + drawn1to3;
}

std::string PicturePath(const BuiltInRiddle& riddle) {
  return "level" + std::to_string(riddle.level) + "/" + std::string(riddle.picture);
}

}  // namespace hunt
