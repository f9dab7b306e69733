#include "Clock.h"
#include "Password.h"
#include "Text.h"

#include <gtest/gtest.h>

namespace hunt {
namespace {

TEST(Phone, AcceptsTheFormsTheClientSends) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"9876543210", "+919876543210"},        // as typed
      {"+919876543210", "+919876543210"},     // login prefix
      {"+91+919876543210", "+919876543210"},  // roster check's old phone
      {"+91+91+919876543210", "+919876543210"},
      {"98765 43210", "+919876543210"},  // typed with a blank
      {"98765-43210", "+919876543210"},
      {"919876543210", "+919876543210"},
      {"09876543210", "+919876543210"},
      {"+91 98765 43210", "+919876543210"},
      {"987654321", nullptr},    // nine digits
      {"98765432101", nullptr},  // eleven, no trunk zero
      {"+91NA", nullptr},
      {"NA", nullptr},
      {"", nullptr},
      {"abcdefghij", nullptr},
      {"+919876543210'--", nullptr},
      {"+449876543210", nullptr},
  };
  for (auto& c : cases) {
    auto got = NormalisePhone(c.in);
    if (c.out) {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got) << c.in << " gave " << got.value_or("");
    }
  }
}

TEST(Text, StrictIntegers) {
  EXPECT_EQ(ParseInt("4"), 4);
  EXPECT_EQ(ParseInt("-2"), -2);
  for (const char* bad : {"", " 4", "4 ", "4a", "+4", "0x4", "99999999999999999999"})
    EXPECT_FALSE(ParseInt(bad)) << bad;
}

TEST(Text, CleanTextRefusesControlCharactersAndBrokenUtf8) {
  EXPECT_TRUE(IsCleanText("Asha Rao \xe0\xa4\x85"));  // Devanagari letter
  EXPECT_FALSE(IsCleanText("a\nb"));
  EXPECT_FALSE(IsCleanText(std::string("a\0b", 3)));
  EXPECT_FALSE(IsCleanText("\xff\xfe"));
  EXPECT_EQ(HtmlEscape("<b a=\"x\">&'"), "&lt;b a=&quot;x&quot;&gt;&amp;&#39;");
}

TEST(Clock, ParsesAndFormatsEventTimes) {
  auto t = ParseEventTime("2022-12-14 23:59:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatEventTime(*t), "2022-12-14 23:59:00");
  EXPECT_EQ(FormatIsoTime(*t + std::chrono::nanoseconds(123456789)), "2022-12-14T23:59:00.1234567");
  auto iso = ParseEventTime("2022-12-14T23:59:00.25");
  ASSERT_TRUE(iso);
  EXPECT_EQ(*iso - *t, std::chrono::milliseconds(250));
  for (const char* bad : {"2022-13-01 00:00:00", "2022-02-30 00:00:00", "2022-12-14 24:00:00", "2022-12-14",
                          "2022-12-14 23:59:00 ", "2022-12-14 23:59:00.", "yesterday"})
    EXPECT_FALSE(ParseEventTime(bad)) << bad;
}

TEST(Clock, DemoClockStartsWhereToldAndRunsOn) {
  DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
  auto now = clock.EventNow();
  EXPECT_GE(now, *ParseEventTime("2022-12-18 12:30:00"));
  EXPECT_LT(now, *ParseEventTime("2022-12-18 12:31:00"));
}

TEST(Clock, ZoneClockIsFiveHoursThirtyAheadOfUtc) {
  ZoneClock clock;
  auto utc = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  auto diff = clock.EventNow() - utc;
  EXPECT_NEAR(std::chrono::duration<double>(diff).count(), 5.5 * 3600, 5);
}

TEST(Password, SaltedHashVerifiesOnlyTheRightPassword) {
  std::string a = HashPassword("secret-1", 1000), b = HashPassword("secret-1", 1000);
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("secret-1"), std::string::npos);
  EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(VerifyPassword("secret-1", a));
  EXPECT_FALSE(VerifyPassword("secret-2", a));
  EXPECT_FALSE(VerifyPassword("", a));
  for (const char* broken :
       {"", "secret-1", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$1000$zz$00", "pbkdf2-sha256$999999999$00$00"})
    EXPECT_FALSE(VerifyPassword("secret-1", broken)) << broken;
}

}  // namespace
}  // namespace hunt
