#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A mobile number as stored: "+91" and ten digits. Accepts the forms the
// client sends: as typed ("98765 43210"), with the prefix, with the prefix
// twice (the roster check prefixes numbers that already carry it), "91..."
// and a leading trunk "0".
std::optional<std::string> NormalisePhone(std::string_view text);

// Strict decimal integer: optional '-', digits only, no blanks, in range.
std::optional<long long> ParseInt(std::string_view text);

std::string Trim(std::string_view text);
std::string HtmlEscape(std::string_view text);

// Characters (code points) of valid UTF-8 text.
size_t CodePoints(std::string_view text);

// Shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Each invalid sequence replaced by U+FFFD: for text stored before it was checked.
std::string ValidUtf8(std::string_view text);

// True when the text is valid UTF-8 without control or format characters
// (bidirectional overrides, zero-width characters, soft hyphens). The joiners
// are allowed only where writing needs them: ZWJ or ZWNJ beside a virama (an
// Indic conjunct or half form), ZWNJ between joining letters (Arabic script),
// ZWJ between two emoji, and the tag run of a subdivision flag.
bool IsCleanText(std::string_view text);

// A one-line text as stored: clean, runs of blanks (any space separator,
// no-break spaces included, and the characters that look like one: the Hangul
// fillers and the blank Braille pattern) made one space, none at either end.
std::optional<std::string> CleanLine(std::string_view text);

// True when a clean line shows something: a character that is not a blank,
// not a mark and not one of those the text's shaping ignores.
bool IsVisibleText(std::string_view text);

// Why a clean name cannot be used, by ICU's spoof checks: letters of scripts
// that do not read as one (Latin beside Cyrillic, Greek or Cherokee; ICU's
// moderately restrictive level), digits of two numbering systems, or a mark
// repeated where the second cannot be seen.
enum class NameFault { none, scripts, digits, hiddenMark };
NameFault NameSpoofFault(std::string_view clean);

// What a name is looked up by: NFKC with full case folding (and without
// default-ignorable characters), blanks collapsed. For clean text.
std::string NameKey(std::string_view text);

// What names are compared by, so that names that read alike are one name:
// ICU's confusable skeleton of the case-folded name and of the name as
// written (capital I and small l are alike, capital I and small i are one
// letter), case-folded, with blanks and punctuation at either end left out.
// One or two keys; two names read alike when they share one.
std::vector<std::string> LookAlikeKeys(std::string_view clean);

}  // namespace server
