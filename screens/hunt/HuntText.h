#pragma once
// Texts from the record, the store and the service are parsed only here.
#include <optional>
#include <string>

namespace hunt {

// A whole decimal number: an optional sign and digits only, within 32 bits.
std::optional<int> ParseDecimal(const std::string& text);

}  // namespace hunt
