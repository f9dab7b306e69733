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

// True when the text is valid UTF-8 without control characters.
bool IsCleanText(std::string_view text);

}  // namespace hunt
