/*
 * Accepts a text only if the number uses all of it: "12a", " 12" and values too large for int give
 * nullopt.
 */
#include "screens/hunt/HuntText.h"

#include <charconv>

namespace hunt {

std::optional<int> ParseDecimal(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  const bool plus = first != last && *first == '+';  // from_chars takes "-" but not "+"
  if (plus) ++first;
  // Without the second test "+-5" would be read as -5.
  if (first == last || (plus && *first == '-')) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace hunt
