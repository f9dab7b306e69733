/*
 * Checks and normalises text from outside. Phone numbers and integers are handled as plain bytes,
 * while the Unicode functions step through UTF-8 with one strict decoder and take character
 * categories and case folding from ICU. Input that cannot be accepted gives an empty optional or
 * false; only a failure inside ICU throws.
 */
#include "Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace hunt {

std::optional<std::string> NormalisePhone(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    s.push_back(c);
  }
  while (s.rfind("+91", 0) == 0) s.erase(0, 3);
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  // The length decides, so a ten-digit number that itself begins with 91 keeps those digits; only
  // twelve digits lose them as a country code.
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
  // The end must be reached, so "12x" is refused; so are a leading blank or '+', which from_chars
  // does not take, and values out of range.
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
  // One pass over the input, so the '&' of an entity just written is not escaped again.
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
  // Counts the bytes that are not continuation bytes (10xxxxxx): a two-byte letter adds 1.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

namespace {

// The code point at text[at] and its length in bytes; length 0 for an invalid sequence.
std::pair<char32_t, size_t> Decode(std::string_view text, size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return {c, 1};
  size_t n;
  char32_t cp, least;
  if ((c & 0xE0) == 0xC0) {
    // `least` is the smallest value that needs this many bytes; the check at the end uses it to
    // refuse overlong forms.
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
    // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    cp = cp << 6 | (b & 0x3F);
  }
  // Also refuses surrogates, which UTF-8 may not carry, and values past the end of Unicode.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

// Includes the no-break space but not tab or newline, which are control characters.
bool IsBlank(char32_t cp) { return u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR; }

// Runs of blanks made one space, none at either end; for valid UTF-8.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool pending = false;
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = Decode(text, i);
    if (IsBlank(cp)) {
      // A blank is only noted here and written before the next character, so trailing ones vanish;
      // leading ones are dropped while out is empty.
      pending = !out.empty();
    } else {
      if (pending) out.push_back(' ');
      pending = false;
      out.append(text.substr(i, n));
    }
    // Needs valid input: a length of 0 would not move on.
    i += n;
  }
  return out;
}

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
      // Skips one byte only, so good text after a broken sequence survives: E2 82 41 becomes two
      // replacement marks and "A".
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool IsCleanText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto [cp, n] = Decode(text, i);
    if (n == 0) return false;
    switch (u_charType(static_cast<UChar32>(cp))) {
      case U_CONTROL_CHAR:
      // Format characters include zero-width and direction marks, which do not show.
      case U_FORMAT_CHAR:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
        return false;
      default:
        break;
    }
    i += n;
  }
  return true;
}

std::optional<std::string> CleanLine(std::string_view text) {
  // Must come first, as CollapseBlanks relies on valid UTF-8.
  if (!IsCleanText(text)) return std::nullopt;
  return CollapseBlanks(text);
}

std::string NameKey(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // A shared instance that ICU owns; it must not be deleted.
  const icu::Normalizer2* nfkcFold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
  // Folding makes names that differ in case or in full-width letters equal. fromUTF8 replaces
  // invalid bytes, so the result is valid for CollapseBlanks, which runs last because folding can
  // itself produce spaces.
  icu::UnicodeString folded = nfkcFold->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
  std::string out;
  folded.toUTF8String(out);
  return CollapseBlanks(out);
}

}  // namespace hunt
