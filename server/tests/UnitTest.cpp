/*
 * Checks the text, clock and password helpers against fixed inputs, with no server running. The
 * text tests feed tables or lists of inputs to one helper, or to a short chain such as CleanLine
 * followed by NameKey, and print the failing input or its description. The limiter tests pass the
 * time in as a number, so a window can run out without sleeping. No state is shared between tests,
 * so each can run alone and in whatever order.
 */
#include "store/Clock.h"
#include "store/Password.h"
#include "store/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace server {
namespace {

// Every accepted spelling reduces to the same text, +91 and ten digits, so two spellings of one
// number compare equal as plain strings. Repeated +91 prefixes are stripped until the ten digits
// remain, while a quote after a good number or another country's prefix refuses the whole input.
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
      // ASSERT ends the test here when the input was refused, because the next line dereferences
      // the optional.
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got) << c.in << " gave " << got.value_or("");
    }
  }
}

// The whole string has to be the number: an optional minus and digits, with no blanks, plus sign
// or hex prefix. The last bad input has twenty digits, more than 64 bits can hold, so overflow
// must refuse instead of wrapping.
TEST(Text, StrictIntegers) {
  EXPECT_EQ(ParseInt("4"), 4);
  EXPECT_EQ(ParseInt("-2"), -2);
  for (const char* bad : {"", " 4", "4 ", "4a", "+4", "0x4", "99999999999999999999"})
    EXPECT_FALSE(ParseInt(bad)) << bad;
}

TEST(Text, CleanTextRefusesControlCharactersAndBrokenUtf8) {
  EXPECT_TRUE(IsCleanText("Asha Rao \xe0\xa4\x85"));  // Devanagari letter
  EXPECT_FALSE(IsCleanText("a\nb"));
  // The length 3 keeps the NUL inside the string. Built from the literal alone it would end after
  // "a" and pass as clean.
  EXPECT_FALSE(IsCleanText(std::string("a\0b", 3)));
  // The bytes FF and FE occur nowhere in UTF-8.
  EXPECT_FALSE(IsCleanText("\xff\xfe"));
  // These characters draw nothing or steer the layout: a direction override and isolate,
  // zero-width characters, a soft hyphen, a line separator. Between two Latin letters they would
  // make two names differ without showing it.
  for (const char* format : {"\u202E", "\u200B", "\u200D", "\u2066", "\uFEFF", "\u00AD", "\u2028"})
    EXPECT_FALSE(IsCleanText(std::string("a") + format + "b")) << format;
  EXPECT_TRUE(IsCleanText("Cafe\u0301 \U0001F98A"));  // combining mark, emoji
  // Both kinds of quote are escaped, so the result can also stand inside an attribute value. The
  // ampersand comes out once as &amp; and the entities written for the other characters are not
  // escaped again.
  EXPECT_EQ(HtmlEscape("<b a=\"x\">&'"), "&lt;b a=&quot;x&quot;&gt;&amp;&#39;");
}

// Replacement works byte by byte, not sequence by sequence: the four bytes of the overlong euro
// sign become four U+FFFD. After a bad byte reading goes on at the next one, so "\x80x" keeps its
// x.
TEST(Text, Utf8IsShortestFormScalarValuesOnly) {
  struct Case {
    std::string in;
    bool valid;
    std::string shown;  // with invalid bytes replaced
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA4 \xE0\xA4\x95 \xF0\x9F\xA6\x8A", true, "\xC3\xA4 \xE0\xA4\x95 \xF0\x9F\xA6\x8A"},
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},           // U+10FFFF
      {"A\xC0\x80", false, "A\uFFFD\uFFFD"},                    // overlong NUL
      {"\xE0\x80\xAF", false, "\uFFFD\uFFFD\uFFFD"},            // overlong '/'
      {"\xF0\x82\x82\xAC", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong euro sign
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // surrogate U+D800
      {"\xF5\x80\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // U+110000
      {"ab\xC3", false, "ab\uFFFD"},                            // cut short
      {"\x80x", false, "\uFFFDx"},                              // lone continuation
  };
  for (auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
    // The valid rows hold no control or invisible character, so clean and valid must agree here.
    // That includes U+10FFFF, which is a noncharacter but still a scalar value.
    EXPECT_EQ(IsCleanText(c.in), c.valid) << c.in;
    EXPECT_EQ(ValidUtf8(c.in), c.shown) << c.in;
    EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.in)));
  }
}

