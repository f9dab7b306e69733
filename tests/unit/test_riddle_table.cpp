/*
 * Checks the built-in riddles and the functions that find them by number, by picture name, or by
 * unit and level. Expected picture names, levels and unit assignments are written out here, so
 * changing them in the table means changing them here too. The codes are instead checked against
 * the named constants and against rules for their form. The last test goes beyond the table and
 * reads the header of each riddle's PNG under HUNT_ASSET_DIR.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "screens/hunt/RiddleTable.h"

namespace {

using namespace hunt::RiddleTable;

TEST(RiddleTable, NamedConstantsBelongToTheirRiddle) {
  struct Case {
    int number;
    const char* answer;
    const char* qr;
  };
  const Case cases[] = {
      {1, _l1R1Ans, _l1R1QR},    {2, _l1R2Ans, _l1R2QR},    {3, _l1R3Ans, _l1R3QR},
      {4, _l1R4Ans, _l1R4QR},    {5, _l1R5Ans, _l1R5QR},    {6, _l1R6Ans, _l1R6QR},
      {7, _l1R7Ans, _l1R7QR},    {8, _l1R8Ans, _l1R8QR},    {9, _l1R9Ans, _l1R9QR},
      {10, _l1R10Ans, _l1R10QR}, {11, _l2R11Ans, _l2R11QR}, {12, _l2R12Ans, _l2R12QR},
      {13, _l2R13Ans, _l2R13QR}, {14, _l2R14Ans, _l2R14QR}, {15, _l2R15Ans, _l2R15QR},
      {16, _l3R16Ans, _l3R16QR}, {17, _l3R17Ans, _l3R17QR}, {18, _l3R18Ans, _l3R18QR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Numbers run from 1 to 18; the checks after the loop expect null just outside that range and
    // for a negative number.
    const hunt::BuiltInRiddle* riddle = hunt::RiddleByNumber(c.number);
    ASSERT_NE(riddle, nullptr);
    EXPECT_EQ(riddle->number, c.number);
    EXPECT_EQ(riddle->answer, c.answer);
    EXPECT_EQ(riddle->qrData, c.qr);
  }
  EXPECT_EQ(hunt::RiddleByNumber(0), nullptr);
  EXPECT_EQ(hunt::RiddleByNumber(19), nullptr);
  EXPECT_EQ(hunt::RiddleByNumber(-1), nullptr);
}

TEST(RiddleTable, CodesAreEightTypeableCharactersAndAllDifferent) {
  std::set<std::string_view> seen;
  for (const hunt::BuiltInRiddle& riddle : kRiddles) {
    SCOPED_TRACE(riddle.number);
    ASSERT_EQ(riddle.answer.size(), 8u);
    for (char ch : riddle.answer) {
      // This admits 36 characters and the next check takes away four, which leaves 32 for a code.
      EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << ch;
      // Printed on a sheet, these are read as each other.
      EXPECT_EQ(std::string_view("0O1I").find(ch), std::string_view::npos) << ch;
    }
    EXPECT_TRUE(seen.insert(riddle.answer).second) << "duplicate " << riddle.answer;
  }
}

TEST(RiddleTable, PayloadIsRNumberUnderscoreCode) {
  for (const hunt::BuiltInRiddle& riddle : kRiddles) {
    SCOPED_TRACE(riddle.number);
    EXPECT_EQ(riddle.qrData, "R" + std::to_string(riddle.number) + "_" + std::string(riddle.answer));
    // R, one digit, the underscore and eight code characters make 11; from riddle 10 on, the
    // second digit makes 12.
    EXPECT_EQ(riddle.qrData.size(), riddle.number <= 9 ? 11u : 12u);
  }
}

TEST(RiddleTable, PictureNamesAndLevels) {
  // A name holds the level, the place within that level and the overall number: L2L3R13 is level
  // 2, third there, riddle 13.
  const std::array<std::string_view, kRiddleCount> names = {
      "L1L1R1",   "L1L2R2",  "L1L3R3",  "L1L4R4",  "L1L5R5",  "L1L6R6",  "L1L7R7",  "L1L8R8",  "L1L9R9",
      "L1L10R10", "L2L1R11", "L2L2R12", "L2L3R13", "L2L4R14", "L2L5R15", "L3L1R16", "L3L2R17", "L3L3R18"};
  for (int n = 1; n <= kRiddleCount; ++n) {
    SCOPED_TRACE(n);
    const hunt::BuiltInRiddle* riddle = hunt::RiddleByNumber(n);
    ASSERT_NE(riddle, nullptr);
    EXPECT_EQ(riddle->picture, names[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(riddle->level, n <= 10 ? 1 : n <= 15 ? 2 : 3);
    // This compares addresses, so both lookups must return the same table entry, not equal copies.
    EXPECT_EQ(hunt::RiddleByPicture(riddle->picture), riddle);
  }
  EXPECT_EQ(hunt::PicturePath(*hunt::RiddleByNumber(13)), "level2/L2L3R13");
}

TEST(RiddleTable, RiddleByPictureMatchesWholeNameExactly) {
  for (std::string_view name : {"", "l3l1r16", "L3L1R16.png", "L3L1R1", "L3L1R160", " L3L1R16"}) {
    EXPECT_EQ(hunt::RiddleByPicture(name), nullptr) << '"' << name << '"';
  }
}

// Units walk through each level's riddles and start again at its end. Level 1 has ten, so unit 0
// takes riddle 10. Level 2 has five, so units 1 and 6 both get 11, and unit 0 gets 15. Level 3 has
// three, so units 1, 4 and 7 share 16, while unit 0 gets no fixed riddle.
TEST(RiddleTable, RiddleForEveryUnitAndLevel) {
  // Rows: unit 0..9; columns: level 1, 2, 3 (0 = level-3 draw).
  constexpr int expected[10][3] = {
      {10, 15, 0}, {1, 11, 16}, {2, 12, 17}, {3, 13, 18}, {4, 14, 16},
      {5, 15, 17}, {6, 11, 18}, {7, 12, 16}, {8, 13, 17}, {9, 14, 18},
  };
  for (int unit = 0; unit <= 9; ++unit) {
    for (int level = 1; level <= 3; ++level) {
      const int number = hunt::RiddleForUnit(unit, level);
      EXPECT_EQ(number, expected[unit][level - 1]) << "unit " << unit << " level " << level;
      // RiddleByNumber(0) is null, so the draw case must not reach the dereference.
      if (number != 0) {
        EXPECT_EQ(hunt::RiddleByNumber(number)->level, level) << "unit " << unit;
      }
    }
  }
}

// Each case breaks just one limit, the unit's 0 to 9 or the level's 1 to 3. The result is the same
// 0 that unit 0 gets at level 3, so callers can't tell the two apart by it.
TEST(RiddleTable, NoRiddleOutsideTheBuiltInLevelsOrUnits) {
  struct Case {
    int unit;
    int level;
  };
  for (const Case& c :
       {Case{1, 0}, Case{1, 4}, Case{0, 10}, Case{5, -1}, Case{-3, 1}, Case{10, 1}, Case{-1, 3}}) {
    EXPECT_EQ(hunt::RiddleForUnit(c.unit, c.level), 0) << "unit " << c.unit << " level " << c.level;
  }
}

TEST(RiddleTable, Level3Draw) {
  EXPECT_EQ(hunt::Level3DrawRiddle(1), 16);
  EXPECT_EQ(hunt::Level3DrawRiddle(2), 17);
  EXPECT_EQ(hunt::Level3DrawRiddle(3), 18);
  EXPECT_EQ(hunt::Level3DrawRiddle(0), 0);
  EXPECT_EQ(hunt::Level3DrawRiddle(4), 0);
}

// Reads four bytes, highest first: 00 00 01 E0 gives 480. Each byte is widened before its shift,
// because a promoted int could overflow when shifted by 24.
std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

TEST(RiddleTable, EveryPictureIsAPackagedPortraitPng) {
  const std::filesystem::path assets = HUNT_ASSET_DIR;
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const hunt::BuiltInRiddle& riddle : kRiddles) {
    const std::filesystem::path file = assets / (hunt::PicturePath(riddle) + ".png");
    SCOPED_TRACE(file.string());
    // Stops here if the file is absent, since file_size would throw.
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const auto bytes = std::filesystem::file_size(file);
    EXPECT_LT(bytes, 200u * 1024u);

    // Signature, then the IHDR chunk: length, type, width, height.
    unsigned char head[24] = {};
    std::ifstream in(file, std::ios::binary);
    // A file shorter than 24 bytes fails this read, so the checks below see a full header.
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(head), sizeof head));
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), head));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(head + 12), 4), "IHDR");
    const std::uint32_t width = BigEndian32(head + 16);
    const std::uint32_t height = BigEndian32(head + 20);
    EXPECT_GE(width, 480u);
    EXPECT_LE(width, 2000u);
    // Strictly greater, so a square picture fails as well.
    EXPECT_GT(height, width);
  }
}

}  // namespace
