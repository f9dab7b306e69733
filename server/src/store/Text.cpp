/*
 * Reads phone numbers and integers, escapes HTML, and decides which Unicode text can be a name and
 * which names count as the same. Decode is the strict UTF-8 reader under the checks;
 * CollapseBlanks relies on text that has already passed it or that ICU wrote. A name goes through
 * CleanLine, then IsVisibleText and NameSpoofFault, and is compared by NameKey or LookAlikeKeys.
 * Bad text is reported in the result, while an ICU error throws.
 */
#include "store/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace server {

std::optional<std::string> NormalisePhone(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    s.push_back(c);
  }
  while (s.rfind("+91", 0) == 0) s.erase(0, 3);
  // A plus sign left over from another country code fails here. The cast matters: isdigit is
  // undefined for negative values, which bytes above 127 may be.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  // Length decides whether the front is a prefix: "01234567890" has 11 digits and loses its 0, but
  // a number of 10 digits starting with 91 keeps them.
  if (s.size() == 12 && s.rfind("91", 0) == 0)
    s.erase(0, 2);
  else if (s.size() == 11 && s[0] == '0')
    s.erase(0, 1);
  if (s.size() != 10) return std::nullopt;
  return "+91" + s;
}

std::optional<long long> ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so "12a" is refused by the end test; a
  // value out of range is refused through ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the & of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

size_t CodePoints(std::string_view text) {
  size_t n = 0;
  // Counts the bytes that do not continue a character: of E0 A4 95 only E0 counts. This holds for
  // valid UTF-8 only.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

namespace {

// The code point at text[at] and its length in bytes; length 0 for an invalid sequence.
std::pair<char32_t, size_t> Decode(std::string_view text, size_t at) {
  // `at` must lie inside the text.
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return {c, 1};
  size_t n;
  char32_t cp, least;
  // The lead byte gives the length and the top bits; `least` is the smallest code point that needs
  // this length.
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  if (at + n > text.size()) return {0, 0};
  for (size_t k = 1; k < n; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    // Six bits a byte: E0 A4 95 goes 0, 0x24, 0x915.
    cp = cp << 6 | (b & 0x3F);
  }
  // Refuses characters written longer than needed (C0 AF would be 0x2F, below 0x80), surrogates,
  // and values past the end of Unicode.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

// Space separators, and what shows as one: the Hangul fillers (letters that
// draw nothing) and the blank Braille pattern.
bool IsBlank(char32_t cp) {
  const UChar32 c = static_cast<UChar32>(cp);
  if (u_charType(c) == U_SPACE_SEPARATOR || cp == 0x2800) return true;
  return u_charType(c) == U_OTHER_LETTER && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Runs of blanks made one space, none at either end; for valid UTF-8.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool pending = false;
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = Decode(text, i);
    if (IsBlank(cp)) {
      // A space is written only before the next visible character, so blanks at the start or end
      // leave none.
      pending = !out.empty();
    } else {
      if (pending) out.push_back(' ');
      pending = false;
      out.append(text.substr(i, n));
    }
    // Needs valid text to end: for an invalid sequence n is 0 and i would stand still.
    i += n;
  }
  return out;
}

// The code points of valid UTF-8; nothing for invalid text.
std::optional<std::u32string> CodePointsOf(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = Decode(text, i);
    if (n == 0) return std::nullopt;
    out.push_back(cp);
    i += n;
  }
  return out;
}

constexpr char32_t zwnj = 0x200C, zwj = 0x200D, blackFlag = 0x1F3F4, cancelTag = 0xE007F;

// 9 is the combining class Unicode gives to viramas.
bool IsVirama(char32_t cp) { return u_getCombiningClass(static_cast<UChar32>(cp)) == 9; }

int JoiningType(char32_t cp) { return u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_JOINING_TYPE); }

bool IsPictograph(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// What may follow an emoji inside one: a variation selector, a skin tone.
bool IsEmojiTail(char32_t cp) {
  return cp == 0xFE0F || cp == 0xFE0E || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EMOJI_MODIFIER);
}

// A joiner at s[i] that the writing needs.
bool JoinerNeeded(const std::u32string& s, size_t i) {
  const bool afterVirama = i > 0 && IsVirama(s[i - 1]);
  const bool beforeVirama = i + 1 < s.size() && IsVirama(s[i + 1]);
  if (afterVirama || beforeVirama) return true;
  if (s[i] == zwnj) {
    // Joining letters on both sides, over transparent marks: the ZWNJ breaks the join.
    size_t b = i;
    while (b > 0 && JoiningType(s[b - 1]) == U_JT_TRANSPARENT) --b;
    size_t a = i + 1;
    while (a < s.size() && JoiningType(s[a]) == U_JT_TRANSPARENT) ++a;
    if (b == 0 || a >= s.size()) return false;
    // In reading order, the letter before must join onwards and the letter after must join
    // backwards; otherwise there is no join to break.
    const int before = JoiningType(s[b - 1]), after = JoiningType(s[a]);
    return (before == U_JT_LEFT_JOINING || before == U_JT_DUAL_JOINING) &&
           (after == U_JT_RIGHT_JOINING || after == U_JT_DUAL_JOINING);
  }
  // A ZWJ must stand between two pictographs. Stepping back over the tail lets heart, U+FE0F, ZWJ,
  // fire pass.
  size_t b = i;
  while (b > 0 && IsEmojiTail(s[b - 1])) --b;
  return b > 0 && IsPictograph(s[b - 1]) && i + 1 < s.size() && IsPictograph(s[i + 1]);
}