TEST(Text, LinesCollapseBlanksAndKeysFoldWhatReadsAlike) {
  // Blank, no-break space and blank between the words shrink to one ASCII blank, and the
  // ideographic space at the end is trimmed like the leading blanks.
  EXPECT_EQ(CleanLine("  Red \u00A0 Foxes\u3000"), "Red Foxes");
  EXPECT_EQ(CleanLine("\u0915\u093F Team"), "\u0915\u093F Team");
  // A tab is not treated as a blank to collapse: it is a control character and refuses the whole
  // line.
  EXPECT_FALSE(CleanLine("Red\tFoxes"));
  EXPECT_FALSE(CleanLine("Red\u200BFoxes"));
  // Each pair differs only in case, in composed against combining accents, in full-width or
  // ligature forms, or in the kind of blank. The sharp s folds to two letters, so a key can be
  // longer than its name.
  struct Case {
    const char *a, *b;
  } same[] = {
      {"\u00C4rger Team", "\u00E4rger team"},
      {"Stra\u00DFe", "STRASSE"},
      {"Caf\u00E9", "Cafe\u0301"},
      {"Red Foxes", "\uFF32\uFF45\uFF44 \uFF26\uFF4F\uFF58\uFF45\uFF53"},
      {"Red Foxes", "Red\u00A0Foxes"},
      {"\uFB01sh", "FISH"},
  };
  // Keys are made from the cleaned line, the order in which the no-break space has already become
  // a blank. The dereference relies on CleanLine accepting every name in the table.
  for (auto& c : same) EXPECT_EQ(NameKey(*CleanLine(c.a)), NameKey(*CleanLine(c.b))) << c.a << " / " << c.b;
  // Folding must not go so far that different names meet.
  EXPECT_NE(NameKey("Red Foxes"), NameKey("Red Fox"));
  EXPECT_NE(NameKey("\u0915"), NameKey("\u0916"));
}

