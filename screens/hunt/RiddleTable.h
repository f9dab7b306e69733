#pragma once
// The eighteen riddles of levels 1 to 3, built into the app so those levels
// need no riddle request. Codes avoid 0/O and 1/I so a code copied from a
// printed sheet is typed right the first time.

#include <array>
#include <string>
#include <string_view>

namespace hunt {

struct BuiltInRiddle {
  int number;                // 1..18 across the three levels
  int level;                 // 1..3
  std::string_view picture;  // resource name under "level<level>/"
  std::string_view answer;   // the code typed on the code-entry screen
  std::string_view qrData;   // the payload printed as a QR code at the place
};

namespace RiddleTable {

inline constexpr const char* _l1R1Ans = "2AWJ7X92";
inline constexpr const char* _l1R2Ans = "32J5X7TP";
inline constexpr const char* _l1R3Ans = "4UDWLRM3";
inline constexpr const char* _l1R4Ans = "5V8MVC8B";
inline constexpr const char* _l1R5Ans = "7RJ7BCJV";
inline constexpr const char* _l1R6Ans = "9PXY26RA";
inline constexpr const char* _l1R7Ans = "AFN4Z85H";
inline constexpr const char* _l1R8Ans = "AUKZDH66";
inline constexpr const char* _l1R9Ans = "CALPR7C5";
inline constexpr const char* _l1R10Ans = "ELNS9D7X";
inline constexpr const char* _l2R11Ans = "GF4BYY5B";
inline constexpr const char* _l2R12Ans = "HTZ7J42T";
inline constexpr const char* _l2R13Ans = "HVL3C3E8";
inline constexpr const char* _l2R14Ans = "REAGE98U";
inline constexpr const char* _l2R15Ans = "SUMRN73J";
inline constexpr const char* _l3R16Ans = "WDCEZ52D";
inline constexpr const char* _l3R17Ans = "XJHZRL23";
inline constexpr const char* _l3R18Ans = "XX8U4AD8";

inline constexpr const char* _l1R1QR = "R1_2AWJ7X92";
inline constexpr const char* _l1R2QR = "R2_32J5X7TP";
inline constexpr const char* _l1R3QR = "R3_4UDWLRM3";
inline constexpr const char* _l1R4QR = "R4_5V8MVC8B";
inline constexpr const char* _l1R5QR = "R5_7RJ7BCJV";
inline constexpr const char* _l1R6QR = "R6_9PXY26RA";
inline constexpr const char* _l1R7QR = "R7_AFN4Z85H";
inline constexpr const char* _l1R8QR = "R8_AUKZDH66";
inline constexpr const char* _l1R9QR = "R9_CALPR7C5";
inline constexpr const char* _l1R10QR = "R10_ELNS9D7X";
inline constexpr const char* _l2R11QR = "R11_GF4BYY5B";
inline constexpr const char* _l2R12QR = "R12_HTZ7J42T";
inline constexpr const char* _l2R13QR = "R13_HVL3C3E8";
inline constexpr const char* _l2R14QR = "R14_REAGE98U";
inline constexpr const char* _l2R15QR = "R15_SUMRN73J";
inline constexpr const char* _l3R16QR = "R16_WDCEZ52D";
inline constexpr const char* _l3R17QR = "R17_XJHZRL23";
inline constexpr const char* _l3R18QR = "R18_XX8U4AD8";

inline constexpr int kRiddleCount = 18;

// In riddle order: entry i is riddle i + 1.
inline constexpr std::array<BuiltInRiddle, kRiddleCount> kRiddles{{
    {1, 1, "L1L1R1", _l1R1Ans, _l1R1QR},
    {2, 1, "L1L2R2", _l1R2Ans, _l1R2QR},
    {3, 1, "L1L3R3", _l1R3Ans, _l1R3QR},
    {4, 1, "L1L4R4", _l1R4Ans, _l1R4QR},
    {5, 1, "L1L5R5", _l1R5Ans, _l1R5QR},
    {6, 1, "L1L6R6", _l1R6Ans, _l1R6QR},
    {7, 1, "L1L7R7", _l1R7Ans, _l1R7QR},
    {8, 1, "L1L8R8", _l1R8Ans, _l1R8QR},
    {9, 1, "L1L9R9", _l1R9Ans, _l1R9QR},
    {10, 1, "L1L10R10", _l1R10Ans, _l1R10QR},
    {11, 2, "L2L1R11", _l2R11Ans, _l2R11QR},
    {12, 2, "L2L2R12", _l2R12Ans, _l2R12QR},
    {13, 2, "L2L3R13", _l2R13Ans, _l2R13QR},
    {14, 2, "L2L4R14", _l2R14Ans, _l2R14QR},
    {15, 2, "L2L5R15", _l2R15Ans, _l2R15QR},
    {16, 3, "L3L1R16", _l3R16Ans, _l3R16QR},
    {17, 3, "L3L2R17", _l3R17Ans, _l3R17QR},
    {18, 3, "L3L3R18", _l3R18Ans, _l3R18QR},
}};

}  // namespace RiddleTable

// Riddle 1..18, or null.
const BuiltInRiddle* RiddleByNumber(int number);

// The riddle whose picture has this exact name, or null. The level-3 draw is
// kept on the device by picture name, so a stored name is looked up here.
const BuiltInRiddle* RiddleByPicture(std::string_view picture);

// The riddle number a team gets at level 1, 2 or 3 from the last digit of its
// captain's id (unit 0..9). 0 when the table does not decide it: level 3 with
// unit 0 (see Level3DrawRiddle), another level, or a unit outside 0..9.
int RiddleForUnit(int unit, int level);

// The level-3 riddle for a draw of 1, 2 or 3 (16, 17, 18); 0 for anything else.
int Level3DrawRiddle(int drawn1to3);

// The resource path of the riddle's picture, e.g. "level2/L2L3R13".
std::string PicturePath(const BuiltInRiddle& riddle);

}  // namespace hunt
