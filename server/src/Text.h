#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace hunt {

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
// (bidirectional overrides, zero-width characters, soft hyphens).
bool IsCleanText(std::string_view text);

// A one-line text as stored: clean, runs of blanks (any space separator,
// no-break spaces included) made one space, none at either end.
std::optional<std::string> CleanLine(std::string_view text);

// What a name is compared by, so that names that read alike are one name:
// NFKC with full case folding (and without default-ignorable characters),
// blanks collapsed. For clean text.
std::string NameKey(std::string_view text);

}  // namespace hunt