// Joiners only where writing needs them; everything else invisible stays out.
TEST(Text, JoinersOnlyWhereAScriptOrAnEmojiNeedsThem) {
  // The same joiner passes or fails by its neighbours: U+200D after the virama U+094D is clean,
  // while between the same two consonants without a virama it is refused. A change that looks at
  // the character alone breaks one half of the table.
  struct Case {
    const char* what;
    std::string text;
    bool clean;
  } cases[] = {
      {"Devanagari half form: ZWJ after the virama", "\u0915\u094D\u200D\u0937", true},
      {"Devanagari explicit virama: ZWNJ after it", "\u0915\u094D\u200C\u0937", true},
      {"Bengali ra-phala: ZWJ before the virama", "\u09B0\u200D\u09CD\u09AF\u09BE\u09AC", true},
      {"Persian: ZWNJ between joining letters", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", true},
      {"emoji family", "\U0001F468\u200D\U0001F469\u200D\U0001F467 Fam", true},
      {"rainbow flag: ZWJ after a variation selector", "\U0001F3F3\uFE0F\u200D\U0001F308", true},
      {"skin tone before the ZWJ", "\U0001F469\U0001F3FD\u200D\U0001F4BB", true},
      {"subdivision flag", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", true},
      {"ZWJ between Latin letters", "Red\u200DFoxes", false},
      {"ZWJ between consonants with no virama", "\u0915\u200D\u0937", false},
      {"ZWJ alone", "\u200D", false},
      {"ZWJ after the last emoji", "\U0001F600\u200D", false},
      {"ZWJ before the first emoji", "\u200D\U0001F600", false},
      {"ZWNJ between Latin letters", "a\u200Cb", false},
      {"ZWNJ after a final Arabic letter", "\u0645\u200C", false},
      {"tag letters without the flag", "a\U000E0067\U000E007F", false},
      {"flag tags never cancelled", "\U0001F3F4\U000E0067\U000E0062", false},
      {"word joiner", "a\u2060b", false},
  };
  for (auto& c : cases) EXPECT_EQ(IsCleanText(c.text), c.clean) << c.what;
}

TEST(Text, FillersAndBlankPatternsAreBlanks) {
  EXPECT_EQ(CleanLine("Red\u3164Foxes"), "Red Foxes");
  // The filler in front and the two at the end are trimmed, and blank, braille blank, blank in the
  // middle become one.
  EXPECT_EQ(CleanLine("\uFFA0Red \u2800 Foxes\u115F\u1160"), "Red Foxes");
  for (const char* blank : {"\u3164", "\u2800\u2800", "\u115F", " \u3000 "}) {
    // A line of blanks only gives an empty string, not an empty optional. CleanLine's success
    // therefore does not mean there is something to see, which is why IsVisibleText is a separate
    // question.
    EXPECT_EQ(CleanLine(blank), "") << blank;
    EXPECT_FALSE(IsVisibleText(*CleanLine(blank))) << blank;
  }
  // Marks and a variation selector with no base character have nothing to show themselves on.
  for (const char* hidden : {"\u034F", "\u0301", "\uFE0F"}) EXPECT_FALSE(IsVisibleText(hidden)) << hidden;
  for (const char* shown : {"a", "\U0001F98A", ".", "\u0915\u094D\u200D\u0937"})
    EXPECT_TRUE(IsVisibleText(shown)) << shown;
}

// Several scripts in one name are not a fault as such: Devanagari beside Latin and the three
// Japanese scripts together pass. Cyrillic, Greek or Cherokee letters among Latin ones are
// refused, since they can pass for Latin letters. A second identical accent counts as hidden
// because it falls on the first.
TEST(Text, SpoofCheckerRefusesNamesThatDoNotReadAsOneScript) {
  struct Case {
    const char* what;
    std::string name;
    NameFault fault;
  } cases[] = {
      {"Latin", "Red Foxes", NameFault::none},
      {"Latin with a Cyrillic e", "R\u0435d Foxes", NameFault::scripts},
      {"Latin with a Greek omicron", "Red F\u03BFxes", NameFault::scripts},
      {"Latin with a Cherokee A", "\u13AAsha", NameFault::scripts},
      {"Cyrillic alone", "\u0420\u0430\u0445", NameFault::none},
      {"Latin beside Devanagari", "Team \u0936\u0947\u0930", NameFault::none},
      {"Devanagari with a ZWJ", "\u0915\u094D\u200D\u0937", NameFault::none},
      {"Japanese: Han, katakana, hiragana", "\u6771\u4EAC\u30BF\u30EF\u30FC\u306E\u732B", NameFault::none},
      {"emoji and digits", "\U0001F98A Team 42", NameFault::none},
      {"ASCII and Devanagari digits", "Team 1\u0968", NameFault::digits},
      {"one accent twice", "Cafe\u0301\u0301", NameFault::hiddenMark},
  };
  for (auto& c : cases) EXPECT_EQ(NameSpoofFault(c.name), c.fault) << c.what;
}

TEST(Text, LookAlikeKeysJoinNamesThatReadAlike) {
  auto alike = [](const std::string& a, const std::string& b) {
    auto ka = LookAlikeKeys(*CleanLine(a)), kb = LookAlikeKeys(*CleanLine(b));
    for (auto& k : ka)
      if (std::find(kb.begin(), kb.end(), k) != kb.end()) return true;
    return false;
  };
  struct Case {
    const char *a, *b;
    bool alike;
  } cases[] = {
      {"Red Foxes", "R\u0435d Foxes", true},    // Cyrillic e
      {"Red Foxes", "Red F\u03BFxes", true},    // Greek omicron
      {"Red Foxes", "RED FOXES", true},         // case
      {"Red Foxes", "Red Foxes.", true},        // a trailing dot
      {"Red Foxes", "\u00BFRed Foxes?", true},  // punctuation at both ends
      {"Red Foxes", "Red\u3164Foxes", true},    // a filler is a blank
      {"All Stars", "AIl Stars", true},         // capital I for small l
      {"Ivan", "lvan", true},
      {"Rob", "R0B", true},                 // zero for O
      {"Pax", "\u0420\u0430\u0445", true},  // whole-script Cyrillic
      {"Team", "Tearn", true},              // rn for m
      {"Stra\u00DFe", "STRASSE", true},
      {"XII", "\u216B", true},  // Roman numeral twelve
      {"\u0915\u094D\u0937", "\u0915\u094D\u200D\u0937", true},
      {"Red Foxes", "Red Fox", false},
      {"Red Foxes", "Red-Foxes", false},  // punctuation inside counts
      {"ivan", "lvan", false},            // small i and small l differ
      {"Team 1", "Team 2", false},
      {"\u0915", "\u0916", false},
      {"...", "!!!", false},  // a name of punctuation only is its own key
  };
  for (auto& c : cases) EXPECT_EQ(alike(c.a, c.b), c.alike) << c.a << " / " << c.b;
}

TEST(Clock, ParsesAndFormatsEventTimes) {
  auto t = ParseEventTime("2022-12-14 23:59:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatEventTime(*t), "2022-12-14 23:59:00");
  // Seven decimals are written and the rest is cut off, not rounded: 123456789 ns gives .1234567,
  // where rounding would end in 8.
  EXPECT_EQ(FormatIsoTime(*t + std::chrono::nanoseconds(123456789)), "2022-12-14T23:59:00.1234567");
  auto iso = ParseEventTime("2022-12-14T23:59:00.25");
  ASSERT_TRUE(iso);
  // The digits after the point are a decimal fraction, so .25 means 250 ms and not 25 of some
  // unit.
  EXPECT_EQ(*iso - *t, std::chrono::milliseconds(250));
  // Fields are checked against the calendar, so 30 February fails, and the whole string must
  // match: a missing time, a trailing blank or a point without digits refuses it.
  for (const char* bad : {"2022-13-01 00:00:00", "2022-02-30 00:00:00", "2022-12-14 24:00:00", "2022-12-14",
                          "2022-12-14 23:59:00 ", "2022-12-14 23:59:00.", "yesterday"})
    EXPECT_FALSE(ParseEventTime(bad)) << bad;
}

TEST(Clock, DemoClockStartsWhereToldAndRunsOn) {
  DemoClock clock(*ParseEventTime("2022-12-18 12:30:00"));
  auto now = clock.EventNow();
  EXPECT_GE(now, *ParseEventTime("2022-12-18 12:30:00"));
  // The minute leaves room for a slow machine, yet would expose a clock that ignored its start and
  // gave the present time.
  EXPECT_LT(now, *ParseEventTime("2022-12-18 12:31:00"));
}

TEST(Clock, ZoneClockIsFiveHoursThirtyAheadOfUtc) {
  ZoneClock clock;
  auto utc = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  auto diff = clock.EventNow() - utc;
  // Event times carry the zone's wall time in a plain time point, so the difference is 5.5 * 3600
  // = 19800 s. The two clocks are read one after the other, hence the tolerance of five seconds.
  EXPECT_NEAR(std::chrono::duration<double>(diff).count(), 5.5 * 3600, 5);
}

TEST(Password, SaltedHashVerifiesOnlyTheRightPassword) {
  std::string a = HashPassword("secret-1", 1000), b = HashPassword("secret-1", 1000);
  EXPECT_NE(a, b) << "each hash has its own salt";
  EXPECT_EQ(a.find("secret-1"), std::string::npos);
  // The scheme and iteration count stand in the stored text itself, so old hashes still verify
  // after the count for new ones changes. A search back from position 0 can match only at the
  // start.
  EXPECT_EQ(a.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_TRUE(VerifyPassword("secret-1", a));
  EXPECT_FALSE(VerifyPassword("secret-2", a));
  EXPECT_FALSE(VerifyPassword("", a));
  // Damaged records must answer false: no hash at all, a count that is no number, a salt that is
  // not hex, and a count so large that deriving with it would stall the caller.
  for (const char* broken :
       {"", "secret-1", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$1000$zz$00", "pbkdf2-sha256$999999999$00$00"})
    EXPECT_FALSE(VerifyPassword("secret-1", broken)) << broken;
  EXPECT_EQ(HashIterations(a), 1000);
  EXPECT_EQ(HashIterations(HashPassword("secret-1", 2500)), 2500);
  // Zero means the text is not a hash this code reads, which includes another scheme such as sha1.
  for (const char* broken : {"", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$999999999$00$00", "sha1$1000$00$00"})
    EXPECT_EQ(HashIterations(broken), 0) << broken;
}

// What the service says at start about the sign-ins its cores allow.
TEST(Password, SignInCapacityIsTheDerivationsTheThreadsMakeASecond) {
  // Two cores at 36 ms make 2 / 0.036 = 55.6 a second, shown as 56. The minute figure comes from
  // the unrounded rate, 3333 and not 56 * 60 = 3360.
  EXPECT_EQ(SignInCapacity(0.036, 100000, 2),
            "a sign-in's key derivation (100000 PBKDF2 iterations) takes 36 ms here: 2 cores allow about 56 "
            "sign-ins a second (3333 a minute); a city start wants 4 cores or more");
  // With four cores or more the closing advice is left out.
  EXPECT_EQ(SignInCapacity(0.025, 100000, 8),
            "a sign-in's key derivation (100000 PBKDF2 iterations) takes 25 ms here: 8 cores allow about 320 "
            "sign-ins a second (19200 a minute)");
  EXPECT_EQ(SignInCapacity(0.1, 1000, 1),
            "a sign-in's key derivation (1000 PBKDF2 iterations) takes 100 ms here: 1 core allows about 10 "
            "sign-ins a second (600 a minute); a city start wants 4 cores or more");
}

// A check takes its place before it runs: checks in flight hold back further
// ones until they end, but only failures refuse.
TEST(Password, AttemptLimiterHoldsChecksInFlightAndRefusesOnFailures) {
  using Admit = AttemptLimiter::Admit;
  // Three places per key in a window of 60 seconds.
  AttemptLimiter limiter(3, 60);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.TryBegin("a", 0), Admit::yes);
  EXPECT_EQ(limiter.TryBegin("a", 0), Admit::wait) << "three checks in flight fill the window";
  EXPECT_FALSE(limiter.Refuses("a", 0)) << "checks in flight are no failures";
  EXPECT_EQ(limiter.TryBegin("b", 0), Admit::yes) << "keys are apart";
  // From here the count for "a" goes from three in flight to two, back to three, to two by the
  // cancel, and to three again. All three then end as failures.
  limiter.End("a", true);
  EXPECT_EQ(limiter.TryBegin("a", 1), Admit::yes) << "a check that ended makes room";
  limiter.Cancel("a");
  EXPECT_EQ(limiter.TryBegin("a", 1), Admit::yes) << "a cancelled check counts for nothing";
  for (int i = 0; i < 3; ++i) limiter.End("a", false);
  EXPECT_TRUE(limiter.Refuses("a", 59));
  EXPECT_FALSE(limiter.Refuses("b", 59)) << "only the key itself";
  // The places are now taken by failures, so waiting could not free one: the answer is no, where
  // checks in flight gave wait.
  EXPECT_EQ(limiter.TryBegin("a", 59), Admit::no);
  // The window runs from the first check at 0 and not from the later ones at 1, so it is over at
  // 60.
  EXPECT_FALSE(limiter.Refuses("a", 60));
  EXPECT_EQ(limiter.TryBegin("a", 60), Admit::yes) << "a new window";
}

// A check that finds the window full of checks in flight waits for them:
// their successes let it through, their failures refuse it.
TEST(Password, AttemptLimiterWaitsForChecksInFlight) {
  for (bool ok : {true, false}) {
    AttemptLimiter limiter(2, 60);
    ASSERT_TRUE(limiter.Begin("a", 0));
    ASSERT_TRUE(limiter.Begin("a", 0));
    bool admitted = false;
    // Nothing forces this thread to block before the two End calls run. Either order must give the
    // same answer, so the test does not depend on timing.
    std::thread waiter([&] { admitted = limiter.Begin("a", 0); });
    limiter.End("a", ok);
    limiter.End("a", ok);
    // The join makes it sound to read admitted without a lock. If End failed to wake the waiter,
    // the test would hang here.
    waiter.join();
    EXPECT_EQ(admitted, ok);
  }
}

}  // namespace
}  // namespace server
