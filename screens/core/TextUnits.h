#pragma once
// Lengths and cuts of typed texts in 16-bit text units, as the phone's text fields
// count them: one unit per code point, two for a code point beyond the basic plane.
#include <cstddef>
#include <string>

namespace core {

namespace text16 {

inline std::size_t Length16(const std::string& s) {
  std::size_t units = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

// The text without its first `n` units (whole code points; empty if shorter).
inline std::string DropUnits16(const std::string& s, std::size_t n) {
  std::size_t units = 0, i = 0;
  while (i < s.size() && units < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    units += (c >= 0xF0) ? 2 : 1;
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(i);
}

}  // namespace text16

}  // namespace core