bool IsTag(char32_t cp) { return cp >= 0xE0020 && cp <= 0xE007F; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = Decode(text, i).second;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = Decode(text, i).second;
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on one byte only, so what follows a broken character survives: E0 41 gives the
      // replacement mark and "A".
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool IsCleanText(std::string_view text) {
  auto s = CodePointsOf(text);
  if (!s) return false;
  for (size_t i = 0; i < s->size(); ++i) {
    const char32_t cp = (*s)[i];
    if (cp == blackFlag && i + 1 < s->size() && IsTag((*s)[i + 1])) {
      // A subdivision flag: the black flag, tag letters, the cancel tag.
      size_t k = i + 1;
      while (k < s->size() && IsTag((*s)[k]) && (*s)[k] != cancelTag) ++k;
      // Tags that run out before the cancel tag refuse the whole text.
      if (k >= s->size() || (*s)[k] != cancelTag) return false;
      // Skips the tags, which are format characters and would be refused below; the loop's ++i
      // then passes the cancel tag.
      i = k;
      continue;
    }
    // Tabs and line breaks are control characters, so they are refused here and not turned into
    // spaces later.
    switch (u_charType(static_cast<UChar32>(cp))) {
      case U_CONTROL_CHAR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
        return false;
      case U_FORMAT_CHAR:
        if ((cp == zwj || cp == zwnj) && JoinerNeeded(*s, i)) break;
        return false;
      default:
        break;
    }
  }
  return true;
}

std::optional<std::string> CleanLine(std::string_view text) {
  if (!IsCleanText(text)) return std::nullopt;
  // Comes after the check because CollapseBlanks needs valid text. Text of blanks only gives an
  // empty string, not none.
  return CollapseBlanks(text);
}

bool IsVisibleText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = Decode(text, i);
    if (n == 0) return false;
    const UChar32 c = static_cast<UChar32>(cp);
    const bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
    // A mark alone does not count, as it needs a letter to sit on.
    if (!IsBlank(cp) && !mark && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    i += n;
  }
  return false;
}

namespace {

[[noreturn]] void IcuFailed(UErrorCode status) {
  throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
}

// One checker for every thread: ICU's checks and skeletons may share a checker
// that is no longer configured.
const USpoofChecker& SpoofChecker() {
  // Built once, on first use, even if threads race for it, and not changed or closed afterwards,
  // so it can be shared without a lock.
  static const USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* c = uspoof_open(&status);
    uspoof_setChecks(c, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE, &status);
    uspoof_setRestrictionLevel(c, USPOOF_MODERATELY_RESTRICTIVE);
    // ICU calls do nothing once status holds a failure, so one test covers opening and setting up.
    if (U_FAILURE(status)) IcuFailed(status);
    return c;
  }();
  return *checker;
}

icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::UnicodeString Folded(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this instance, so it must not be deleted.
  const icu::Normalizer2* nfkcFold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) IcuFailed(status);
  icu::UnicodeString out = nfkcFold->normalize(text, status);
  if (U_FAILURE(status)) IcuFailed(status);
  return out;
}

// The result replaces characters with the ones they resemble; it is for comparing, not for
// showing.
icu::UnicodeString Skeleton(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  uspoof_getSkeletonUnicodeString(&SpoofChecker(), 0, text, out, &status);
  if (U_FAILURE(status)) IcuFailed(status);
  return out;
}

bool IsBlankOrPunctuation(char32_t cp) {
  return IsBlank(cp) || (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_P_MASK) != 0;
}

// Blanks collapsed and punctuation at either end left out: "Red Foxes." reads as "Red Foxes".
std::string KeyText(const icu::UnicodeString& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  auto s = CodePointsOf(CollapseBlanks(utf8));
  // Not expected, since ICU writes valid UTF-8.
  if (!s) return utf8;
  size_t b = 0, e = s->size();
  while (b < e && IsBlankOrPunctuation((*s)[b])) ++b;
  while (e > b && IsBlankOrPunctuation((*s)[e - 1])) --e;
  if (b == e) return CollapseBlanks(utf8);  // a name of punctuation only is its own key
  icu::UnicodeString kept;
  for (size_t i = b; i < e; ++i) kept.append(static_cast<UChar32>((*s)[i]));
  std::string out;
  kept.toUTF8String(out);
  return out;
}

}  // namespace

NameFault NameSpoofFault(std::string_view clean) {
  UErrorCode status = U_ZERO_ERROR;
  USpoofCheckResult* result = uspoof_openCheckResult(&status);
  if (U_FAILURE(status)) IcuFailed(status);
  const int32_t found = uspoof_check2UnicodeString(&SpoofChecker(), FromUtf8(clean), result, &status);
  // Closed before the status is tested, so that a throw does not leak it.
  uspoof_closeCheckResult(result);
  if (U_FAILURE(status)) IcuFailed(status);
  // Several bits may be set at once; the first match here is the one reported.
  if (found & USPOOF_RESTRICTION_LEVEL) return NameFault::scripts;
  if (found & USPOOF_MIXED_NUMBERS) return NameFault::digits;
  if (found & USPOOF_INVISIBLE) return NameFault::hiddenMark;
  return NameFault::none;
}

// Folds case and width but keeps look-alikes and punctuation apart: "Red  Foxes" and "red foxes"
// share a key, "Red Foxes." has another. Blanks are collapsed last because folding can turn other
// spaces into plain ones.
std::string NameKey(std::string_view text) {
  std::string out;
  Folded(FromUtf8(text)).toUTF8String(out);
  return CollapseBlanks(out);
}

std::vector<std::string> LookAlikeKeys(std::string_view clean) {
  const icu::UnicodeString name = FromUtf8(clean);
  std::vector<std::string> keys{KeyText(Folded(Skeleton(Folded(name))))};
  std::string cased = KeyText(Folded(Skeleton(name)));
  if (cased != keys.front()) keys.push_back(std::move(cased));
  return keys;
}

}  // namespace server
